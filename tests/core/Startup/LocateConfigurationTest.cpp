// Where Setup.ini is taken from, and the install log switches.
#include <gtest/gtest.h>

#include <algorithm>

#include "Config/InstallLog.h"
#include "Config/Startup.h"
#include "Config/TextExpansion.h"
#include "Module/Utility/Text.h"
#include "Platform/Sim/SimRegistry.h"
#include "TestSupport.h"

namespace {

// The trailing backslash lets the default path be formed by appending Setup.ini.
const char* kExeFolder = "C:\\Disc\\";

struct LocateCase {
    const char* arguments;
    const char* path;
    kor::InstallLogAction log;
};

// Without /INIFILE= the path is the executable's folder plus Setup.ini. With it, the path is
// everything after the first /INIFILE= to the end of the line, with edges trimmed and quotes kept.
// An empty value stays empty and does not fall back. Only the first /DEBUG is removed before
// reading. /SETLOG is still found inside the path and wins over /DELETELOG in either order.
TEST(LocateConfiguration, CommandLineTable) {
    using kor::InstallLogAction;
    const LocateCase cases[] = {
        {"", "C:\\Disc\\Setup.ini", InstallLogAction::None},
        {" /DEBUG", "C:\\Disc\\Setup.ini", InstallLogAction::None},
        {" /INIFILE=D:\\X\\SETUP.INI", "D:\\X\\SETUP.INI", InstallLogAction::None},
        // "/DEBUG" is taken out before the path is read.
        {" /INIFILE=D:\\X\\SETUP.INI /DEBUG", "D:\\X\\SETUP.INI", InstallLogAction::None},
        // Only the first "/DEBUG" goes.
        {" /DEBUG /INIFILE=A.INI /DEBUG", "A.INI /DEBUG", InstallLogAction::None},
        // The path runs to the end of the line, switches included.
        {" /INIFILE=D:\\X\\SETUP.INI /SETLOG", "D:\\X\\SETUP.INI /SETLOG", InstallLogAction::Create},
        {" /INIFILE=\"D:\\MY DISC\\SETUP.INI\"  ", "\"D:\\MY DISC\\SETUP.INI\"", InstallLogAction::None},
        {" /INIFILE=", "", InstallLogAction::None},
        {" /INIFILE=A /INIFILE=B", "A /INIFILE=B", InstallLogAction::None},
        {" /SETLOG", "C:\\Disc\\Setup.ini", InstallLogAction::Create},
        {" /DELETELOG", "C:\\Disc\\Setup.ini", InstallLogAction::Delete},
        {" /SETLOG /DELETELOG", "C:\\Disc\\Setup.ini", InstallLogAction::Create},
        {" /DELETELOG /SETLOG", "C:\\Disc\\Setup.ini", InstallLogAction::Create},
    };
    // One machine serves all cases because this table neither reads nor writes files.
    kortest::ScopedSimMachine sim;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // The text is given upper-cased, as CommandLineText returns it.
        std::string text = std::string("\"C:\\DISC\\KORSETUP.EXE\"") + c.arguments;
        kor::ConfigLocation loc = kor::LocateConfigurationPath(text, kExeFolder);
        EXPECT_EQ(loc.configPath, c.path);
        EXPECT_EQ(loc.logAction, c.log);
    }
}

// C:\KORSetupOverride.ini is used only when its [SetupOverride] section names an Inifile that
// exists. An /INIFILE= switch overrides it. A missing target, or the key in another section, falls
// back to the executable's folder.
TEST(LocateConfiguration, OverrideFile) {
    kortest::ScopedSimMachine sim;
    auto& files = sim.Get().Files();
    const std::string text = "\"C:\\DISC\\KORSETUP.EXE\"";

    // An override naming an existing file wins over the folder of the executable.
    ASSERT_TRUE(files.CreateFolders("C:\\Other"));
    ASSERT_TRUE(files.WriteFile("C:\\Other\\Setup.ini", "[KORInfo]\r\n"));
    ASSERT_TRUE(
        files.WriteFile("C:\\KORSetupOverride.ini", "[SetupOverride]\r\nInifile=C:\\Other\\Setup.ini\r\n"));
    EXPECT_EQ(kor::LocateConfigurationPath(text, kExeFolder).configPath, "C:\\Other\\Setup.ini");
    // "/INIFILE=" still wins over the override.
    EXPECT_EQ(kor::LocateConfigurationPath(text + " /INIFILE=E:\\S.INI", kExeFolder).configPath, "E:\\S.INI");

    // An override naming a missing file, or none, falls back to the executable's folder.
    ASSERT_TRUE(
        files.WriteFile("C:\\KORSetupOverride.ini", "[SetupOverride]\r\nInifile=C:\\Missing\\Setup.ini\r\n"));
    EXPECT_EQ(kor::LocateConfigurationPath(text, kExeFolder).configPath, "C:\\Disc\\Setup.ini");
    ASSERT_TRUE(files.WriteFile("C:\\KORSetupOverride.ini", "[Other]\r\nInifile=C:\\Other\\Setup.ini\r\n"));
    EXPECT_EQ(kor::LocateConfigurationPath(text, kExeFolder).configPath, "C:\\Disc\\Setup.ini");
}

TEST(LocateConfiguration, FromTheProcessItself) {
    kor::SimOptions options;
    options.executablePath = "E:\\Copy\\KorSetup.exe";
    options.commandLine = "\"E:\\Copy\\KorSetup.exe\" /inifile=c:\\cfg\\setup.ini /debug";
    kortest::ScopedSimMachine sim(options);
    // The no-argument form reads the simulated command line, so it upper-cases the path and drops
    // /debug.
    EXPECT_EQ(kor::LocateConfigurationPath().configPath, "C:\\CFG\\SETUP.INI");

    kor::SetGlobalConfigPath("C:\\CFG\\SETUP.INI");
    EXPECT_EQ(kor::GlobalConfigPath(), "C:\\CFG\\SETUP.INI");
}

// A configuration found elsewhere brings its links along: relative ZipFile paths and
// $(CURRENTDIR) resolve beside it, not beside the program.
TEST(LocateConfiguration, ConfigurationFolderBecomesTheCurrentFolder) {
    // A relative /INIFILE path is taken from the current folder C:\Disc\. A path with no folder
    // leaves the current folder unchanged. A missing target returns false, keeps the current
    // folder and logs "cannot be entered". Drv.zip is placed only in the expected folder, so the
    // relative FileExists and $(CURRENTDIR) checks prove the move. Comparisons are upper-cased
    // because the folder may take the command line's letter case.
    struct Case {
        const char* arguments;
        const char* current;
        bool entered;
    } cases[] = {
        {"", "C:\\Disc\\", true},
        {" /INIFILE=D:\\OTHER\\SETUP.INI", "D:\\OTHER\\", true},
        {" /INIFILE=SUB\\SETUP.INI", "C:\\Disc\\SUB\\", true},
        {" /INIFILE=SETUP.INI", "C:\\Disc\\", true},               // no folder: stays
        {" /INIFILE=D:\\MISSING\\SETUP.INI", "C:\\Disc\\", false}, // stays, and says so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        kor::SimOptions options;
        options.commandLine = std::string("\"C:\\Disc\\KorSetup.exe\"") + c.arguments;
        kortest::ScopedSimMachine sim(options);
        sim.Put("C:\\Disc\\Setup.ini", "[Config]\n");
        sim.Put("C:\\Disc\\SUB\\SETUP.INI", "[Config]\n");
        sim.Put("D:\\OTHER\\SETUP.INI", "[Config]\n");
        sim.Put(std::string(c.current) + "Drv.zip", "PK");
        // The current folder is reset for each case so that every relative path starts from the
        // same folder.
        ASSERT_TRUE(kor::Files().SetCurrentFolder("C:\\Disc\\"));
        kortest::LogCapture log;
        kor::ConfigLocation location = kor::LocateConfigurationPath();
        EXPECT_EQ(kor::EnterConfigurationFolder(location.configPath), c.entered);
        EXPECT_EQ(kor::UpperCase(kor::Files().CurrentFolder()), kor::UpperCase(c.current));
        EXPECT_TRUE(kor::Files().FileExists("Drv.zip"));
        EXPECT_EQ(kor::UpperCase(kor::ExpandPath("$(CURRENTDIR)\\Drv.zip")),
                  kor::UpperCase(std::string(c.current) + "Drv.zip"));
        EXPECT_EQ(log.Contains("cannot be entered"), !c.entered);
    }
}

// --- install log ---------------------------------------------------------------------------

class InstallLogTest : public ::testing::Test {
protected:
    // Each test gets a fresh machine, so the log key under HKCU starts absent.
    kortest::ScopedSimMachine sim;
    kor::IRegistry& Reg() { return sim.Get().Registry(); }
    bool KeyExists() {
        return Reg().KeyExists(kor::Hive::CurrentUser, kor::kInstallLogKey, kor::RegView::Default);
    }
    std::vector<std::string> Names() {
        return Reg().ValueNames(kor::Hive::CurrentUser, kor::kInstallLogKey, kor::RegView::Default);
    }
};

// Names take the form Item_<n>:<title>, followed by "..." and the result only when the result is
// non-empty.
TEST_F(InstallLogTest, ValueNames) {
    EXPECT_EQ(kor::InstallLogValueName(7, "", "Done"), "Item_7:...Done");
    EXPECT_EQ(kor::InstallLogValueName(12, "LAN $(Ver)", "Error"), "Item_12:LAN $(Ver)...Error");
    EXPECT_EQ(kor::InstallLogValueName(3, "Audio", ""), "Item_3:Audio");
}

// Create makes the key, None leaves it and its values in place, and Delete removes it even while
// it holds a value.
TEST_F(InstallLogTest, SwitchesCreateAndDeleteTheKey) {
    kor::ApplyInstallLogAction(kor::InstallLogAction::Create);
    EXPECT_TRUE(KeyExists());
    kor::WriteInstallLog(1, 1, "Done", "...", std::string("Chipset"));
    kor::ApplyInstallLogAction(kor::InstallLogAction::None);
    EXPECT_TRUE(KeyExists());
    kor::ApplyInstallLogAction(kor::InstallLogAction::Delete);
    EXPECT_FALSE(KeyExists());
}

TEST_F(InstallLogTest, WritesRawTitleAndThreeDotsWithoutZero) {
    // Mode 1 with item -1 switches logging on by creating the key. The empty title is used raw,
    // giving the name Item_7:...Done.
    kor::WriteInstallLog(1, -1, "", "", std::nullopt);
    kor::WriteInstallLog(1, 7, "Done", "...", std::string(""));
    kor::RegValue v;
    ASSERT_TRUE(Reg().ReadValue(kor::Hive::CurrentUser, kor::kInstallLogKey, "Item_7:...Done",
                                kor::RegView::Default, v));
    EXPECT_EQ(v.type, kor::kRegSz);
    // The REG_SZ data is the three text bytes with no terminating zero.
    EXPECT_EQ(std::string(v.data.begin(), v.data.end()), "..."); // three bytes, no terminating zero
}

TEST_F(InstallLogTest, NeverCreatesTheKeyByItself) {
    // An item write needs an existing key and never creates it. Mode 0 deletes the key and stays
    // quiet when it is missing.
    kor::WriteInstallLog(1, 7, "Done", "...", std::string("Audio"));
    EXPECT_FALSE(KeyExists());
    kor::WriteInstallLog(0, 0, "", "", std::nullopt); // deleting a missing key is quiet
    EXPECT_FALSE(KeyExists());
}

TEST_F(InstallLogTest, NothingWithoutConfigurationOrForOtherModes) {
    // A missing title (nullopt) or mode 2 writes no value, even though the key exists.
    kor::WriteInstallLog(1, -1, "", "", std::nullopt);
    kor::WriteInstallLog(1, 7, "Done", "...", std::nullopt);
    kor::WriteInstallLog(2, 7, "Done", "...", std::string("Audio"));
    EXPECT_TRUE(KeyExists());
    EXPECT_TRUE(Names().empty());
}

// The result is part of the value name, so repeating a result overwrites that value, while a
// different result adds a second value beside it.
TEST_F(InstallLogTest, SameResultOverwritesOtherResultAdds) {
    kor::WriteInstallLog(1, -1, "", "", std::nullopt);
    kor::WriteInstallLog(1, 4, "Done", "...", std::string("Audio"));
    kor::WriteInstallLog(1, 4, "Done", "...", std::string("Audio"));
    EXPECT_EQ(Names(), std::vector<std::string>{"Item_4:Audio...Done"});
    kor::WriteInstallLog(1, 4, "Error", "...", std::string("Audio"));
    auto names = Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Item_4:Audio...Done", "Item_4:Audio...Error"}));
    kor::WriteInstallLog(0, 0, "", "", std::nullopt);
    EXPECT_FALSE(KeyExists());
}

} // namespace

// The log is best effort: a refused registry call loses that entry only, and the next install
// is logged as usual.
TEST_F(InstallLogTest, RefusedRegistryCallsLoseOnlyTheirEntry) {
    // A failed switch-on leaves no key, and later item writes do not create one. FailWhenContains
    // drops only the Item_4 write, so Item_5 is still logged. A failed delete keeps the key, and
    // the next call removes it.
    auto& faults = kor::SimRegistryOf(sim.Get())->Faults();
    faults.FailNext(kor::SimOp::RegistryWrite);
    kor::WriteInstallLog(1, -1, "", "", std::nullopt);
    EXPECT_FALSE(KeyExists());
    kor::WriteInstallLog(1, 3, "Done", "...", std::string("LAN"));
    EXPECT_FALSE(KeyExists()); // the refused switch-on is not made up for by an item

    kor::WriteInstallLog(1, -1, "", "", std::nullopt);
    faults.FailWhenContains(kor::SimOp::RegistryWrite, "Item_4:");
    kor::WriteInstallLog(1, 4, "Done", "...", std::string("Audio"));
    kor::WriteInstallLog(1, 5, "Error", "...", std::string("Video"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Item_5:Video...Error"}));

    faults.FailNext(kor::SimOp::RegistryDelete);
    kor::WriteInstallLog(0, 0, "", "", std::nullopt);
    EXPECT_TRUE(KeyExists());
    kor::WriteInstallLog(0, 0, "", "", std::nullopt);
    EXPECT_FALSE(KeyExists());
}
