/*
 * Runs the numbered install-all pre-actions of one section against the current choice, which is
 * held as two parallel vectors of items and their sources. RunPreActions reads the entries in
 * index order and checks each entry's optional item and its conditions through ConditionsHold. It
 * then either shows a message or runs a program through the host. After a program runs,
 * ExpectationHolds and ExitCodeMatches judge what it left behind, and DropItem removes the entry's
 * item together with its paired source. All machine, window and registry access goes through the
 * PreActionHost callbacks, and a missing callback counts as an unmet condition or an empty result.
 */
#include "Setup/Model/SelectPreActions.h"

#include <algorithm>

#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

namespace {

constexpr const char* kSection = "InstallAllPreActions";
// A disc cannot make the loop run for ever: the keys stop at the first missing Action_N anyway,
// but a broken file with a million actions must still end soon.
constexpr int kMaxActions = 1000;

// The text is parsed as a 32-bit value and only then widened, so a range bound can never exceed
// the int32_t range.
bool ParseExpected(const std::string& text, int64_t& value) {
    int32_t v = 0;
    if (ParseIniInteger(text, v)) {
        value = v;
        return true;
    }
    return false;
}

// The text after the first comma, trimmed, with one pair of outer quotes removed: MSG, "Hello,
// world" gives Hello, world.
std::string MessageText(const std::string& action) {
    std::string text = Trim(action.substr(action.find(',') + 1));
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// Each condition key applies only when it is non-empty, and all of the keys present must hold. A
// hardware or script condition fails when its callback is missing. ConditionCmd0 needs a script
// result of 0 and ConditionCmd1 needs a non-zero result; a failed run fails either one.
bool ConditionsHold(TCustomIniFile& config, const PreActionHost& host, const std::string& n) {
    const std::string os = UpperCase(config.ReadString(kSection, "OSVersion_" + n, ""));
    if (!os.empty() && !TSCDEnumEngine::ListContains(os, host.osAlias)) return false;
    const std::string hwid = config.ReadString(kSection, "HWID_" + n, "");
    if (!hwid.empty() && !(host.hardwarePresent && host.hardwarePresent(UpperCase(hwid)))) return false;
    const std::string zero = config.ReadString(kSection, "ConditionCmd0_" + n, "");
    if (!zero.empty()) {
        uint64_t result = 1;
        if (!host.runScript || !host.runScript(zero, result) || result != 0) return false;
    }
    const std::string nonZero = config.ReadString(kSection, "ConditionCmd1_" + n, "");
    if (!nonZero.empty()) {
        uint64_t result = 0;
        if (!host.runScript || !host.runScript(nonZero, result) || result == 0) return false;
    }
    const std::string model = config.ReadString(kSection, "Model_" + n, "");
    if (!model.empty() && !TSCDEnumEngine::ListContains(model, host.boardModel)) return false;
    return true;
}

// Removes every occurrence of item, and the source at the same index where one exists. The index
// moves forward only past kept entries, so adjacent duplicates are all caught.
void DropItem(int32_t item, std::vector<int32_t>& items, std::vector<int32_t>& sources) {
    for (size_t i = 0; i < items.size();) {
        if (items[i] == item) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < sources.size()) sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// True when the expectation holds (or there is none that this program knows).
bool ExpectationHolds(const PreActionHost& host, const std::vector<std::string>& expected, int32_t exitCode) {
    if (expected.empty()) return true;
    // A REGISTRY check needs the key, value, type and expected text. A key without an HKEY_ root
    // is read under HKEY_LOCAL_MACHINE, and the read text must equal the fifth field exactly.
    if (expected[0] == "REGISTRY") {
        if (expected.size() < 5) return true;
        std::string key = expected[1];
        if (!StartsWithNoCase(key, "HKEY_")) key = "HKEY_LOCAL_MACHINE\\" + key;
        const std::string read = host.readRegistry ? host.readRegistry(key, expected[2], expected[3]) : "";
        return read == expected[4];
    }
    if (expected[0] == "EXITCODE")
        return ExitCodeMatches(exitCode, std::vector<std::string>(expected.begin() + 1, expected.end()));
    // Keywords other than REGISTRY and EXITCODE are not checked, so they never drop an item.
    return true;
}

} // namespace

bool ExitCodeMatches(int32_t exitCode, const std::vector<std::string>& expected) {
    bool any = false;
    for (const std::string& text : expected) {
        // The search starts at index 1, so a leading minus is a sign: "-5" is a single value, and
        // "-2-4" is the range -2..4.
        const size_t dash = text.find('-', 1);
        int64_t low = 0, high = 0;
        if (dash != std::string::npos) {
            if (!ParseExpected(text.substr(0, dash), low) || !ParseExpected(text.substr(dash + 1), high))
                continue;
        } else {
            if (!ParseExpected(text, low)) continue;
            high = low;
        }
        // Once any entry parses, only a match can pass. For example, exit code 2 against {"0",
        // "1-3"} misses 0 and then falls in 1..3, which returns true. An empty list, or one with
        // no parsable entry, returns true.
        any = true;
        if (exitCode >= low && exitCode <= high) return true;
    }
    if (!any && !expected.empty()) LogLine("Pre-action: EXITCODE without a number; taken as met");
    return !any;
}

void RunPreActions(TCustomIniFile& config, const PreActionHost& host, std::vector<int32_t>& items,
                   std::vector<int32_t>& sources) {
    for (int index = 0; index < kMaxActions; ++index) {
        const std::string n = std::to_string(index);
        // The entries stop at the first index without an Action key, so a gap ends the list.
        if (!config.ValueExists(kSection, "Action_" + n)) break;
        const int32_t selected = config.ReadInteger(kSection, "ItemSelected_" + n, -1);
        // An entry tied to an item that is no longer in the choice is skipped. This includes items
        // dropped by earlier entries.
        if (selected != -1 && std::find(items.begin(), items.end(), selected) == items.end()) continue;
        if (!ConditionsHold(config, host, n)) continue;
        const std::string raw = config.ReadString(kSection, "Action_" + n, "");
        const std::vector<std::string> action = SplitCommaText(raw);
        if (action.size() < 2) continue;
        if (action[0] == "MSG") {
            // The message is everything after the keyword: its commas and blanks are its own.
            if (host.showMessage) host.showMessage(MessageText(raw));
            continue;
        }
        if (action[0] != "EXEC") continue;
        std::string program = action[1];
        // A path without a drive colon is taken as relative to the program folder.
        if (program.find(':') == std::string::npos) program = host.programFolder + program;
        if (!host.fileExists || !host.fileExists(program)) {
            LogLine("Pre-action " + n + ": " + program + " does not exist; skipped");
            continue;
        }
        // Without an executor the exit code is 0.
        const int32_t exitCode = host.executor ? host.executor->Run(program) : 0;
        LogLine("Pre-action " + n + ": " + program + " exit code " + std::to_string(exitCode));
        const std::vector<std::string> expected =
            SplitCommaText(config.ReadString(kSection, "ExpectedResult_" + n, ""));
        // Only an entry with an ItemSelected value can drop anything; for other entries the result
        // is just logged.
        if (selected != -1 && !ExpectationHolds(host, expected, exitCode)) {
            LogLine("Pre-action " + n + ": expectation not met; Item_" + std::to_string(selected) +
                    " dropped");
            DropItem(selected, items, sources);
        }
    }
}

} // namespace kor
