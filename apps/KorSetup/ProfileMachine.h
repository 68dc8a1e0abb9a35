#pragma once
// A machine profile named by the hardware-layer settings replaces the machine facts.

namespace kor {

// When <exe>.ini [Config] Profile names a profile, the OS, registry, devices, disks, WMI and board
// record of the installed machine come from it; files, programs and the network stay real.
// False (with a log line) when a named profile cannot be loaded; true otherwise.
bool ApplyMachineProfile();

} // namespace kor
