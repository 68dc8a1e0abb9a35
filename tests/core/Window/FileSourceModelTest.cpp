/*
 * Checks the file-source model, which decides whether the window offers a server source next to
 * the disc and switches the configuration between them. SetupFileSourceControls reads the layout,
 * the SupportLive setting, the OS and model lists and the app-store item, returns the control
 * settings, and can set NoInternetSource in the FileSourceState it is given. That same state
 * object carries a switch through SaveFileSource, ChangeFileSource and RestoreFileSource, which
 * record the entry, build the config command and set ItemSource. Mirror and entry lists come from
 * the settings, and ConnectionChanged decides on each timer tick whether to fetch again.
 */
#include <gtest/gtest.h>

#include "Setup/Model/FileSourceModel.h"
#include "WindowFixture.h"

using namespace kor;

namespace {

// Combo entries 0 and 1 both map to the first mirror; each later entry n maps to mirror n-1.
const MirrorList kMirrors = {"https://m1.test", "https://m2.test/downloadsite",
                             "https://m3.test/downloadsite", "https://m4.test/downloadsite"};

const char* const kPlaced = "[Layout]\r\nFileSrcStrXY=10,400\r\nFileSrcLocalStrXY=100,400\r\n"
                            "FileSrcSrvStrXY=160,400\r\nFileSrcComboboxXY=220,400\r\n";

// The OS and model strings are matched against FileSrcOSVersion and FileSrcModel without regard to
// case.
const FileSourceMachine kMachine{"W10", "K7-Z690"};

class FileSourceModelTest : public kortest::WindowModelTest {
protected:
    // Items 5 (the app store) and 6; the core's tables title item 5 "Korvel Dockyard".
    AppStoreFacts AppStore(std::vector<InvalidItem> rejections) {
        // Only item 5 gets the app-store title; every other item gets an empty title.
        return {[](int n) { return n == 5 ? std::string(kAppStoreTitle) : std::string(); },
                std::move(rejections)};
    }
};

} // namespace

TEST_F(FileSourceModelTest, ServerBaseByEntry) {
    const struct {
        int entry;
        const char* base;
    } cases[] = {{0, "https://m1.test"},
                 {1, "https://m1.test"},
                 {2, "https://m2.test/downloadsite"},
                 {4, "https://m4.test/downloadsite"},
                 {5, ""},
                 {9, ""}};
    // Entry 5 and above lie past the four mirrors and give an empty base.
    for (const auto& c : cases)
        EXPECT_EQ(ServerBaseForEntry(kMirrors, c.entry), c.base) << c.entry;
}

TEST_F(FileSourceModelTest, MirrorsFromTheSettings) {
    // The trailing slash of mirror 2 is removed, the missing DownloadMirror3 leaves an empty slot,
    // and the first mirror is the default passed in.
    auto settings = Config("[Servers]\r\nDownloadMirror2=https://m2.test/downloadsite/\r\n"
                           "DownloadMirror4=https://m4.test/downloadsite\r\n");
    EXPECT_EQ(
        ReadFileSourceMirrors(*settings, "https://m1.test"),
        (MirrorList{"https://m1.test", "https://m2.test/downloadsite", "", "https://m4.test/downloadsite"}));
}

TEST_F(FileSourceModelTest, ComboEntriesUpToTheFirstGap) {
    // Reading stops at the first missing number, so FileSrcSrv4 is never reached. Without
    // FileSrcSrv1 the list is empty.
    EXPECT_EQ(ReadFileSourceEntries(
                  *Config("[Layout]\r\nFileSrcSrv1=Disc\r\nFileSrcSrv2=Asia\r\nFileSrcSrv4=EU\r\n")),
              (std::vector<std::string>{"Disc", "Asia"}));
    EXPECT_TRUE(ReadFileSourceEntries(*Config("[Layout]\r\nFileSrcSrv2=Asia\r\n")).empty());
}

TEST_F(FileSourceModelTest, ControlsShownWhereTheServerSourceIsOffered) {
    auto config = Config(std::string(kPlaced) + "[KORInfo]\r\nSupportLive=1\r\n");
    FileSourceState state;
    // With SupportLive=1 and no OS or model list, the server source is offered. The true argument
    // means the tabs are shown, and captions, font and combo colour take their defaults.
    FileSourceControls c = SetupFileSourceControls(*config, state, true, kMachine, AppStore({}));
    EXPECT_FALSE(state.NoInternetSource);
    EXPECT_TRUE(c.label.visible);
    EXPECT_EQ(c.label.caption, "File source:");
    EXPECT_EQ(c.local.caption, "Local");
    EXPECT_EQ(c.server.caption, "Internet");
    EXPECT_EQ(c.server.pos, (IniPoint{160, 400}));
    EXPECT_EQ(c.combo.font, (FontSpec{"Times New Roman", kFontItalic, 11, 0xFFFFFF}));
    EXPECT_TRUE(c.combo.visible);
    EXPECT_EQ(c.comboColor, 0xB4B4B4u);
    EXPECT_EQ(c.liveUpdate, LiveUpdateButton::Unchanged);

    // Hidden tabs hide everything, the live-update button included.
    c = SetupFileSourceControls(*config, state, false, kMachine, AppStore({}));
    EXPECT_FALSE(c.label.visible || c.local.visible || c.server.visible || c.combo.visible);
    EXPECT_EQ(c.liveUpdate, LiveUpdateButton::Hide);
}

TEST_F(FileSourceModelTest, WhenTheServerSourceIsNotOffered) {
    const struct {
        const char* name;
        const char* supportLive;
        const char* layoutKeys;
        bool noInternet;
    } cases[] = {
        {"SupportLive 2", "2", "", true},
        {"SupportLive 0", "0", "", true},
        {"OS listed", "1", "FileSrcOSVersion=w7,W10\r\n", false},
        {"OS not listed", "1", "FileSrcOSVersion=W7\r\n", true},
        {"model listed", "1", "FileSrcModel=k7-z690\r\n", false},
        {"model not listed", "1", "FileSrcModel=K5\r\n", true},
    };
    // SupportLive 0 and 2 both turn the server source off. With 1, an OS or model list that is
    // present must contain the machine's value.
    for (const auto& c : cases) {
        auto config = Config(std::string(kPlaced) + c.layoutKeys +
                             "[KORInfo]\r\nSupportLive=" + c.supportLive + "\r\n");
        FileSourceState state;
        FileSourceControls controls = SetupFileSourceControls(*config, state, true, kMachine, AppStore({}));
        EXPECT_EQ(state.NoInternetSource, c.noInternet) << c.name;
        // Without a server source both the combo box and the "Local" choice are hidden.
        EXPECT_EQ(controls.combo.visible, !c.noInternet) << c.name;
        EXPECT_EQ(controls.local.visible, !c.noInternet) << c.name;
    }
    // Once set it stays set, whatever a later configuration says.
    FileSourceState state;
    state.NoInternetSource = true;
    SetupFileSourceControls(*Config(std::string(kPlaced) + "[KORInfo]\r\nSupportLive=1\r\n"), state, true,
                            kMachine, AppStore({}));
    EXPECT_TRUE(state.NoInternetSource);
}

TEST_F(FileSourceModelTest, LiveUpdateTakesTheComboPlace) {
    // Item 6 comes first in the file, but its title is empty, so item 5 is taken as the app-store
    // item. A language rejection still shows the button; a model or OS rejection hides it.
    const std::string items = "[Item_6]\r\nTitle=Other\r\n[Item_5]\r\nTitle=Dockyard\r\n";
    const struct {
        const char* name;
        std::string config;
        std::vector<InvalidItem> rejections;
        LiveUpdateButton expected;
    } cases[] = {
        {"offered", items, {{5, kReasonLanguage, false}}, LiveUpdateButton::ShowAtComboPlace},
        {"accepted", items, {{5, 0, true}}, LiveUpdateButton::ShowAtComboPlace},
        {"turned down for the model", items, {{5, kReasonModel, false}}, LiveUpdateButton::Hide},
        {"turned down for the OS",
         items,
         {{5, kReasonOsVersion | kReasonLanguage, false}},
         LiveUpdateButton::Hide},
        {"no record", items, {{6, 0, true}}, LiveUpdateButton::Hide},
        {"no app-store item", "[Item_6]\r\nTitle=Other\r\n", {{5, 0, true}}, LiveUpdateButton::Hide},
        {"SupportLive 0", items + "[KORInfo]\r\nSupportLive=0\r\n", {{5, 0, true}}, LiveUpdateButton::Hide},
        // The server source is offered, but the combo box has no place: the rule still applies.
        {"SupportLive 1", items + "[KORInfo]\r\nSupportLive=1\r\n", {{5, 0, true}}, LiveUpdateButton::Hide},
    };
    for (const auto& c : cases) {
        // Only the label is placed here, so the combo box has no position and is never visible.
        auto config = Config("[Layout]\r\nFileSrcStrXY=10,400\r\n" + c.config);
        FileSourceState state;
        FileSourceControls controls =
            SetupFileSourceControls(*config, state, true, kMachine, AppStore(c.rejections));
        EXPECT_FALSE(controls.combo.visible) << c.name;
        EXPECT_EQ(controls.liveUpdate, c.expected) << c.name;
    }
    // Even with the combo box placed, the button takes the combo's position when there is no
    // SupportLive key.
    auto placed = Config(std::string(kPlaced) + items);
    FileSourceState state;
    FileSourceControls controls =
        SetupFileSourceControls(*placed, state, true, kMachine, AppStore({{5, 0, true}}));
    EXPECT_EQ(controls.liveUpdate, LiveUpdateButton::ShowAtComboPlace);
    EXPECT_EQ(controls.liveUpdatePos, (IniPoint{220, 400}));
}

TEST_F(FileSourceModelTest, AppStoreItemIsTheFirstSectionInFileOrder) {
    // Item 9 comes before item 3 in the file, so 9 is returned even though both have the app-store
    // title. When no title matches, the result is 0.
    auto config = Config("[Layout]\r\n[Item_9]\r\n[Item_x]\r\n[Item_3]\r\n");
    auto title = [](int n) { return n == 3 || n == 9 ? std::string(kAppStoreTitle) : std::string(); };
    EXPECT_EQ(FindAppStoreItem(*config, title), 9);
    EXPECT_EQ(FindAppStoreItem(*config, [](int) { return std::string("Other"); }), 0);
}

TEST_F(FileSourceModelTest, ChangeAndRestore) {
    FileSourceState state;
    // With the disc as the source, the third argument is saved and the fourth is ignored; the tab
    // index is saved as given.
    SaveFileSource(state, 0, kMirrors[0], "ignored while on the disc", 3);
    EXPECT_EQ(state.SavedServerBase, kMirrors[0]);
    EXPECT_EQ(state.SavedTabIndex, 3);
    // The entry selected on entering the box posts nothing.
    EXPECT_FALSE(ChangeFileSource(state, 0, kMirrors, "C:\\Disc", "C:\\DL\\KorSetup").has_value());

    // Entry 2 picks mirror m2. The source URL is that base plus "/setup", the target is Setup.ini
    // in the download folder, and parameter 1 marks a server fetch.
    std::optional<SourceChange> change = ChangeFileSource(state, 2, kMirrors, "C:\\Disc", "C:\\DL\\KorSetup");
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->statusText, "Updating configuration file ......");
    EXPECT_EQ(change->serverBase, "https://m2.test/downloadsite");
    EXPECT_EQ(change->command.m_nCmd, CMD_CHANGE_CONFIG);
    EXPECT_EQ(change->command.m_szSrc, "https://m2.test/downloadsite/setup");
    EXPECT_EQ(change->command.m_szDst, "C:\\DL\\KorSetup\\Setup.ini");
    EXPECT_EQ(change->command.m_nParam, 1);
    EXPECT_EQ(state.ItemSource, kSourceServer);

    // The restore comes back with combo entry 0 and the first mirror, which is what SaveFileSource
    // recorded, and makes the disc the source again.
    const SourceRestore restore = RestoreFileSource(state);
    EXPECT_EQ(restore.comboIndex, 0);
    EXPECT_EQ(restore.serverBase, kMirrors[0]);
    EXPECT_EQ(state.ItemSource, kSourceDisc);

    // From a server back to the disc.
    state.ItemSource = kSourceServer;
    // Now the server is the source, so the fourth argument, the current server base, is the one
    // saved.
    SaveFileSource(state, 1, kMirrors[0], "https://m3.test/downloadsite", 0);
    EXPECT_EQ(state.SavedServerBase, "https://m3.test/downloadsite");
    // Going back to the disc has no source URL. The target is Setup.ini in the disc folder, with
    // parameter 0.
    change = ChangeFileSource(state, 0, kMirrors, "C:\\Disc", "C:\\DL\\KorSetup");
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->statusText, "Loading local configuration file ......");
    EXPECT_EQ(change->serverBase, kMirrors[0]);
    EXPECT_EQ(change->command.m_szSrc, "");
    EXPECT_EQ(change->command.m_szDst, "C:\\Disc\\Setup.ini");
    EXPECT_EQ(change->command.m_nParam, 0);
    EXPECT_EQ(state.ItemSource, kSourceDisc);
}

// A fetch happens whenever the connection value differs from last. A resume tick reports nothing
// and does not store the new value: tick 6 (1 to 0 with resume) is false, so tick 7 still sees the
// change from 1 and fetches.
TEST_F(FileSourceModelTest, TimerFetchesOnEveryConnectionFlip) {
    int32_t last = 0;
    const struct {
        int32_t connected;
        bool resume;
        bool fetch;
    } ticks[] = {{0, false, false}, {1, false, true}, {1, false, false}, {0, false, true},
                 {1, false, true},  {0, true, false}, {0, false, true}};
    for (size_t i = 0; i < std::size(ticks); ++i)
        EXPECT_EQ(ConnectionChanged(last, ticks[i].connected, ticks[i].resume), ticks[i].fetch) << i;
}
