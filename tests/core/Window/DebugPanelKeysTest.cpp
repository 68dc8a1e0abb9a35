// The hidden keys, the dry-run flag, the install-all search of Enter and the desktop copy.
#include <gtest/gtest.h>

#include "Platform/Files.h"
#include "Platform/Shell.h"
#include "Setup/Model/DebugPanelCopy.h"
#include "Setup/Model/DebugPanelKeys.h"
#include "WindowFixture.h"

using namespace kor;
using kortest::ItemSection;

namespace {

// Modifier triples in ctrl, alt, shift order, as the KeyCase trace prints them.
constexpr KeyModifiers kAll{true, true, true};
constexpr KeyModifiers kNone{};
constexpr KeyModifiers kCtrlAlt{true, true, false};
constexpr KeyModifiers kCtrlShift{true, false, true};
constexpr KeyModifiers kAltShift{false, true, true};

// One row of the key table: key code, held modifiers, whether the change box is enabled, and the
// expected action.
struct KeyCase {
    int key;
    KeyModifiers modifiers;
    bool boxEnabled;
    DebugKey want;
};

class DebugKeysTest : public kortest::WindowModelTest {};

} // namespace

// Only the Esc rows vary boxEnabled while keeping the key and modifiers the same, so the table
// proves the enabled flag matters for Esc. For the F keys it shows only that all three modifiers
// are required.
TEST_F(DebugKeysTest, KeyTable) {
    const KeyCase cases[] = {
        {kKeyF1, kAll, false, DebugKey::CopyConfiguration},
        {kKeyF2, kAll, false, DebugKey::TogglePassDownload},
        {kKeyF9, kAll, true, DebugKey::OpenPanel},
        {kKeyF10, kAll, false, DebugKey::ToggleDebugStatus},
        {kKeyF11, kAll, false, DebugKey::OpenEditor},
        // The F keys need all three modifiers.
        {kKeyF1, kCtrlAlt, false, DebugKey::None},
        {kKeyF9, kCtrlShift, true, DebugKey::None},
        {kKeyF10, kAltShift, false, DebugKey::None},
        {kKeyF11, kNone, false, DebugKey::None},
        // Other F keys and letters do nothing, with or without modifiers.
        {114, kAll, true, DebugKey::None},
        {123, kAll, true, DebugKey::None},
        {'A', kAll, true, DebugKey::None},
        {'A', kNone, true, DebugKey::None},
        // Esc: only while the panel is enabled, and not with all three modifiers.
        {kKeyEscape, kNone, true, DebugKey::Cancel},
        {kKeyEscape, kCtrlAlt, true, DebugKey::Cancel},
        {kKeyEscape, kNone, false, DebugKey::None},
        {kKeyEscape, kAll, true, DebugKey::None},
        // Enter: any modifiers but all three.
        {kKeyReturn, kNone, false, DebugKey::InstallAll},
        {kKeyReturn, kAltShift, true, DebugKey::InstallAll},
        {kKeyReturn, kAll, false, DebugKey::None},
    };
    for (const KeyCase& c : cases) {
        // The trace prints every input of the row so a failure can be matched to its table entry.
        SCOPED_TRACE("key " + std::to_string(c.key) + " ctrl " + std::to_string(c.modifiers.ctrl) + " alt " +
                     std::to_string(c.modifiers.alt) + " shift " + std::to_string(c.modifiers.shift) +
                     " enabled " + std::to_string(c.boxEnabled));
        EXPECT_EQ(DebugKeyAction(c.key, c.modifiers, c.boxEnabled), c.want);
    }
}

// The value starts absent: the read fails and stored keeps 7. The first toggle therefore treats
// absent as off and writes 1, and the second writes 0.
TEST_F(DebugKeysTest, PassDownloadTogglesFromAbsentAndBack) {
    IRegistry& registry = sim.Get().Registry();
    uint32_t stored = 7;
    ASSERT_FALSE(RegReadDword(registry, Hive::CurrentUser, kLiveUpdDbgKey, kPassDownloadValue, stored));
    const int first = TogglePassDownload(registry);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(PassDownloadMessage(first), "Pass Download: ON");
    ASSERT_TRUE(RegReadDword(registry, Hive::CurrentUser, kLiveUpdDbgKey, kPassDownloadValue, stored));
    EXPECT_EQ(stored, 1u);
    const int second = TogglePassDownload(registry);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(PassDownloadMessage(second), "Pass Download: OFF");
    ASSERT_TRUE(RegReadDword(registry, Hive::CurrentUser, kLiveUpdDbgKey, kPassDownloadValue, stored));
    EXPECT_EQ(stored, 0u);
    // Any value but 0 counts as on.
    ASSERT_TRUE(RegWriteDword(registry, Hive::CurrentUser, kLiveUpdDbgKey, kPassDownloadValue, 5));
    EXPECT_EQ(TogglePassDownload(registry), 0);
}

// Only the exact title "Install all" with the exact type "InstallAll" matches. Any change in case,
// a hyphen or another type gives -1.
TEST_F(DebugKeysTest, EnterFindsTheInstallAllEntryByExactTitleAndType) {
    struct Case {
        const char* title;
        const char* type;
        int want;
    } cases[] = {
        {"Install all", "InstallAll", 2},  {"Install All", "InstallAll", -1},
        {"install all", "InstallAll", -1}, {"Install all", "installall", -1},
        {"Install-all", "InstallAll", -1}, {"Install all", "Driver", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + "/" + c.type);
        // Item 3 is an ordinary driver entry, so in each case only item 7 can match.
        auto config = Config(ItemSection(3, "LAN", "Driver") + ItemSection(7, c.title, c.type));
        // The tab strip (tag 0), then slots showing items 3 and 7, then an empty slot.
        const std::vector<int> tags = {0, 3 * 256 + 1, 7 * 256 + 2, 3};
        EXPECT_EQ(FindInstallAllComponent(*config, tags), c.want);
    }
    // The first match in component order wins.
    auto config =
        Config(ItemSection(4, "Install all", "InstallAll") + ItemSection(9, "Install all", "InstallAll"));
    // Item 9 is shown first, but item 4 comes first in the configuration and decides the result.
    // With no tags nothing is found, even though both entries match.
    EXPECT_EQ(FindInstallAllComponent(*config, {9 * 256 + 1, 4 * 256 + 2}), 0);
    EXPECT_EQ(FindInstallAllComponent(*config, {}), -1);
}

// Slashes in the board name become underscores so the name stays one folder. Without CDLBL in
// KORInfo the folder under the desktop is VODUVI; with CDLBL it is that label. The file is named
// Setup_ followed by the OS name.
TEST_F(DebugKeysTest, CopyTargetNamesDiscBoardAndOs) {
    const std::string desktop = "C:\\Users\\User\\Desktop";
    auto plain = Config("[KORInfo]\r\nModel=X\r\n");
    DebugCopyTarget target = DebugCopyTargetFor(*plain, desktop, "KX5 Vega/M", "Windows 7 64");
    EXPECT_EQ(target.folder, desktop + "\\VODUVI\\KX5 Vega_M");
    EXPECT_EQ(target.file, desktop + "\\VODUVI\\KX5 Vega_M\\Setup_Windows 7 64.ini");
    auto labelled = Config("[KORInfo]\r\nCDLBL=K7DISC\r\n");
    target = DebugCopyTargetFor(*labelled, desktop, "A/B/C", "Windows 10");
    EXPECT_EQ(target.folder, desktop + "\\K7DISC\\A_B_C");
    EXPECT_EQ(target.file, desktop + "\\K7DISC\\A_B_C\\Setup_Windows 10.ini");
}

TEST_F(DebugKeysTest, CopyReplacesTheFolderAndReportsFailures) {
    const std::string ini = sim.Put("C:\\Disc\\Setup.ini", "[Config]\r\nItemQuantity=3\r\n");
    auto config = Config("");
    const DebugCopyTarget target = DebugCopyTargetFor(
        *config, Shell().GetSpecialFolder(SpecialFolder::Desktop), "KX5 Vega/M", "Windows 7 64");
    // The first copy must create the whole folder chain under the desktop before writing the file.
    ASSERT_TRUE(CopyConfigurationTo(ini, target));
    std::string copied;
    ASSERT_TRUE(Files().ReadFile(target.file, copied));
    EXPECT_EQ(copied, "[Config]\r\nItemQuantity=3\r\n");

    // A second copy starts from an empty folder: what the first run left there goes.
    sim.Put(target.folder + "\\stale.txt", "old");
    sim.Put(target.folder + "\\sub\\deeper.txt", "old");
    sim.Put(ini, "[Config]\r\nItemQuantity=4\r\n");
    ASSERT_TRUE(CopyConfigurationTo(ini, target));
    EXPECT_FALSE(Files().FileExists(target.folder + "\\stale.txt"));
    EXPECT_FALSE(Files().FolderExists(target.folder + "\\sub"));
    ASSERT_TRUE(Files().ReadFile(target.file, copied));
    EXPECT_EQ(copied, "[Config]\r\nItemQuantity=4\r\n");

    // A missing configuration, and a folder that cannot be made (a file stands in its way).
    EXPECT_FALSE(CopyConfigurationTo("C:\\Disc\\Missing.ini", target));
    // C:\Blocked is a file, so the folder C:\Blocked\Board cannot be created and the copy reports
    // failure.
    sim.Put("C:\\Blocked", "a file");
    EXPECT_FALSE(
        CopyConfigurationTo(ini, DebugCopyTarget{"C:\\Blocked\\Board", "C:\\Blocked\\Board\\Setup_X.ini"}));
}

// The StringTable text comes back as written, with $(Title) left in place. "Retrieve version" is
// returned when the key is absent.
TEST_F(DebugKeysTest, RetrieveStatusTextIsNotExpanded) {
    EXPECT_EQ(RetrieveStatusText(*Config("")), "Retrieve version");
    EXPECT_EQ(RetrieveStatusText(*Config("[StringTable]\r\nRetrieveVerStatusString=Reading $(Title)\r\n")),
              "Reading $(Title)");
}
