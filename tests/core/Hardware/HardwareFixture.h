#pragma once
// A driver client talking to the stand-in device over a profile model.
#include <memory>
#include <string>
#include <vector>

#include "SimDriverRig.h"

namespace kortest {

inline constexpr const char* kTestKey = kRigKey;

// Host bridge, a multi-function root port pair, an integrated GPU whose function 1 is hidden
// (function 0 is not multi-function), LPC + audio + SMBus, a discrete GPU and a LAN controller.
inline const char* kBoardProfile = R"(
[PCI.1]
Address=00:00.0
VendorId=0x8086
DeviceId=0x3E10
ClassCode=060000
[PCI.2]
Address=00:01.0
VendorId=0x8086
DeviceId=0x1901
ClassCode=060400
HeaderType=0x81
PciExpress=1
[PCI.3]
Address=00:01.1
VendorId=0x8086
DeviceId=0x1905
ClassCode=060400
HeaderType=0x01
PciExpress=1
[PCI.4]
Address=00:02.0
VendorId=0x8086
DeviceId=0x3E92
ClassCode=030000
[PCI.5]
Address=00:02.1
VendorId=0x8086
DeviceId=0x1234
ClassCode=038000
[PCI.6]
Address=00:1F.0
VendorId=0x8086
DeviceId=0xA305
ClassCode=060100
HeaderType=0x80
[PCI.7]
Address=00:1F.3
VendorId=0x8086
DeviceId=0xA348
ClassCode=040300
[PCI.8]
Address=00:1F.4
VendorId=0x8086
DeviceId=0xA323
ClassCode=0C0500
[PCI.9]
Address=01:00.0
VendorId=0x10DE
DeviceId=0x1C82
ClassCode=030000
Revision=0xA1
SubsystemVendorId=0x1458
SubsystemId=0x3FCB
PciExpress=1
[PCI.10]
Address=02:00.0
VendorId=0x10EC
DeviceId=0x8168
ClassCode=020000
Revision=0x15
PciExpress=1
[SMBIOS]
BiosVendor=Korvel Firmware
BiosVersion=F12
BiosReleaseDate=03/14/2024
SystemManufacturer=Korvel
SystemProduct=KV-Z390
BoardManufacturer=Korvel
BoardProduct=Z390 KORVEL PRO
CpuVersion=Test CPU @ 3.60GHz
CpuCurrentSpeed=3600
CpuExternalClock=100
[ACPI]
McfgBase=0xE0000000
SmiCommandPort=0xB2
[Memory.1]
Address=0x1000
Hex=DE AD BE EF
[Firmware]
VariableLockService=1
Variable.KorRestart={EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}|7|01
)";

class HardwareFixture : public SimDriverRig {
public:
    explicit HardwareFixture(const std::string& profile = kBoardProfile, int32_t osKind = 3)
        : SimDriverRig(profile, osKind, kTestKey) {}
};

} // namespace kortest
