/*
 * Reads the [Services] section into service specs and installs them on a machine. Each key is a
 * service name whose value is split on '|'. The first piece must be a state word, and the rest are
 * Option=Value pieces that ParseOption turns into wait hints, pending counts, dependants and
 * start/stop outcomes. Dependants are checked against the kept names only after every line is
 * read.
 */
#include "Profile/SimServicesProfile.h"

#include "Config/IniFile.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Profile/ProfileValues.h"

namespace kor {
namespace {

constexpr const char* kSection = "Services";

// Empty pieces are kept, including a trailing one: "Running|" gives "Running" and "", and empty
// text gives one empty string, so callers always get at least one element.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) at = text.size();
        out.push_back(Trim(text.substr(start, at - start)));
        start = at + 1;
    }
    return out;
}

// Matches the five state words in any letter case; state is left untouched when none matches.
bool ParseState(const std::string& text, uint32_t& state) {
    static const struct {
        const char* name;
        uint32_t state;
    } kStates[] = {{"Stopped", kServiceStopped},
                   {"StartPending", kServiceStartPending},
                   {"StopPending", kServiceStopPending},
                   {"Running", kServiceRunning},
                   {"Paused", kServicePaused}};
    for (const auto& s : kStates) {
        if (EqualsNoCase(text, s.name)) {
            state = s.state;
            return true;
        }
    }
    return false;
}

// Dies is accepted only for Start, so Stop=Dies returns false and the caller warns.
bool ParseOutcome(const std::string& text, bool isStart, SimServiceOutcome& out) {
    if (EqualsNoCase(text, "Ok"))
        out = SimServiceOutcome::Ok;
    else if (EqualsNoCase(text, "Fail"))
        out = SimServiceOutcome::Fail;
    else if (EqualsNoCase(text, "Hang"))
        out = SimServiceOutcome::Hang;
    else if (isStart && EqualsNoCase(text, "Dies"))
        out = SimServiceOutcome::Dies;
    else
        return false;
    return true;
}

void ParseOption(const std::string& name, const std::string& option, SimServiceSpec& spec,
                 std::vector<std::string>& warnings) {
    // An option without '=' becomes a key with an empty value; where, such as "Spooler.WaitHint",
    // names the field in warnings.
    const size_t eq = option.find('=');
    const std::string key = Trim(option.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : Trim(option.substr(eq + 1));
    const std::string where = name + "." + key;
    if (EqualsNoCase(key, "WaitHint")) {
        ReadProfileField(kSection, where, value, ProfileRadix::Number, spec.waitHintMs, warnings);
    } else if (EqualsNoCase(key, "Pending")) {
        ReadProfileField(kSection, where, value, ProfileRadix::Number, spec.pendingQueries, warnings);
    } else if (EqualsNoCase(key, "Dependants")) {
        for (std::string& d : Split(value, ','))
            if (!d.empty()) spec.dependants.push_back(std::move(d));
    } else if (EqualsNoCase(key, "Stop") || EqualsNoCase(key, "Start")) {
        const bool isStart = EqualsNoCase(key, "Start");
        // The outcome goes into spec.start or spec.stop by key; on failure that field keeps its
        // earlier value.
        if (!ParseOutcome(value, isStart, isStart ? spec.start : spec.stop))
            warnings.push_back("[Services] " + where + ": not an outcome: " + value);
    } else {
        warnings.push_back("[Services] " + name + ": unknown option " + option);
    }
}

} // namespace

std::vector<SimServiceSpec> ParseServicesProfile(TmiFile& profile, std::vector<std::string>& warnings) {
    std::vector<SimServiceSpec> out;
    for (const std::string& name : profile.ReadSection(kSection)) {
        std::vector<std::string> parts = Split(profile.ReadString(kSection, name, ""), '|');
        SimServiceSpec spec;
        spec.name = name;
        // A first piece that is not a state drops the whole service, so its options are neither
        // read nor warned about.
        if (!ParseState(parts[0], spec.state)) {
            warnings.push_back("[Services] " + name + ": not a state: " + parts[0]);
            continue;
        }
        for (size_t i = 1; i < parts.size(); ++i)
            ParseOption(name, parts[i], spec, warnings);
        out.push_back(std::move(spec));
    }
    // Dependants are compared in any letter case against kept services only, so naming a service
    // dropped for a bad state also warns.
    for (const SimServiceSpec& s : out) {
        for (const std::string& d : s.dependants) {
            bool listed = false;
            for (const SimServiceSpec& other : out)
                listed = listed || EqualsNoCase(other.name, d);
            if (!listed) warnings.push_back("[Services] " + s.name + ": dependant not listed: " + d);
        }
    }
    return out;
}

void LoadServicesProfile(Machine& machine, TmiFile& profile) {
    std::vector<std::string> warnings;
    std::vector<SimServiceSpec> services = ParseServicesProfile(profile, warnings);
    for (const std::string& w : warnings)
        LogTagged("Machine profile warning", w, kColourYellow);
    // The machine's services are replaced even when the section is missing or every line was
    // dropped.
    machine.services = std::make_unique<SimServices>(std::move(services));
}

} // namespace kor
