// How a program of either width sees 64-bit Windows. The i686 build runs there through WOW64: its
// System32 is SysWOW64 and its HKLM\Software is the 32-bit view, unless it asks otherwise. The
// x86_64 build sees everything natively. Each case states what this width must see; Wine runs
// both widths in one 64-bit prefix, as on 64-bit Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Install/Queue/PendingLists.h"
#include "Install/Systemconfig.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Platform/Win32/Win32Machine.h"
#include "Setup/Model/LayoutModel.h"
#include "Survey/OsVersion.h"

namespace kor {
namespace {

constexpr bool kWow64Process = sizeof(void*) == 4;
constexpr uint16_t kMachineI386 = 0x14C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kOwnMachine = kWow64Process ? kMachineI386 : kMachineAmd64;
const char* const kWidth = kWow64Process ? "i686 program (WOW64)" : "x86_64 program";

// The machine field of a PE image; 0 when the file cannot be read or is no image.
uint16_t ImageMachine(const std::string& path) {
    std::unique_ptr<IFileReader> reader = Files().OpenRead(path);
    std::string bytes(4096, '\0');
    const int64_t got = reader ? reader->Read(bytes.data(), bytes.size()) : -1;
    if (got < 0x40) return 0;
    bytes.resize(static_cast<size_t>(got));
    uint32_t pe = 0;
    std::memcpy(&pe, bytes.data() + 0x3C, 4);
    if (pe > bytes.size() - 6 || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
    uint16_t machine = 0;
    std::memcpy(&machine, bytes.data() + pe + 4, 2);
    return machine;
}

class Wow64Test : public ::testing::Test {
protected:
    void SetUp() override { m_previous = InstallMachine(MakeWin32Machine()); }
    void TearDown() override { InstallMachine(std::move(m_previous)); }

    // The 64-bit System32 and the 32-bit one, as this width must name them.
    std::string NativeSystem() const {
        return WindowsFolder() + (kWow64Process ? "\\Sysnative" : "\\System32");
    }
    std::string Wow64System() const { return WindowsFolder() + "\\SysWOW64"; }

private:
    std::unique_ptr<Machine> m_previous;
};

TEST_F(Wow64Test, BothWidthsNameTheSixtyFourBitSystem) {
    SCOPED_TRACE(kWidth);
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64 != FALSE, kWow64Process);
    TOsVersion os;
    EXPECT_TRUE(os.Is64Bit);
    EXPECT_EQ(os.OsKind, 6);
    EXPECT_EQ(os.VersionString, "WNT_10.0A");
    EXPECT_EQ(os.OsName, "Windows 10 64");
}

// $(SYSDIR) is the System32 name in both widths; what the name reaches is this width's folder
// until redirection is off, and Sysnative reaches the 64-bit one from WOW64 only.
TEST_F(Wow64Test, SystemFolderReachesThisWidthsImagesUntilRedirectionIsOff) {
    SCOPED_TRACE(kWidth);
    const std::string system = SystemFolder();
    EXPECT_EQ(UpperCase(system), UpperCase(WindowsFolder() + "\\System32"));
    EXPECT_EQ(UpperCase(ExpandPath("$(SYSDIR)\\CMD.EXE")), UpperCase(system + "\\CMD.EXE"));
    const std::string kernel = system + "\\kernel32.dll";
    EXPECT_EQ(ImageMachine(kernel), kOwnMachine);
    {
        RedirectionOff off = Files().DisableRedirection();
        ASSERT_TRUE(off);
        EXPECT_EQ(ImageMachine(kernel), kMachineAmd64);
    }
    EXPECT_EQ(ImageMachine(kernel), kOwnMachine) << "redirection is on again";
    EXPECT_EQ(ImageMachine(WindowsFolder() + "\\Sysnative\\kernel32.dll"), kWow64Process ? kMachineAmd64 : 0);
}

// The install command's "CMD.EXE" is the system folder's: from WOW64 that starts the SysWOW64
// (32-bit) interpreter; the Sysnative form starts the 64-bit one.
TEST_F(Wow64Test, ProgramStartedFromTheSystemFolderHasThisWidth) {
    SCOPED_TRACE(kWidth);
    struct Case {
        std::string folder;
        bool childWow64;
    };
    std::vector<Case> cases = {{SystemFolder(), kWow64Process}};
    if (kWow64Process) cases.push_back({WindowsFolder() + "\\Sysnative", false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ShellStartRequest request;
        request.file = c.folder + "\\CMD.EXE";
        request.parameters = "/c exit 7";
        request.showCmd = 0;
        ProcessHandle child = CurrentMachine().Processes().ShellStart(request);
        ASSERT_TRUE(child);
        BOOL wow64 = TRUE;
        ASSERT_TRUE(IsWow64Process(reinterpret_cast<HANDLE>(child->Value()), &wow64));
        EXPECT_EQ(wow64 != FALSE, c.childWow64);
        ASSERT_TRUE(child->WaitEnded(30000));
        uint32_t code = 0;
        EXPECT_TRUE(child->ExitCode(code));
        EXPECT_EQ(code, 7u);
    }
}

// The bus-driver check reads Hdaudbus.sys of the 64-bit System32 whatever the width; a copy in
// SysWOW64 (where a redirected read would land) must not decide it.
TEST_F(Wow64Test, BusDriverCheckReadsTheSixtyFourBitDriversFolder) {
    SCOPED_TRACE(kWidth);
    const std::string versioned = NativeSystem() + "\\kernel32.dll";
    FileVersion version;
    ASSERT_TRUE(Shell().GetFileVersion(versioned, version));
    ASSERT_GT(version.ms, 0x5000Au) << "the stand-in driver file must be newer than the bus driver's floor";
    const std::string native = NativeSystem() + "\\Drivers\\Hdaudbus.sys";
    const std::string wow = Wow64System() + "\\Drivers\\Hdaudbus.sys";
    ASSERT_TRUE(Files().CreateFolders(NativeSystem() + "\\Drivers"));
    ASSERT_TRUE(Files().CreateFolders(Wow64System() + "\\Drivers"));
    struct Case {
        const char* name;
        bool nativeVersioned; // else the 32-bit copy carries the version and the 64-bit one none
        bool present;
    };
    for (const Case& c : {Case{"64-bit driver", true, true}, Case{"only a 32-bit copy", false, false}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Files().CopyFile(versioned, c.nativeVersioned ? native : wow, false));
        ASSERT_TRUE(Files().WriteFile(c.nativeVersioned ? wow : native, "no version resource"));
        TSCDEnumEngine engine;
        EXPECT_EQ(engine.IsUaaBusDriverPresent(), c.present);
    }
    Files().DeleteFile(native);
    Files().DeleteFile(wow);
}

// HKLM\Software is split: this width's default view is its own, the other view is reached with
// the view flags, and the 32-bit view is Wow6432Node of the 64-bit one.
TEST_F(Wow64Test, MachineSoftwareViewsAsTheWidthSees) {
    SCOPED_TRACE(kWidth);
    IRegistry& reg = Registry();
    const std::string key = "Software\\KorvelWow64Test-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(RegWriteString(reg, Hive::LocalMachine, key, "v", "64", RegView::View64));
    ASSERT_TRUE(RegWriteString(reg, Hive::LocalMachine, key, "v", "32", RegView::View32));
    std::string seen;
    EXPECT_TRUE(RegReadString(reg, Hive::LocalMachine, key, "v", seen, RegView::Default));
    EXPECT_EQ(seen, kWow64Process ? "32" : "64");
    EXPECT_TRUE(RegReadString(reg, Hive::LocalMachine, key, "v", seen, RegView::View64));
    EXPECT_EQ(seen, "64");
    const std::string node =
        "Software\\Wow6432Node\\KorvelWow64Test-" + std::to_string(GetCurrentProcessId());
    EXPECT_TRUE(RegReadString(reg, Hive::LocalMachine, node, "v", seen, RegView::View64));
    EXPECT_EQ(seen, "32");
    // The installed-version read takes the 32-bit view first, then the 64-bit one.
    EXPECT_EQ(ReadRegistryValue("HKEY_LOCAL_MACHINE\\" + key, "v", "REG_SZ"), "32");
    ASSERT_TRUE(reg.DeleteKeyTree(Hive::LocalMachine, key, RegView::View32));
    EXPECT_EQ(ReadRegistryValue("HKEY_LOCAL_MACHINE\\" + key, "v", "REG_SZ"), "64");
    EXPECT_TRUE(reg.DeleteKeyTree(Hive::LocalMachine, key, RegView::View64));
}

// An installer of either width registers its uninstall entry in its own view; the search finds both.
TEST_F(Wow64Test, UninstallEntriesOfBothViewsAreFound) {
    SCOPED_TRACE(kWidth);
    IRegistry& reg = Registry();
    const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    const std::string tag = std::to_string(GetCurrentProcessId());
    struct Case {
        RegView view;
        std::string name, version;
    };
    const Case cases[] = {{RegView::View64, "KorvelWide64-" + tag, "6.4.0"},
                          {RegView::View32, "KorvelNarrow32-" + tag, "3.2.0"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(
            RegWriteString(reg, Hive::LocalMachine, uninstall + c.name, "DisplayName", c.name, c.view));
        ASSERT_TRUE(
            RegWriteString(reg, Hive::LocalMachine, uninstall + c.name, "DisplayVersion", c.version, c.view));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SearchUninstallVersion(c.name), c.version);
        EXPECT_TRUE(reg.DeleteKeyTree(Hive::LocalMachine, uninstall + c.name, c.view));
    }
}

// HKCU\Software is one key for both widths: what the program stores there (resume state, window
// title, Run value) is where a program of the other width looks for it.
TEST_F(Wow64Test, CurrentUserStateLandsInTheSharedKey) {
    SCOPED_TRACE(kWidth);
    IRegistry& reg = Registry();
    const std::string name = "KorvelWow64Test-" + std::to_string(GetCurrentProcessId());
    PendingLists lists(reg);
    ASSERT_TRUE(lists.Write("DriverList", {4, 9, -1}));
    ASSERT_TRUE(StoreMainFormTitle(reg, "Title " + name));
    TAutoRun autoRun(1, name);
    ASSERT_TRUE(autoRun.SetRunValue(name, "C:\\Disc\\KorSetup.exe"));
    for (RegView view : {RegView::View32, RegView::View64}) {
        SCOPED_TRACE(view == RegView::View32 ? "32-bit view" : "64-bit view");
        RegValue list;
        ASSERT_TRUE(reg.ReadValue(Hive::CurrentUser, kSetupRegKey, "DriverList", view, list));
        EXPECT_EQ(list.data.size(), 12u);
        std::string text;
        EXPECT_TRUE(RegReadString(reg, Hive::CurrentUser, kSetupRegKey, kMainFormTitleValue, text, view));
        EXPECT_EQ(text, "Title " + name);
        EXPECT_TRUE(RegReadString(reg, Hive::CurrentUser, kRunKey, name, text, view));
        EXPECT_EQ(text, "C:\\Disc\\KorSetup.exe");
    }
    EXPECT_TRUE(autoRun.DeleteRunValue(name));
    EXPECT_TRUE(lists.DeleteKey());
}

} // namespace
} // namespace kor
