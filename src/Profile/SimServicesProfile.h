#pragma once
// The [Services] section of a machine profile (docs/profile-format.md): one line per service,
// "Name=State | Option=Value | ...".
#include <string>
#include <vector>

#include "Platform/Sim/SimServices.h"

namespace kor {

class Machine;
class TmiFile;

// The services in profile order; each problem adds one warning.
std::vector<SimServiceSpec> ParseServicesProfile(TmiFile& profile, std::vector<std::string>& warnings);
// Parses the section, logs its warnings and gives the machine simulated services holding them
// (none when the profile lists none).
void LoadServicesProfile(Machine& machine, TmiFile& profile);

} // namespace kor
