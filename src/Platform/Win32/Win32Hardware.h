#pragma once
// The hardware facilities of the real machine: the maker's driver through the service manager and
// DeviceIoControl, and the firmware tables Windows gives out (the app builds the live hardware
// model from them).
#include <memory>
#include <string>
#include <vector>

#include "Platform/HardwareTransport.h"

namespace kor {

std::unique_ptr<IHardwareTransport> MakeWin32DriverTransport();

struct FirmwareTables {
    // The SMBIOS answer (8-byte header, then the structure table); empty when refused.
    std::string smbios;
    // Every ACPI table Windows lists, whole.
    std::vector<std::string> acpi;
};
FirmwareTables ReadWin32FirmwareTables();

} // namespace kor
