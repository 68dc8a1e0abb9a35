#pragma once
// What the device manager tells about a PCI function without reading its configuration space:
// the identity its hardware and compatible ids name, and a slot from its bus number and address
// properties. Both the live hardware model and the profile recorder use it, so a recorded
// profile's [PCI.N] sections match what the live model would serve.
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

struct PciIdentity {
    uint16_t vendorId = 0xFFFF, deviceId = 0xFFFF;
    uint16_t subsystemVendorId = 0, subsystemId = 0;
    uint8_t revision = 0;
    uint32_t classCode = 0;
};

// "PCI\VEN_10DE&DEV_1C82&SUBSYS_3FCB1458&REV_A1" and "PCI\VEN_10DE&DEV_1C82&CC_030000" into an
// identity (ids compared without regard to case); false when no id names a vendor and device.
bool PciIdentityFromIds(const std::vector<std::string>& hardwareIds,
                        const std::vector<std::string>& compatibleIds, PciIdentity& out);

struct PciLocation {
    bool hasBus = false;
    uint32_t bus = 0;
    bool hasAddress = false;
    uint32_t address = 0; // the address property: device << 16 | function
};

struct PciSlot {
    uint8_t bus = 0, device = 0, function = 0;
    bool multiFunction = false; // function 0 of a slot that holds other functions
};

// One slot per location, in order: from the properties when they are known and the slot is
// still free, else function 0 of the next free device on the bus.
std::vector<PciSlot> PlacePciFunctions(const std::vector<PciLocation>& locations);

} // namespace kor
