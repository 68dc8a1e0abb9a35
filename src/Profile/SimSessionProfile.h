#pragma once
// The [Network], [Trust], [Prompts] and [LogonTasks] sections of a machine profile (docs/profile-format.md).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Trust.h"

namespace kor {

class Machine;
class TmiFile;

struct SimSessionSpec {
    std::optional<bool> connected;
    std::optional<uint32_t> flags;
    bool addressChangeFails = false;
    std::vector<std::pair<std::string, SignatureVerdict>> verdicts; // path, verdict
    std::vector<int32_t> answers;
    bool taskScheduler = true;
    bool taskRegisterFails = false;
    bool taskDeleteFails = false;
};

// The sections as written; each problem adds one warning. osConnected is the older [OS] Connected,
// taken when [Network] does not say.
SimSessionSpec ParseSessionProfile(TmiFile& profile, std::optional<bool> osConnected,
                                   std::vector<std::string>& warnings);
// Parses the sections, logs their warnings and sets the machine's simulated network state, trust
// and prompts from them (parts the machine does not simulate are left alone).
void LoadSessionProfile(Machine& machine, TmiFile& profile, std::optional<bool> osConnected);

} // namespace kor
