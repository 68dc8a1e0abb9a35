#pragma once
// The survey part of a machine profile: [Device.N] with its [Device.N.Driver.M], [Board],
// [Hotfixes], [Drive.X], [Disk.N] with its [Disk.N.Partition.M]. Every key is described in
// docs/profile-format.md.
#include <optional>
#include <string>
#include <vector>

#include "Platform/BoardRecord.h"
#include "Platform/Sim/SimDevices.h"
#include "Platform/Sim/SimDisks.h"
#include "Platform/Sim/SimWmi.h"

namespace kor {

class Machine;
class TmiFile;

struct SimSurvey {
    std::vector<SimDevice> devices;
    SimStorage storage;
    SimWmiFacts wmi;
    std::optional<BoardRecord> boardRecord;
    std::vector<std::string> warnings; // one per problem
};

SimSurvey ParseSurveyProfile(TmiFile& profile);
// Parses the profile, logs its warnings and installs simulated devices, disks and WMI in the
// machine, with the board record (replacing what it had). An empty profile gives a machine with
// none of them.
bool LoadSurveyProfile(Machine& machine, TmiFile& profile);

// The simulated parts after LoadSurveyProfile; null when the machine has others.
SimDevices* SimDevicesOf(Machine& machine);
SimDisks* SimDisksOf(Machine& machine);
SimWmi* SimWmiOf(Machine& machine);

} // namespace kor
