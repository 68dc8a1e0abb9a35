// The profile dump read back: a simulated machine loaded from the dump of another machine must give
// the same answers through the platform facilities.
#include <gtest/gtest.h>

#include <filesystem>

#include "Config/IniFile.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/SimProfile.h"
#include "StandIn/LiveModel.h"
#include "Survey/ProfileDump.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// The temporary folder is declared before the machine, so it is built first and can serve as the
// simulation root; it is destroyed only after the machine. A failed load is recorded with EXPECT
// because a constructor cannot stop the test.
struct LoadedMachine {
    kortest::TempDir root;
    std::unique_ptr<Machine> machine;
    explicit LoadedMachine(const std::string& profilePath) {
        SimOptions options;
        options.root = root.Path();
        machine = MakeSimMachine(options);
        std::string error;
        EXPECT_TRUE(LoadProfileInto(*machine, profilePath, error)) << error;
    }
};

} // namespace

// Every sample machine dumped through the current-machine path and read back.
TEST(ProfileDump, SampleMachinesReadBackToTheSameAnswers) {
    // Each sample is loaded, its facts are collected, it is dumped through its own file system,
    // the dump is loaded into a second machine, and the two sets of facts are compared.
    int samples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KOR_SOURCE_DIR "/samples/profiles")) {
        if (entry.path().extension() != ".ini") continue;
        ++samples;
        SCOPED_TRACE(entry.path().filename().string());
        LoadedMachine original(entry.path().string());
        const MachineProfileFacts before = CollectProfileFacts(*original.machine);
        // These floors check that the sample filled in real devices, drives and disks before any
        // comparison is made.
        EXPECT_GE(before.devices.size(), 60u);
        EXPECT_FALSE(before.drives.empty());
        EXPECT_FALSE(before.disks.empty());

        // Written through the machine's own file system, as KorSetup.exe does.
        std::unique_ptr<Machine> previous = InstallMachine(std::move(original.machine));
        // Files() and WriteProfileDump act on whichever machine is installed. The previous machine
        // is put back before the ASSERT below, so a failed write does not leave the sample
        // installed.
        Files().CreateFolders("C:\\Out");
        const ProfileDumpResult result = WriteProfileDump("C:\\Out\\dump.ini");
        original.machine = InstallMachine(std::move(previous));
        ASSERT_TRUE(result.ok) << result.summary;
        // The summary must report the same device count as the facts collected before the dump.
        EXPECT_NE(result.summary.find(std::to_string(before.devices.size()) + " devices"), std::string::npos);

        // SimHostPath turns the simulated C:\Out\dump.ini into the host file under the original
        // machine's root. That root is still alive because original stays in scope.
        LoadedMachine copy(SimHostPath(original.root.Path(), "C:\\", "C:\\Out\\dump.ini"));
        // CompareProfileFacts lists the parts that differ, so an empty list means the dump read
        // back exactly.
        EXPECT_EQ(CompareProfileFacts(before, CollectProfileFacts(*copy.machine)),
                  std::vector<std::string>{});
    }
    EXPECT_GE(samples, 4);
}

// Texts that look like INI syntax stay values; what the reader cannot keep is changed and counted.
TEST(ProfileDump, AwkwardTextsReadBackOrAreCounted) {
    // The hand-built facts contain text with '=', '[', ']', ';', quotes, backslashes and non-ASCII
    // bytes. All of it must read back unchanged, with nothing counted as altered.
    MachineProfileFacts facts;
    facts.os.versionOk = true;
    facts.os.version = {6, 1, 7601, 2, "Service Pack 1", 1, 0, 0x0100, 1};
    facts.os.architecture = kArchX86;
    facts.os.productInfo = 1;
    facts.os.languageId = 0x0407;
    facts.os.editionId = "Ultimate = [x]; y";
    facts.os.systemDrive = "D:";
    facts.baseBoardProduct = "; Board=Z170 [rev 1.0] \xC3\xA4\xE2\x82\xAC";
    facts.hotfixes = {"KB2534111", "KB'9\\\"x"};
    ProfileDevice dev;
    dev.hardwareIds = {"PCI\\VEN_8086&DEV_15B8", "[Device.2]"};
    dev.classGuid = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    dev.description = ";Intel(R) Ethernet=I219-V";
    dev.hasBusNumber = true;
    dev.busNumber = 0;
    ProfileDriver drv;
    drv.provider = "Intel";
    drv.year = 2019;
    drv.month = 2;
    drv.day = 28;
    drv.version = 0x000C00120009000Aull;
    drv.hardwareIds = {"PCI\\VEN_8086&DEV_15B8"};
    drv.infFile = "oem12.inf";
    drv.section = "E15B8.10.0.1";
    drv.detailOk = true;
    dev.drivers.push_back(drv);
    facts.devices.push_back(dev);
    ProfileDevice noDriver;
    noDriver.hardwareIds = {"USB\\ROOT_HUB30"};
    facts.devices.push_back(noDriver);
    facts.drives.push_back({'C', kDriveFixed, false, true, 0, 2, true, PartitionStyle::Gpt, 500ull << 30,
                            "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}", false, "Sys = tem"});
    facts.drives.push_back(
        {'E', kDriveFixed, true, false, 0, 0, false, PartitionStyle::Raw, 0, "", false, ""});
    facts.drives.push_back(
        {'F', kDriveRemovable, false, false, 0, 0, false, PartitionStyle::Raw, 0, "", false, "STICK"});
    // On a disk, but its partition query fails (as Wine answers for C:).
    facts.drives.push_back(
        {'G', kDriveFixed, false, true, 1, 1, false, PartitionStyle::Raw, 0, "", false, ""});
    ProfileDisk disk{0, "Samsung SSD 850", 255ull * 63 * 512 * 1000, PartitionStyle::Gpt, {}};
    disk.partitions.push_back({1, 100 << 20, "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}", false, 0});
    disk.partitions.push_back({2, 500ull << 30, "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}", false, 0});
    facts.disks.push_back(disk);
    facts.disks.push_back({1, "", 255ull * 63 * 512 * 10, PartitionStyle::Mbr, {}});

    kortest::TempDir out;
    // altered starts at 99 to prove that FormatProfile sets it rather than adding to it.
    size_t altered = 99;
    const std::string text = FormatProfile(facts, altered);
    EXPECT_EQ(altered, 0u);
    // The text opens with the UTF-8 byte order mark.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    LoadedMachine copy(out.Write("awkward.ini", text));
    EXPECT_EQ(CompareProfileFacts(facts, CollectProfileFacts(*copy.machine)), std::vector<std::string>{});

    // Each kind of difference is named.
    MachineProfileFacts other = CollectProfileFacts(*copy.machine);
    // Each change is reported under one name: the OS section, the device by its 1-based position
    // and first hardware id, the hotfixes, the baseboard product, the drive by letter, and the
    // disk count. The partition size change made above is not named separately once the disk
    // counts differ.
    other.os.version.build = 7600;
    other.devices[1].hasBusNumber = true;
    other.hotfixes.pop_back();
    other.baseBoardProduct.reset();
    other.drives[0].label.clear();
    other.disks[0].partitions[1].size = 1;
    other.disks.pop_back();
    EXPECT_EQ(CompareProfileFacts(facts, other),
              (std::vector<std::string>{"[OS]", "device 2 USB\\ROOT_HUB30", "hotfixes", "baseboard product",
                                        "drive C", "disk: 2 against 1"}));

    // Line breaks, outer blanks and list commas cannot survive the reader.
    facts.devices[0].description = " two\r\nlines ";
    facts.devices[1].hardwareIds = {"USB\\A,B"};
    // The first call only counts the changes. The two alterations are the description and the
    // hardware id, one for each value the reader cannot hold.
    FormatProfile(facts, altered);
    EXPECT_EQ(altered, 2u);
    LoadedMachine changed(out.Write("changed.ini", FormatProfile(facts, altered)));
    const MachineProfileFacts back = CollectProfileFacts(*changed.machine);
    ASSERT_EQ(back.devices.size(), 2u);
    // The carriage return and line feed each become a blank and the outer blanks are trimmed. The
    // comma inside the hardware id becomes a semicolon, so the list does not split it in two.
    EXPECT_EQ(back.devices[0].description, "two  lines");
    EXPECT_EQ(back.devices[1].hardwareIds, std::vector<std::string>{"USB\\A;B"});
}

// The recorded PCI functions are those the live hardware model derives from the same devices, with
// their ids written as hex with 0x; the devices keep their address property through the file.
TEST(ProfileDump, PciFunctionsFollowTheDeviceIds) {
    MachineProfileFacts facts;
    // This helper appends a device with the given ids and optional bus number and address
    // properties.
    auto device = [&](std::vector<std::string> hardwareIds, std::vector<std::string> compatibleIds,
                      bool hasBus, uint32_t bus, bool hasAddress, uint32_t address) {
        ProfileDevice d;
        d.hardwareIds = std::move(hardwareIds);
        d.compatibleIds = std::move(compatibleIds);
        d.hasBusNumber = hasBus;
        d.busNumber = bus;
        d.hasAddress = hasAddress;
        d.address = address;
        facts.devices.push_back(d);
    };
    // This device lands at 01:00.0. Its vendor, device, subsystem and revision come from the
    // hardware id, and its class from CC_030000 in the compatible id.
    device({"PCI\\VEN_10DE&DEV_1C82&SUBSYS_3FCB1458&REV_A1"}, {"PCI\\VEN_10DE&CC_030000"}, true, 1, true, 0);
    // A USB device yields no PCI function, so five devices give four PCI sections.
    device({"USB\\VID_046D&PID_C52B"}, {}, false, 0, false, 0);
    // Function 1 on the same bus and device as the one before it makes that earlier function
    // multi-function, which is why HeaderType=0x80 is expected there.
    device({"PCI\\VEN_10DE&DEV_10F1&REV_A1"}, {"PCI\\CC_040300"}, true, 1, true, 1);
    // This device has no location; its class comes from CC_0403 in the hardware id and is widened
    // to 0x040300.
    device({"PCI\\VEN_8086&DEV_A170&CC_0403"}, {}, false, 0, false, 0);
    // The address 0x001F0006 splits into device 0x1F in the upper half and function 6 in the
    // lower, giving 00:1F.6.
    device({"PCI\\VEN_8086&DEV_15B8"}, {}, true, 0, true, 0x001F0006);

    size_t altered = 0;
    const std::string text = FormatProfile(facts, altered);
    // Lines end in CRLF, and the ids are written as hex with 0x. The device's raw address property
    // also appears in its own section.
    for (const char* line :
         {"Address=01:00.0\r\nVendorId=0x10DE\r\nDeviceId=0x1C82\r\nClassCode=0x030000\r\n"
          "Revision=0xA1\r\nHeaderType=0x80\r\nSubsystemVendorId=0x1458\r\nSubsystemId=0x3FCB\r\n",
          "Address=00:1F.6\r\nVendorId=0x8086\r\nDeviceId=0x15B8\r\n", "[PCI.4]", "Address=0x001F0006"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("[PCI.5]"), std::string::npos);

    kortest::TempDir out;
    LoadedMachine copy(out.Write("pci.ini", text));
    // The devices, including their bus and address properties, must come back equal after the
    // round trip.
    EXPECT_TRUE(CollectProfileFacts(*copy.machine).devices == facts.devices);
    auto ini = TmiFile::FromText(text);
    const ProfileHardware recorded = ParseProfileHardware(*ini, out.Path());
    EXPECT_EQ(recorded.warnings, std::vector<std::string>{});
    // The live model derives functions from the loaded machine's devices; the test expects them in
    // the same order as the recorded sections and compares them field by field.
    const std::vector<ProfilePciFunction> live = PciFunctionsFromDevices(*copy.machine->devices);
    ASSERT_EQ(recorded.pci.size(), 4u);
    ASSERT_EQ(live.size(), recorded.pci.size());
    for (size_t i = 0; i < live.size(); ++i) {
        const ProfilePciFunction& a = recorded.pci[i];
        const ProfilePciFunction& b = live[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(std::tie(a.bus, a.device, a.function, a.headerType),
                  std::tie(b.bus, b.device, b.function, b.headerType));
        EXPECT_EQ(std::tie(a.vendorId, a.deviceId, a.subsystemVendorId, a.subsystemId),
                  std::tie(b.vendorId, b.deviceId, b.subsystemVendorId, b.subsystemId));
        EXPECT_EQ(std::tie(a.classCode, a.revision), std::tie(b.classCode, b.revision));
    }
    // The device without location goes to the first free slot of bus 0.
    EXPECT_EQ(recorded.pci[2].vendorId, 0x8086);
    EXPECT_EQ(recorded.pci[2].classCode, 0x040300u);
    EXPECT_EQ(std::tie(recorded.pci[2].bus, recorded.pci[2].device), std::make_tuple(uint8_t{0}, uint8_t{0}));
}

TEST(ProfileDump, WriteFailureIsReported) {
    kortest::ScopedSimMachine sim;
    kortest::LogCapture log;
    // Both an empty path and a path into folders that do not exist must report failure, and the
    // failure must be logged.
    const ProfileDumpResult missing = WriteProfileDump("");
    EXPECT_FALSE(missing.ok);
    const ProfileDumpResult bad = WriteProfileDump(sim.Root().Path() + "/no/such/folder/x.ini");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(log.Contains("Profile dump failed"));
}

// The switch name matches regardless of case and needs '='. The path is the text after '=' up to
// the next switch, with outer blanks and quotes removed. An empty path still counts as found,
// while a blank in place of '=' does not.
TEST(ProfileDumpPath, TextAfterTheSwitchUpToTheNextSwitch) {
    struct Case {
        const char* commandLine;
        bool found;
        const char* path;
    } cases[] = {
        {"\"C:\\Disc\\KorSetup.exe\" /DUMPPROFILE=C:\\Temp\\Pc1.ini", true, "C:\\Temp\\Pc1.ini"},
        {"KorSetup.exe /dumpprofile=  D:\\My Profiles\\pc.ini   /DEBUG", true, "D:\\My Profiles\\pc.ini"},
        {"KorSetup.exe /DEBUG /DumpProfile=\"E:\\a b\\c.ini\"", true, "E:\\a b\\c.ini"},
        {"KorSetup.exe /DUMPPROFILE=", true, ""},
        {"KorSetup.exe /DUMPPROFILE C:\\x.ini", false, ""},
        {"KorSetup.exe /INIFILE=C:\\Setup.ini", false, ""},
    };
    for (const Case& c : cases) {
        // The starting text is compared only in cases where the switch is found.
        std::string path = "unchanged";
        EXPECT_EQ(ProfileDumpPath(c.commandLine, path), c.found) << c.commandLine;
        if (c.found) {
            EXPECT_EQ(path, c.path) << c.commandLine;
        }
    }
}
