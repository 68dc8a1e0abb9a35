#pragma once
// The hardware facilities of the real machine: the maker's driver through the service manager and
// DeviceIoControl, and the live hardware model (firmware tables and device-manager PCI ids).
#include <memory>

#include "Platform/HardwareTransport.h"

namespace kor {

class IHardwareModel;

std::unique_ptr<IHardwareTransport> MakeWin32DriverTransport();
// Null when neither firmware tables nor PCI devices can be read.
std::unique_ptr<IHardwareModel> MakeWin32LiveModel();

}  // namespace kor
