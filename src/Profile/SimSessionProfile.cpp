/*
 * Reads the [Network], [Trust], [Prompts] and [LogonTasks] sections into a SimSessionSpec and
 * pushes it into whichever simulated parts the machine has. Each section reader walks its keys,
 * stores readable values and adds one warning per unknown key or unreadable value. [Network] is
 * read first so the older [OS] Connected value fills in only when [Network] gave none.
 * LoadSessionProfile then logs the warnings and applies network state, trust verdicts, queued
 * prompt answers and logon-task settings.
 */
#include "Profile/SimSessionProfile.h"

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimLogonTasks.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimSession.h"
#include "Profile/ProfileValues.h"

namespace kor {
namespace {

// What a machine reports without a connection: RAS installed, no connection kind.
constexpr uint32_t kOfflineFlags = 0x10;
constexpr uint32_t kOnlineFlags = 0x12; // LAN, RAS installed

void ReadNetwork(TmiFile& ini, SimSessionSpec& spec, std::vector<std::string>& warnings) {
    for (const std::string& key : ini.ReadSection("Network")) {
        const std::string value = ini.ReadString("Network", key, "");
        if (EqualsNoCase(key, "Connected")) {
            bool connected = false;
            // Connected and Flags are stored only when readable, so an unreadable value leaves the
            // optional empty and falls back to the [OS] value or the defaults in
            // LoadSessionProfile.
            if (ReadProfileField("Network", key, value, ProfileRadix::Number, connected, warnings))
                spec.connected = connected;
        } else if (EqualsNoCase(key, "Flags")) {
            uint32_t flags = 0;
            if (ReadProfileField("Network", key, value, ProfileRadix::Hex, flags, warnings))
                spec.flags = flags;
        } else if (EqualsNoCase(key, "AddressChangeFails")) {
            ReadProfileField("Network", key, value, ProfileRadix::Number, spec.addressChangeFails, warnings);
        } else {
            warnings.push_back("[Network] unknown key " + key);
        }
    }
}

void ReadTrust(TmiFile& ini, SimSessionSpec& spec, std::vector<std::string>& warnings) {
    for (const std::string& path : ini.ReadSection("Trust")) {
        const std::string value = ini.ReadString("Trust", path, "");
        SignatureVerdict verdict;
        // An unreadable verdict skips only that path; other paths in the section still apply.
        if (ParseVerdict(value, verdict))
            spec.verdicts.emplace_back(path, verdict);
        else
            warnings.push_back("[Trust] " + path +
                               ": not a verdict (Valid, Unsigned, Invalid, Unknown): " + value);
    }
}

// One word that is not an answer drops the whole list: a shorter script would answer later boxes
// with the wrong buttons.
void ReadPrompts(TmiFile& ini, SimSessionSpec& spec, std::vector<std::string>& warnings) {
    for (const std::string& key : ini.ReadSection("Prompts")) {
        if (!EqualsNoCase(key, "Answers")) {
            warnings.push_back("[Prompts] unknown key " + key);
            continue;
        }
        // Each Answers key assigns spec.answers, so with repeated keys the last one read wins.
        const std::string value = ini.ReadString("Prompts", key, "");
        std::vector<int32_t> answers;
        for (const std::string& word : SplitProfileList(value)) {
            int32_t answer = 0;
            if (!ParseAnswer(word, answer)) {
                warnings.push_back(
                    "[Prompts] Answers: not an answer (Ok, Cancel, Retry, Yes, No, Abort, Ignore): " + word);
                // The cleared list is still stored below, so one bad word leaves no answers queued
                // at all.
                answers.clear();
                break;
            }
            answers.push_back(answer);
        }
        spec.answers = std::move(answers);
    }
}

// "Ok" or "Fail" (any letter case); false for another word.
bool ReadOutcome(const std::string& key, const std::string& value, bool& fails,
                 std::vector<std::string>& warnings) {
    // Trimmed and upper-cased first, so " fail " sets fails to true; on an unreadable word fails
    // keeps its value.
    const std::string word = UpperCase(Trim(value));
    if (word == "OK" || word == "FAIL") {
        fails = word == "FAIL";
        return true;
    }
    warnings.push_back("[LogonTasks] " + key + ": not an outcome (Ok, Fail): " + value);
    return false;
}

void ReadLogonTasks(TmiFile& ini, SimSessionSpec& spec, std::vector<std::string>& warnings) {
    for (const std::string& key : ini.ReadSection("LogonTasks")) {
        const std::string value = ini.ReadString("LogonTasks", key, "");
        // Scheduler is read as a number into a bool; when it ends up false, LoadSessionProfile
        // removes the machine's logon tasks.
        if (EqualsNoCase(key, "Scheduler"))
            ReadProfileField("LogonTasks", key, value, ProfileRadix::Number, spec.taskScheduler, warnings);
        else if (EqualsNoCase(key, "Register"))
            ReadOutcome(key, value, spec.taskRegisterFails, warnings);
        else if (EqualsNoCase(key, "Delete"))
            ReadOutcome(key, value, spec.taskDeleteFails, warnings);
        else
            warnings.push_back("[LogonTasks] unknown key " + key);
    }
}

} // namespace

SimSessionSpec ParseSessionProfile(TmiFile& profile, std::optional<bool> osConnected,
                                   std::vector<std::string>& warnings) {
    SimSessionSpec spec;
    ReadNetwork(profile, spec, warnings);
    // [Network] Connected wins over the older [OS] value, which only fills an empty result.
    if (!spec.connected) spec.connected = osConnected;
    ReadTrust(profile, spec, warnings);
    ReadPrompts(profile, spec, warnings);
    ReadLogonTasks(profile, spec, warnings);
    return spec;
}

void LoadSessionProfile(Machine& machine, TmiFile& profile, std::optional<bool> osConnected) {
    std::vector<std::string> warnings;
    const SimSessionSpec spec = ParseSessionProfile(profile, osConnected, warnings);
    for (const std::string& w : warnings)
        LogTagged("Machine profile warning", w, kColourYellow);
    if (SimNetworkState* network = SimNetworkOf(machine)) {
        // The network is set only when the profile says something: with Flags but no Connected,
        // connected defaults to true; with Connected=0 and no Flags the call is
        // SetConnected(false, kOfflineFlags, false).
        if (spec.connected || spec.flags) {
            const bool connected = spec.connected.value_or(true);
            network->SetConnected(connected, spec.flags.value_or(connected ? kOnlineFlags : kOfflineFlags),
                                  false);
        }
        // Runs whenever the network is simulated, so an absent AddressChangeFails still arms it
        // with false.
        network->FailArming(spec.addressChangeFails);
    }
    if (SimTrust* trust = SimTrustOf(machine))
        for (const auto& [path, verdict] : spec.verdicts)
            trust->SetVerdict(path, verdict);
    if (SimPrompts* prompts = SimPromptsOf(machine))
        for (int32_t answer : spec.answers)
            prompts->QueueAnswer(answer);
    // Scheduler=0 removes the logon-task part entirely; otherwise register and delete failures are
    // set only when that part is simulated.
    if (!spec.taskScheduler) {
        machine.logonTasks.reset();
    } else if (SimLogonTasks* tasks = SimLogonTasksOf(machine)) {
        tasks->FailRegister(spec.taskRegisterFails);
        tasks->FailDelete(spec.taskDeleteFails);
    }
}

} // namespace kor
