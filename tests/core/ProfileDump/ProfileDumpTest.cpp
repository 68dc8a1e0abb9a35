// The profile dump read back: a simulated machine loaded from the dump of another machine must give
// the same answers through the platform facilities.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Sim/SimMachine.h"
#include "Profile/SimProfile.h"
#include "Survey/ProfileDump.h"
#include "TestSupport.h"

using namespace kor;

namespace {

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
    int samples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KOR_SOURCE_DIR "/samples/profiles")) {
        if (entry.path().extension() != ".ini") continue;
        ++samples;
        SCOPED_TRACE(entry.path().filename().string());
        LoadedMachine original(entry.path().string());
        const MachineProfileFacts before = CollectProfileFacts(*original.machine);
        EXPECT_GE(before.devices.size(), 60u);
        EXPECT_FALSE(before.drives.empty());
        EXPECT_FALSE(before.disks.empty());

        // Written through the machine's own file system, as KorSetup.exe does.
        std::unique_ptr<Machine> previous = InstallMachine(std::move(original.machine));
        Files().CreateFolders("C:\\Out");
        const ProfileDumpResult result = WriteProfileDump("C:\\Out\\dump.ini");
        original.machine = InstallMachine(std::move(previous));
        ASSERT_TRUE(result.ok) << result.summary;
        EXPECT_NE(result.summary.find(std::to_string(before.devices.size()) + " devices"), std::string::npos);

        LoadedMachine copy(SimHostPath(original.root.Path(), "C:\\", "C:\\Out\\dump.ini"));
        EXPECT_EQ(CompareProfileFacts(before, CollectProfileFacts(*copy.machine)),
                  std::vector<std::string>{});
    }
    EXPECT_GE(samples, 4);
}

// Texts that look like INI syntax stay values; what the reader cannot keep is changed and counted.
TEST(ProfileDump, AwkwardTextsReadBackOrAreCounted) {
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
    size_t altered = 99;
    const std::string text = FormatProfile(facts, altered);
    EXPECT_EQ(altered, 0u);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    LoadedMachine copy(out.Write("awkward.ini", text));
    EXPECT_EQ(CompareProfileFacts(facts, CollectProfileFacts(*copy.machine)), std::vector<std::string>{});

    // Each kind of difference is named.
    MachineProfileFacts other = CollectProfileFacts(*copy.machine);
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
    FormatProfile(facts, altered);
    EXPECT_EQ(altered, 2u);
    LoadedMachine changed(out.Write("changed.ini", FormatProfile(facts, altered)));
    const MachineProfileFacts back = CollectProfileFacts(*changed.machine);
    ASSERT_EQ(back.devices.size(), 2u);
    EXPECT_EQ(back.devices[0].description, "two  lines");
    EXPECT_EQ(back.devices[1].hardwareIds, std::vector<std::string>{"USB\\A;B"});
}

TEST(ProfileDump, WriteFailureIsReported) {
    kortest::ScopedSimMachine sim;
    kortest::LogCapture log;
    const ProfileDumpResult missing = WriteProfileDump("");
    EXPECT_FALSE(missing.ok);
    const ProfileDumpResult bad = WriteProfileDump(sim.Root().Path() + "/no/such/folder/x.ini");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(log.Contains("Profile dump failed"));
}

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
        std::string path = "unchanged";
        EXPECT_EQ(ProfileDumpPath(c.commandLine, path), c.found) << c.commandLine;
        if (c.found) EXPECT_EQ(path, c.path) << c.commandLine;
    }
}
