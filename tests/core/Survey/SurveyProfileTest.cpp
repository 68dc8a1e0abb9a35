/*
 * Checks the profile parser's warnings and fallback values, and checks that device lookups stay
 * usable and reasonably fast on a profile with 10002 devices and id lists over 64 KiB. Parse
 * inspects the parsed SimSurvey directly, while the large test loads a full machine and queries
 * it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Survey/Devicemgr.h"
#include "SurveyFixture.h"

using namespace kor;

namespace {
// Parses without loading into a machine, so the warnings and parsed values can be inspected.
SimSurvey Parse(const std::string& text) {
    auto ini = TmiFile::FromText(text);
    return ParseSurveyProfile(*ini);
}
} // namespace

TEST(SurveyProfile, OneWarningPerProblemAndSensibleDefaults) {
    SimSurvey s = Parse("[Device.1]\nHardwareIds=PCI\\VEN_8086\nBusNumber=zero\nColour=blue\n"
                        "[Device.1.Driver.1]\nVersion=1.2.x.4\nDate=13/45/2019\n"
                        "[Device.x]\n"
                        "[Device.7.Driver.1]\nVersion=1.0.0.0\n"
                        "[Device.2]\n"
                        "[Drive.CD]\n"
                        "[Drive.E]\nType=Floppy\nDisk=9\n"
                        "[Disk.0]\nStyle=APM\nSize=-5\n"
                        "[Hotfixes]\nInstalled=KB1\nOther=1\n");
    // Warnings follow file order, except that the orphan driver and Drive.E's checks come after
    // Disk.0's. The drive type is shown upper-cased as FLOPPY.
    std::vector<std::string> expected = {
        "[Device.1] unknown key Colour",
        "[Device.1] BusNumber: not a number: zero",
        "[Device.1.Driver.1] Date: not MM/DD/YYYY: 13/45/2019",
        "[Device.1.Driver.1] Version: not a.b.c.d: 1.2.x.4",
        "[Device.x] not a device or driver section",
        "[Device.2] no HardwareIds",
        "[Drive.CD] not a drive letter",
        "[Disk.0] Size: not a number: -5",
        "[Disk.0] Style: not MBR, GPT or RAW: APM",
        "[Device.7.Driver.*] without [Device.7]",
        "[Drive.E] Type: not Fixed, CD, USB, Remote or RAM: FLOPPY",
        "[Drive.E] Disk 9 has no [Disk.N] section",
        "[Hotfixes] unknown key Other",
    };
    EXPECT_EQ(s.warnings, expected);
    ASSERT_EQ(s.devices.size(), 2u);
    // Values that fail to parse fall back: an unreadable bus number means no bus number, a bad
    // version becomes 0, an unknown style becomes MBR, and an unknown drive type becomes fixed.
    EXPECT_FALSE(s.devices[0].hasBusNumber);
    ASSERT_EQ(s.devices[0].drivers.size(), 1u);
    EXPECT_EQ(s.devices[0].drivers[0].info.version, 0u);
    EXPECT_EQ(s.storage.disks[0].style, PartitionStyle::Mbr);
    EXPECT_EQ(s.storage.drives[0].windowsType, kDriveFixed);
}

TEST(SurveyProfile, ManyDevicesAndHugeIdLists) {
    std::string text;
    // n % 256 keeps each bus number within 0 to 255.
    for (int n = 1; n <= 10000; ++n)
        text += "[Device." + std::to_string(n) + "]\nHardwareIds=PCI\\VEN_1234&DEV_" + std::to_string(n) +
                "&SUBSYS_00000000&REV_00\nCompatibleIds=PCI\\CC_0300\nBusNumber=" + std::to_string(n % 256) +
                "\n";
    std::string huge = "USB\\VID_FFFF&PID_0001";
    // Appends entries until the list passes 65536 characters; it is used as both the hardware and
    // the compatible ids.
    while (huge.size() < 64 * 1024)
        huge += ",USB\\VID_FFFF&PID_0001&MI_00";
    text += "[Device.10001]\nHardwareIds=" + huge + "\nCompatibleIds=" + huge + "\nBusNumber=0\n";
    text += "[Device.10002]\nHardwareIds=PCI\\VEN_8086&DEV_LAST\nCompatibleIds=PCI\\CC_0200\nBusNumber=0\n";
    SurveyMachine m(text);
    EXPECT_EQ(SimDevicesOf(CurrentMachine())->DeviceCount(), 10002u);
    auto start = std::chrono::steady_clock::now();
    // Device.10002 is last, so the walk passes all 10000 small devices and the oversized one
    // first.
    EXPECT_TRUE(IsDevicePresent("", "VEN_8086&DEV_LAST")); // the oversized list is skipped, not fatal
    EXPECT_FALSE(IsDevicePresent("", "VID_FFFF"));
    EXPECT_EQ(GetDeviceDriverVersion("", "VID_FFFF"), "");
    // Bounds the three lookups together at 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
