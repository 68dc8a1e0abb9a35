/*
 * Checks ExpandPath's folder macros and the folder query functions on a simulated machine. Before
 * each test the machine's current folder is set to C:\Work and the global configuration path to
 * D:\Cfg\Setup.ini; the path is cleared afterwards. Between expansions, special folders are
 * changed through the simulated shell, which shows that each expansion reads the folder values
 * anew.
 */
#include <gtest/gtest.h>

#include "Config/Startup.h"
#include "Config/TextExpansion.h"
#include "Platform/Sim/SimParts.h"
#include "TestSupport.h"

using namespace kor;

namespace {

class ExpandPathTest : public ::testing::Test {
protected:
    // The folder must exist before it can become current. $(CURRENTDIR) reads it, and
    // $(INIFILEDIR) reads the configuration path.
    void SetUp() override {
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Work"));
        ASSERT_TRUE(sim.Get().Files().SetCurrentFolder("C:\\Work"));
        SetGlobalConfigPath("D:\\Cfg\\Setup.ini");
    }
    // Clearing the global path keeps it from carrying into other tests.
    void TearDown() override { SetGlobalConfigPath(""); }
    SimShell& Shell() { return *SimShellOf(sim.Get()); }
    kortest::ScopedSimMachine sim;
};

} // namespace

// An unknown name takes the previous macro's value, or empty when it comes first. $(Title) also
// gives empty. An unclosed "$(" or a bare name without its opening is left as it is.
TEST_F(ExpandPathTest, FolderMacros) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"no macros", "no macros"},
        {"$(WINDIR)\\INF", "C:\\Windows\\INF"},
        {"$(windir)", "C:\\Windows"},
        {"$(Windir)\\INF", "C:\\Windows\\INF"},
        {"$(SYSDIR)\\drivers", "C:\\Windows\\System32\\drivers"},
        {"$(TEMPDIR)\\x.tmp", "C:\\Users\\User\\AppData\\Local\\Temp\\x.tmp"},
        {"$(COMMONDESKTOPDIR)\\a.lnk", "C:\\Users\\Public\\Desktop\\a.lnk"},
        {"$(INIFILEDIR)\\Manual.pdf", "D:\\Cfg\\Manual.pdf"},
        {"$(PROGRAMDIR)\\Tools", "C:\\Disc\\Tools"},
        {"$(CURRENTDIR)\\x", "C:\\Work\\x"},
        {"$(WINDIR);$(SYSDIR)", "C:\\Windows;C:\\Windows\\System32"},
        // A name that is none of the seven reuses the previous macro's value, empty for the first.
        {"$(FOO)\\x", "\\x"},
        {"$(WINDIR)\\$(FOO)", "C:\\Windows\\C:\\Windows"},
        {"$(SYSDIR) $(BAR) $(TEMPDIR) $(BAZ)",
         "C:\\Windows\\System32 C:\\Windows\\System32 C:\\Users\\User\\AppData\\Local\\Temp "
         "C:\\Users\\User\\AppData\\Local\\Temp"},
        {"$(Title)", ""},
        {"cost $(", "cost $("},
        {") $(WINDIR", ") $(WINDIR"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandPath(c.text), c.expected) << c.text;
}

TEST_F(ExpandPathTest, FoldersAreReadFreshAndFolderTextsEnd) {
    EXPECT_EQ(ExpandPath("$(WINDIR)"), "C:\\Windows");
    Shell().SetSpecialFolder(SpecialFolder::Windows, "E:\\WinNT\\");
    EXPECT_EQ(ExpandPath("$(WINDIR)\\x"), "E:\\WinNT\\x"); // no trailing separator in values
    // A folder whose own text holds the macro again must not expand forever.
    Shell().SetSpecialFolder(SpecialFolder::Windows, "C:\\$(WINDIR)x");
    const std::string out = ExpandPath("$(WINDIR)");
    EXPECT_LE(out.size(), kMaxExpansionGrowth + 64);
    EXPECT_EQ(out.substr(0, 6), "C:\\C:\\");
    Shell().SetSpecialFolder(SpecialFolder::Windows, "$(windir)");
    EXPECT_EQ(ExpandPath("$(WINDIR)"), "$(windir)");
}

TEST_F(ExpandPathTest, FolderQueries) {
    EXPECT_EQ(WindowsFolder(), "C:\\Windows");
    EXPECT_EQ(SystemFolder(), "C:\\Windows\\System32");
    // Only TempFolder keeps its trailing separator.
    EXPECT_EQ(TempFolder(), "C:\\Users\\User\\AppData\\Local\\Temp\\");
    EXPECT_EQ(CommonDesktopFolder(), "C:\\Users\\Public\\Desktop");
    // GetDownloadFolder uppercases the desktop path, replaces the first DESKTOP with DOWNLOADS and
    // adds a separator. In the last row, that first match is inside DesktopFan.
    const struct {
        const char* desktop;
        const char* downloads;
    } cases[] = {
        {"C:\\Users\\Name\\Desktop", "C:\\USERS\\NAME\\DOWNLOADS\\"},
        {"c:\\users\\name\\desktop", "C:\\USERS\\NAME\\DOWNLOADS\\"},
        {"D:\\Data", "D:\\DATA\\"},
        // Only the first occurrence is replaced.
        {"C:\\Users\\DesktopFan\\Desktop", "C:\\USERS\\DOWNLOADSFAN\\DESKTOP\\"},
    };
    for (const auto& c : cases) {
        Shell().SetSpecialFolder(SpecialFolder::Desktop, c.desktop);
        EXPECT_EQ(GetDownloadFolder(), c.downloads) << c.desktop;
    }
}
