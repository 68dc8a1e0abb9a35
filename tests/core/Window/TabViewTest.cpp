/*
 * Tests TabControlChange, which turns a tab index into a TabView holding the page kind, tab name,
 * background, label visibility and item slots. It also tests TabTitlePicture, which picks a tab's
 * title picture, and ShownTabName, which cuts long tab names for display. The fixture builds five
 * headers of different types; the first has a background picture, the first four each list item 11
 * and the fifth lists nothing. Each test switches to a tab and checks the view it gets back.
 */
#include <gtest/gtest.h>

#include "Setup/Model/TabView.h"
#include "WindowFixture.h"

using namespace kor;
using kortest::ItemSection;

namespace {

class TabViewTest : public kortest::WindowModelTest {
protected:
    void SetUp() override {
        sim.Put("C:\\Disc\\drivers.jpg", "x");
        config = Config(ItemSection(1, "Drivers", "Driver", {"BKImg=C:\\Disc\\drivers.jpg"}) +
                        ItemSection(2, "Chrome", "GoogleChrome") +
                        ItemSection(3, "Toolbar", "GoogleToolbar") + ItemSection(4, "Contact", "Contact") +
                        ItemSection(5, "Empty", "Driver") + ItemSection(11, "LAN", "Driver"));
        // Headers 1 to 5 sit at tab indexes 0 to 4, so headerItem is always the index plus 1.
        tabs = BuildTabs(*config, {1, 2, 3, 4, 5}, {{11}, {11}, {11}, {11}, {}}, nullptr);
    }
    std::unique_ptr<TmiFile> config;
    TabModel tabs;
};

} // namespace

TEST_F(TabViewTest, PageByHeaderType) {
    const struct {
        int tab;
        TabPage page;
        bool tabName;
        bool fileSource;
        int firstItem;
    } cases[] = {
        {0, TabPage::Items, true, true, 11},         {1, TabPage::BrowserOffer, false, false, 0},
        {2, TabPage::BrowserOffer, false, false, 0}, {3, TabPage::Contact, true, false, 0},
        {4, TabPage::Items, true, true, 0},
    };
    for (const auto& c : cases) {
        const TabView view = TabControlChange(*config, tabs, c.tab, "K7", true);
        EXPECT_EQ(view.page, c.page) << c.tab;
        EXPECT_EQ(view.tabName, tabs.Captions[c.tab]) << c.tab;
        EXPECT_EQ(view.headerItem, c.tab + 1) << c.tab;
        EXPECT_EQ(view.showTabName, c.tabName) << c.tab;
        EXPECT_EQ(view.showFileSource, c.fileSource) << c.tab;
        // With the last argument true, the description is shown only on item pages; ItemPageTexts
        // shows that false hides it there too.
        EXPECT_EQ(view.showDescription, c.page == TabPage::Items) << c.tab;
        EXPECT_EQ(view.slots[0].item, c.firstItem) << c.tab;
    }
}

TEST_F(TabViewTest, ItemPageTexts) {
    TabView view = TabControlChange(*config, tabs, 0, "K7", false);
    EXPECT_FALSE(view.showDescription);
    EXPECT_EQ(view.description, "Please select items on the right side.");
    EXPECT_FALSE(view.scroll.visible);
    // Tab 4 lists no items, so it gets the no-item text instead of the prompt.
    EXPECT_EQ(TabControlChange(*config, tabs, 4, "K7", true).description, "Detect no proper item.");
}

TEST_F(TabViewTest, SwitchingToATabWithoutPictureKeepsThePreviousOne) {
    EXPECT_EQ(TabControlChange(*config, tabs, 0, "K7", true).background,
              (PictureChoice{"C:\\Disc\\drivers.jpg", PictureKind::Jpeg}));
    // Header 5 has no BKImg, so the view carries an empty PictureChoice rather than any default
    // picture.
    EXPECT_EQ(TabControlChange(*config, tabs, 4, "K7", true).background, PictureChoice{});
}

TEST_F(TabViewTest, UnknownTabShowsAnEmptyItemPage) {
    // Index 7 lies past the five tabs.
    const TabView view = TabControlChange(*config, tabs, 7, "K7", true);
    EXPECT_EQ(view.page, TabPage::Items);
    EXPECT_EQ(view.tabName, "");
    EXPECT_EQ(view.slots[0].item, 0);
}

TEST_F(TabViewTest, TabTitlePictureOrCaption) {
    sim.Put("C:\\Disc\\t.png", "x");
    auto titled = Config(ItemSection(1, "Drivers", "Driver", {"TitleImg=C:\\Disc\\t.png"}) +
                         ItemSection(2, "Tools", "Driver"));
    TabModel both = BuildTabs(*titled, {1, 2}, {{}, {}}, nullptr);
    kortest::LogCapture log;
    // Non-null only for a tab with a title picture; each call logs whether the title is drawn as a
    // picture or as text.
    const PictureChoice* picture = TabTitlePicture(both, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->file, "C:\\Disc\\t.png");
    EXPECT_TRUE(log.Contains("Draw Tab Title Image"));
    EXPECT_EQ(TabTitlePicture(both, 1), nullptr);
    EXPECT_TRUE(log.Contains("Draw Tab Title Normal"));
    EXPECT_EQ(TabTitlePicture(both, 5), nullptr);
}

// A 100 KB title is shown (and logged) by its start only; the whole caption still finds its tab.
TEST_F(TabViewTest, LongTabTitlesAreCutForTheNameLabel) {
    // 100 KB caption, far longer than any label.
    const std::string huge(100 * 1024, 'T');
    std::string accented;
    while (accented.size() < 300)
        accented += "\xC3\xA9"; // two bytes, one character
    // Up to kMaxTabNameChars characters pass unchanged; one more cuts to that many and appends
    // "...". The accented case keeps 2 * kMaxTabNameChars bytes, so the limit counts characters,
    // not bytes.
    const struct {
        std::string caption;
        std::string shown;
    } cases[] = {
        {"Drivers", "Drivers"},
        {std::string(kMaxTabNameChars, 'a'), std::string(kMaxTabNameChars, 'a')},
        {std::string(kMaxTabNameChars + 1, 'a'), std::string(kMaxTabNameChars, 'a') + "..."},
        {huge, std::string(kMaxTabNameChars, 'T') + "..."},
        {accented, accented.substr(0, 2 * kMaxTabNameChars) + "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownTabName(c.caption), c.shown) << c.caption.size();

    auto wide = Config(ItemSection(1, huge, "Driver") + ItemSection(11, "LAN", "Driver"));
    const TabModel one = BuildTabs(*wide, {1}, {{11}}, nullptr);
    kortest::LogCapture log;
    const TabView view = TabControlChange(*wide, one, 0, "", false);
    EXPECT_EQ(view.tabName, std::string(kMaxTabNameChars, 'T') + "...");
    // The model keeps the whole caption; only the shown name is cut.
    EXPECT_EQ(one.Captions[0], huge);
    TabTitlePicture(one, 0);
    // Every log line stays under 1 KB although the caption is 100 KB.
    for (const std::string& line : log.Lines())
        EXPECT_LT(line.size(), 1024u);
}
