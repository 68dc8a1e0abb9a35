#pragma once
// The survey part of a machine profile: [Device.N], [Device.N.Driver.M], [Board]
// WmiBaseBoardProduct and the firmware board record (FirmwareRecord=1 with FirmwareModel,
// FirmwareBiosVersion, FirmwareBiosDate), [Hotfixes], [Drive.X], [Disk.N] and [Disk.N.Partition.M].
//
// Beyond the common keys, [Device.N] takes InstanceId, Description and FriendlyName; [Drive.X]
// takes Bus (USB puts a fixed drive on a USB bus), Type=Removable and PartitionInfo=0 (the drive's
// partition query fails even though it is on a disk); [Disk.N] takes Open=0 (the
// disk cannot be opened); [Disk.N.Partition.M] lists a disk's layout explicitly with Number
// (default M, 0 for an empty or container entry), Size, GptType, Boot, Type (MBR type) and
// MountPaths (folders a letterless volume is mounted in). Without partition sections a disk's
// layout is made from the drives on it.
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
    std::vector<std::string> warnings;  // one per problem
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

}  // namespace kor
