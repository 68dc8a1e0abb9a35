// PCI identity from device ids and the slot each device gets.
#include <gtest/gtest.h>

#include "Survey/PciIds.h"

using namespace kor;

namespace {

TEST(PciIdentity, FieldsOfTheIds) {
    const struct {
        std::vector<std::string> hardwareIds, compatibleIds;
        bool found;
        uint16_t vendor, device, subsystemVendor, subsystem;
        uint8_t revision;
        uint32_t classCode;
    } cases[] = {
        {{"PCI\\VEN_10DE&DEV_1C82&SUBSYS_3FCB1458&REV_A1"},
         {"PCI\\VEN_10DE&CC_030000"},
         true,
         0x10DE,
         0x1C82,
         0x1458,
         0x3FCB,
         0xA1,
         0x030000},
        {{"pci\\ven_8086&dev_a170"}, {"PCI\\CC_0403"}, true, 0x8086, 0xA170, 0, 0, 0, 0x040300},
        // The first id naming vendor and device wins; later ones still add what they hold.
        {{"PCI\\VEN_8086&DEV_15B8", "PCI\\VEN_1234&DEV_5678&REV_31"},
         {},
         true,
         0x8086,
         0x15B8,
         0,
         0,
         0x31,
         0},
        {{"PCI\\VEN_80"}, {}, false, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
        {{"PCI\\VEN_0x80&DEV_1234"}, {}, false, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
        {{"PCI\\VEN_80 6&DEV_1234"}, {}, false, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
        {{"USB\\VID_046D&PID_C52B", "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0887"},
         {},
         false,
         0xFFFF,
         0xFFFF,
         0,
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        PciIdentity id;
        SCOPED_TRACE(c.hardwareIds[0]);
        EXPECT_EQ(PciIdentityFromIds(c.hardwareIds, c.compatibleIds, id), c.found);
        EXPECT_EQ(id.vendorId, c.vendor);
        EXPECT_EQ(id.deviceId, c.device);
        EXPECT_EQ(id.subsystemVendorId, c.subsystemVendor);
        EXPECT_EQ(id.subsystemId, c.subsystem);
        EXPECT_EQ(id.revision, c.revision);
        EXPECT_EQ(id.classCode, c.classCode);
    }
}

TEST(PciSlots, FromPropertiesOrTheNextFreeDevice) {
    const std::vector<PciLocation> locations = {
        {true, 1, true, 0x00000000}, // 01:00.0, multi-function through the next one
        {true, 1, true, 0x00000001}, // 01:00.1
        {false, 0, false, 0},        // no location: 00:00.0 is free
        {true, 0, true, 0x001F0003}, // 00:1F.3
        {true, 0, true, 0x001F0003}, // the same slot again: the next free device of bus 0
        {true, 1, false, 0},         // bus known, address not: 01:01.0
        {true, 2, true, 0x00250009}, // device and function taken modulo their fields: 02:05.1
    };
    const struct {
        uint8_t bus, device, function;
        bool multiFunction;
    } expected[] = {{1, 0, 0, true},  {1, 0, 1, false}, {0, 0, 0, false}, {0, 0x1F, 3, false},
                    {0, 1, 0, false}, {1, 1, 0, false}, {2, 5, 1, false}};
    const std::vector<PciSlot> slots = PlacePciFunctions(locations);
    ASSERT_EQ(slots.size(), std::size(expected));
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slots[i].bus, expected[i].bus);
        EXPECT_EQ(slots[i].device, expected[i].device);
        EXPECT_EQ(slots[i].function, expected[i].function);
        EXPECT_EQ(slots[i].multiFunction, expected[i].multiFunction);
    }
}

} // namespace
