#pragma once
// The device manager, disk and volume, and WMI facilities of the real machine.
#include <memory>

#include "Platform/Devices.h"
#include "Platform/Disks.h"
#include "Platform/Wmi.h"

namespace kor {

std::unique_ptr<IDevices> MakeWin32Devices();
std::unique_ptr<IDisks> MakeWin32Disks();
std::unique_ptr<IWmi> MakeWin32Wmi();

} // namespace kor
