/*
 * Tests device matching, driver version choice, device property text and rescans against a
 * simulated machine. Each test builds a SurveyMachine from profile text, with [Device.N] sections
 * for devices and [Device.N.Driver.M] sections for their drivers, and the functions under test
 * then read it through CurrentMachine() while that object lives. Where a test checks log output,
 * the LogCapture is created after the machine, and the expected lines start with the lookup's own
 * output.
 */
#include <gtest/gtest.h>

#include "Survey/Devicemgr.h"
#include "SurveyFixture.h"

using namespace kor;

namespace {

// Same text as Device.3's Class value; Device.1 carries it in lower case.
const char kNet[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Two Intel adapters: one on PCI with its driver, one only known by its compatible id; a USB
// adapter in the network class; a PCI adapter without driver; a device matching only by its
// second hardware id; a device without bus number.
const char kMachine[] =
    "[Device.1]\n"
    "HardwareIds=PCI\\VEN_8086&DEV_1502&SUBSYS_21F317AA&REV_04,PCI\\VEN_8086&DEV_1502&SUBSYS_21F317AA\n"
    "CompatibleIds=PCI\\VEN_8086&DEV_1502&REV_04,PCI\\VEN_8086&DEV_1502\n"
    "Class={4d36e972-e325-11ce-bfc1-08002be10318}\n"
    "BusNumber=0\n"
    "[Device.2]\n"
    "HardwareIds=PCI\\VEN_10EC&DEV_8168&SUBSYS_E0001458&REV_06\n"
    "CompatibleIds=PCI\\VEN_10EC&DEV_8168&REV_06,PCI\\CC_020000\n"
    "BusNumber=3\n"
    "[Device.3]\n"
    "HardwareIds=USB\\VID_0B95&PID_1790&REV_0100,USB\\VID_0B95&PID_1790\n"
    "CompatibleIds=USB\\Class_FF&SubClass_FF&Prot_00\n"
    "Class={4D36E972-E325-11CE-BFC1-08002BE10318}\n"
    "BusNumber=0\n"
    "[Device.4]\n"
    "HardwareIds=HDAUDIO\\FUNC_01&VEN_10EC&DEV_0892&SUBSYS_14621234&REV_1003,HDAUDIO\\FUNC_01&VEN_8086&DEV_"
    "2805\n"
    "CompatibleIds=HDAUDIO\\FUNC_01&VEN_10EC&DEV_0892\n"
    "Class={4d36e96c-e325-11ce-bfc1-08002be10318}\n"
    "BusNumber=0\n"
    "[Device.5]\n"
    "HardwareIds=ACPI\\VEN_PNP&DEV_0C14,ACPI\\PNP0C14\n"
    "CompatibleIds=ACPI\\PNP0C14\n"
    "[Device.6]\n"
    "HardwareIds=PCI\\VEN_1B21&DEV_1242&SUBSYS_86751043&REV_00\n"
    "CompatibleIds=PCI\\VEN_1B21&DEV_1242&REV_00\n"
    "BusNumber=0xFFFFFFFF\n"
    "[Device.7]\n"
    "HardwareIds=PCI\\VEN_1002&DEV_67DF&SUBSYS_E3531DA2&REV_E7\n"
    "CompatibleIds=PCI\\VEN_1002&DEV_67DF&REV_E7\n"
    "BusNumber=1\n"
    "Present=0\n";

} // namespace

// Taken together, the cases require that a device counts only when it is present, is listed for
// the class, has a bus number that is not -1, and has a first hardware id that contains the wanted
// text, ignoring case. An empty wanted id yields false even though an empty substring would be
// found in any id.
TEST(DeviceMatching, IsDevicePresentUsesTheFirstHardwareIdAsSubstring) {
    SurveyMachine m(kMachine);
    struct Case {
        const char* classGuid;
        const char* wanted;
        bool present;
    } cases[] = {
        {"", "VEN_8086&DEV_1502", true},      // inside the first id
        {"", "ven_8086&dev_1502", true},      // either side upper-cased
        {"", "PCI\\VEN_10EC&DEV_8168", true}, // a device without class is in the all-classes list
        {"", "VEN_8086&DEV_2805", false},     // only the second hardware id holds it
        {"", "PNP0C14", false},               // no bus number: skipped
        {"", "VEN_1B21", false},              // bus number read as -1
        {"", "VEN_1002&DEV_67DF", false},     // not present
        {"", "", false},                      // empty wanted id
        {kNet, "VEN_10EC", false},            // driverless adapter is not in the network class
        {kNet, "VID_0B95", true},
        {"{4d36e96c-e325-11ce-bfc1-08002be10318}", "HDAUDIO\\FUNC_01&VEN_10EC", true},
    };
    // The wanted id is streamed into the failure message so that a failing row can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(IsDevicePresent(c.classGuid, c.wanted), c.present) << c.wanted;
}

// Each device visited logs three lines: its bus number, its first hardware id, and the match
// result as 0 or 1.
TEST(DeviceMatching, IsDevicePresentLogsEachDeviceItLooksAt) {
    SurveyMachine m(kMachine);
    kortest::LogCapture log;
    // Device.2 is second in walk order, so only two devices are logged; the walk stops at the
    // first match and Devices 3 to 7 add nothing.
    EXPECT_TRUE(IsDevicePresent("", "VEN_10EC&DEV_8168"));
    auto lines = log.Lines();
    std::vector<std::string> expected = {
        "SPDRP_BUSNUMBER ... [0]",
        "SPDRP_HARDWAREID ... [PCI\\VEN_8086&DEV_1502&SUBSYS_21F317AA&REV_04]",
        "HWID match ... [0]",
        "SPDRP_BUSNUMBER ... [3]",
        "SPDRP_HARDWAREID ... [PCI\\VEN_10EC&DEV_8168&SUBSYS_E0001458&REV_06]",
        "HWID match ... [1]",
    };
    EXPECT_EQ(lines, expected);
}

TEST(DeviceMatching, LanReadyNeedsAPciAdapterInTheNetworkClass) {
    {
        SurveyMachine m(kMachine);
        kortest::LogCapture log;
        EXPECT_TRUE(CheckLANDriverReady());
        auto lines = log.Lines();
        // Checked before front() and back() so that an empty capture fails cleanly instead of
        // reading out of range.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), ">>>>>>>>>> CheckLANDriverReady Function");
        EXPECT_EQ(lines.back(), "<<<<<<<<<< CheckLANDriverReady Function");
    }
    // Only the USB adapter and the driverless PCI adapter remain.
    std::string usbOnly = kMachine;
    // The 10 characters of "[Device.1]" are replaced by a device that is not present, followed by
    // "[Old]", so Device.1's keys now sit under [Old] rather than a device section. A USB adapter
    // in the class, or a PCI adapter outside it, is then expected not to be enough.
    usbOnly.replace(usbOnly.find("[Device.1]"), 10, "[Device.99]\nPresent=0\n[Old]");
    SurveyMachine m(usbOnly);
    EXPECT_FALSE(CheckLANDriverReady());
}

namespace {

// Builds one present PCI device in the class, with bus 0, whose first hardware id contains
// VEN_8086&DEV_15B8. deviceExtra comes right after BusNumber so its keys belong to Device.1, and
// the driver sections follow.
std::string DriverMachine(const std::string& drivers, const std::string& deviceExtra = "") {
    return "[Device.1]\n"
           "HardwareIds=PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043&REV_00,PCI\\VEN_8086&DEV_15B8\n"
           "CompatibleIds=PCI\\VEN_8086&DEV_15B8&REV_00,PCI\\VEN_8086&DEV_15B8,PCI\\CC_020000\n"
           "Class={4D36E972-E325-11CE-BFC1-08002BE10318}\n"
           "BusNumber=0\n" +
           deviceExtra + drivers;
}

// InfFile is oem<m>.inf, so a test can tell which driver section won. The second driver hardware
// id is always the bare DEV_15B8 id, so the other-device case shows that a driver whose first id
// names another device is rejected even though its second id names this one.
std::string Driver(int m, const char* provider, const char* version,
                   const char* id = "PCI\\VEN_8086&DEV_15B8") {
    return "[Device.1.Driver." + std::to_string(m) + "]\nProvider=" + provider +
           "\nManufacturer=Intel\nDescription=Intel(R) Ethernet Connection (2) I219-V\nDate=05/17/2019\n"
           "Version=" +
           version + "\nHardwareIds=" + id +
           "&SUBSYS_86721043,PCI\\VEN_8086&DEV_15B8\n"
           "InfFile=oem" +
           std::to_string(m) + ".inf\nSection=E15B8.10.0.1\n";
}

} // namespace

TEST(DriverVersion, ChoosesTheHighestNonMicrosoftVersionNumerically) {
    struct Case {
        const char* name;
        std::string drivers;
        const char* expected;
    } cases[] = {
        {"numeric, not text", Driver(1, "Intel", "1.0.0.5") + Driver(2, "Intel", "1.0.0.12"), "1.0.0.12"},
        {"order does not matter", Driver(1, "Intel", "1.0.0.12") + Driver(2, "Intel", "1.0.0.5"), "1.0.0.12"},
        {"Microsoft only", Driver(1, "Microsoft", "12.17.8.9"), ""},
        {"Microsoft is ignored even when newer",
         Driver(1, "Microsoft", "99.0.0.0") + Driver(2, "Intel", "12.18.9.7"), "12.18.9.7"},
        {"provider compared exactly", Driver(1, "microsoft", "3.2.1.0"), "3.2.1.0"},
        {"other device's driver", Driver(1, "Intel", "1.2.3.4", "PCI\\VEN_8086&DEV_1539"), ""},
        {"zero version still found", Driver(1, "Intel", "0.0.0.0"), "0.0.0.0"},
        {"no drivers", "", ""},
        {"upper parts dominate", Driver(1, "Intel", "2.0.0.0") + Driver(2, "Intel", "1.65535.65535.65535"),
         "2.0.0.0"},
    };
    for (const auto& c : cases) {
        SurveyMachine m(DriverMachine(c.drivers));
        // The class GUID is passed without braces, while the device's Class value has them.
        EXPECT_EQ(FindDriverVersion("4D36E972-E325-11CE-BFC1-08002BE10318", "VEN_8086&DEV_15B8"), c.expected)
            << c.name;
    }
}

TEST(DriverVersion, AmongEqualVersionsTheFirstStays) {
    SurveyMachine m(DriverMachine(Driver(1, "Intel", "12.18.9.7") + Driver(2, "Vendor", "12.18.9.7")));
    auto list = CurrentMachine().Devices().OpenPresent("");
    FoundDriver found;
    // FindDriverInfo takes a device list and an index, and fills both the driver info (provider)
    // and the detail (INF file name).
    ASSERT_TRUE(FindDriverInfo(*list, 0, "VEN_8086&DEV_15B8", found));
    EXPECT_EQ(found.info.provider, "Intel");
    EXPECT_EQ(found.detail.infFileName, "oem1.inf");
}

// The device has no Class value and no driver Date; the log shows the date as 00/00/0000, and the
// match is reported on the "HWID match 2" line.
TEST(DriverVersion, ListsClassesAndDeviceMatching) {
    // The device is matched through its first compatible id when the hardware id does not hold it.
    const std::string compatOnly =
        "[Device.1]\nHardwareIds=PCI\\VEN_8086&DEV_A0F0&SUBSYS_00748086&REV_20\n"
        "CompatibleIds=PCI\\VEN_8086&DEV_1502&REV_04\nBusNumber=0\n"
        "[Device.1.Driver.1]\nProvider=Intel\nVersion=5.4.3.2\nHardwareIds=PCI\\VEN_8086&DEV_1502\n";
    SurveyMachine m(compatOnly);
    kortest::LogCapture log;
    EXPECT_EQ(GetDeviceDriverVersion("", "VEN_8086&DEV_1502"), "5.4.3.2");
    EXPECT_TRUE(log.Contains("HWID match 2 ... [1]"));
    EXPECT_TRUE(log.Contains("DrvInfoData.DriverDate ... [00/00/0000]"));
    EXPECT_TRUE(log.Contains("Find Driver Info ... [1]"));
    // List order: the first id with a result wins; unknown ids and a wrong class give nothing.
    EXPECT_EQ(FindDriverVersion("", "VEN_1234, \"VEN_8086&DEV_1502\""), "5.4.3.2");
    // A class filter excludes the device because it has no Class value.
    EXPECT_EQ(FindDriverVersion("4D36E972-E325-11CE-BFC1-08002BE10318", "VEN_8086&DEV_1502"), "");
    EXPECT_EQ(FindDriverVersion("", ""), "");
}

// The search ends at the first matching device even when that device has no driver section.
TEST(DriverVersion, OnlyTheFirstMatchingDeviceIsExamined) {
    // Device 1 matches but has no suitable driver; device 2 would have one.
    const std::string profile =
        "[Device.1]\nHardwareIds=PCI\\VEN_8086&DEV_15B8&REV_00\nCompatibleIds=PCI\\CC_020000\nBusNumber=0\n"
        "[Device.2]\nHardwareIds=PCI\\VEN_8086&DEV_15B8&REV_01\nCompatibleIds=PCI\\CC_020000\nBusNumber=0\n"
        "[Device.2.Driver.1]\nProvider=Intel\nVersion=1.1.1.1\nHardwareIds=PCI\\VEN_8086&DEV_15B8\n";
    SurveyMachine m(profile);
    EXPECT_EQ(GetDeviceDriverVersion("", "VEN_8086&DEV_15B8"), "");
}

TEST(DriverVersion, PropertyAndDetailBufferLimits) {
    // No compatible ids at all: the device is skipped. Compatible ids beyond 8192 bytes: logged and
    // the hardware id alone decides. A driver detail beyond 2048 bytes is skipped.
    std::string longList;
    // Each entry has 21 characters, so 400 entries plus 399 commas make 8799 characters, past the
    // 8192-byte limit.
    for (int i = 0; i < 400; ++i)
        longList += (i ? "," : "") + std::string("PCI\\VEN_FFFF&DEV_") + std::to_string(1000 + i);
    std::string longIds = "PCI\\VEN_8086&DEV_15B8";
    for (int i = 0; i < 40; ++i)
        longIds += ",PCI\\VEN_8086&DEV_15B8&SUBSYS_0000000" + std::to_string(i % 10);
    const std::string profile =
        "[Device.1]\nHardwareIds=PCI\\VEN_8086&DEV_15B8&REV_00\nBusNumber=0\n"
        "[Device.1.Driver.1]\nProvider=Intel\nVersion=1.0.0.0\nHardwareIds=PCI\\VEN_8086&DEV_15B8\n"
        "[Device.2]\nHardwareIds=PCI\\VEN_8086&DEV_15B8&REV_01\nCompatibleIds=" +
        longList +
        "\nBusNumber=0\n"
        "[Device.2.Driver.1]\nProvider=Intel\nVersion=9.9.9.9\nHardwareIds=" +
        longIds +
        "\n"
        "[Device.2.Driver.2]\nProvider=Intel\nVersion=2.0.0.0\nHardwareIds=PCI\\VEN_8086&DEV_15B8\n";
    SurveyMachine m(profile);
    kortest::LogCapture log;
    EXPECT_EQ(GetDeviceDriverVersion("", "VEN_8086&DEV_15B8"), "2.0.0.0");
    // The oversized compatible id list is reported through the logged error; the lookup itself
    // goes on.
    EXPECT_TRUE(log.Contains("GetLastError ... [ERROR_INSUFFICIENT_BUFFER]"));
}

// The 64-bit version holds four 16-bit parts, highest first, so 0x0001000200030004 becomes
// 1.2.3.4. Missing parts compare as 0, and parts compare as numbers, so 9 < 10.
TEST(DriverVersion, VersionTextsAndComparison) {
    EXPECT_EQ(DriverVersionText(0x0001000200030004ull), "1.2.3.4");
    EXPECT_EQ(DriverVersionText(0xFFFF00000000FFFFull), "65535.0.0.65535");
    EXPECT_GT(CompareVersionTexts("1.0.0.12", "1.0.0.5"), 0);
    EXPECT_EQ(CompareVersionTexts("1.2", "1.2.0.0"), 0);
    EXPECT_LT(CompareVersionTexts("9.9.9.9", "10.0.0.0"), 0);
}

// Only the first entry of the hardware id list is shown. BusNumber 0x41 appears as "A" because its
// bytes are printed as text. A missing property still appends its label with an empty value and
// returns false.
TEST(DeviceProperties, AppendsLabelledValues) {
    SurveyMachine m("[Device.1]\nHardwareIds=PCI\\VEN_8086&DEV_15B8,PCI\\VEN_8086\nFriendlyName=Intel(R) "
                    "Ethernet \xC3\xA9\n"
                    "BusNumber=0x41\n");
    auto list = CurrentMachine().Devices().OpenPresent("");
    std::string text;
    EXPECT_TRUE(AppendDeviceProperty(*list, 0, kSpdrpHardwareId, &text));
    EXPECT_TRUE(AppendDeviceProperty(*list, 0, kSpdrpFriendlyName, &text));
    EXPECT_TRUE(AppendDeviceProperty(*list, 0, kSpdrpBusNumber, &text)); // bytes shown as text
    EXPECT_FALSE(AppendDeviceProperty(*list, 0, kSpdrpCompatibleIds, &text));
    EXPECT_FALSE(AppendDeviceProperty(*list, 0, 40, &text)); // no name above 35
    EXPECT_EQ(text, "  - SPDRP_HARDWAREID: PCI\\VEN_8086&DEV_15B8\n"
                    "  - SPDRP_FRIENDLYNAME: Intel(R) Ethernet \xC3\xA9\n"
                    "  - SPDRP_BUSNUMBER: A\n"
                    "  - SPDRP_COMPATIBLEIDS: \n"
                    "\n");
    // A null text pointer is accepted; the call still reports whether the property was read.
    EXPECT_TRUE(AppendDeviceProperty(*list, 0, kSpdrpHardwareId, nullptr));
    // Code 3 has no name, and 35 is the highest code with one.
    EXPECT_STREQ(DevicePropertyName(3), "");
    EXPECT_STREQ(DevicePropertyName(35), "SPDRP_LOCATION_PATHS");
}

// The instance id is matched ignoring case. An unknown id returns false without reenumerating, so
// two calls are recorded. The empty id records node 0 with 6, and the located device records node
// 1.
TEST(DeviceRescan, LocatesTheNodeThenReenumerates) {
    SurveyMachine m("[Device.1]\nHardwareIds=USB\\VID_046D&PID_C52B&REV_2410\nInstanceId=USB\\VID_046D&PID_"
                    "C52B\\5&1C0E9A3F&0&2\n");
    EXPECT_TRUE(RescanDevices("", 0, 6));
    EXPECT_TRUE(RescanDevices("usb\\vid_046d&pid_c52b\\5&1c0e9a3f&0&2", 0, 0));
    EXPECT_FALSE(RescanDevices("USB\\VID_FFFF\\1", 0, 6));
    auto calls = SimDevicesOf(CurrentMachine())->Reenumerations();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::pair<uint32_t, uint32_t>{0, 6}));
    EXPECT_EQ(calls[1].first, 1u);
}
