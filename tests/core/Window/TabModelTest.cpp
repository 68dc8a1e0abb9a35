/*
 * Tests the tab model. BuildTabs turns header items and one item list per header into a TabModel.
 * FillItemButtons, UpdateScrollBar, ScrollTab and DefaultDescription then read that model for one
 * tab at a time. Tables are fixed in size, ten tabs of 100 entries; 0 marks an empty entry, and
 * BuildTabs may zero entries it prunes, which hides the entries behind the gap from the slot
 * filling. The last BuildTabs argument, when given, answers whether an item can be installed.
 */
#include <gtest/gtest.h>

#include "Config/Startup.h"
#include "Setup/Model/DescriptionModel.h"
#include "Setup/Model/TabModel.h"
#include "WindowFixture.h"

using namespace kor;
using kortest::ItemSection;

namespace {

// Items first..first+count-1, each a driver titled D<n>.
std::string Drivers(int first, int count, const std::vector<std::string>& more = {}) {
    // Drivers(11, 2) gives sections for items 11 and 12, titled D11 and D12; the same extra keys
    // in more go into each.
    std::string text;
    for (int n = first; n < first + count; ++n)
        text += ItemSection(n, "D" + std::to_string(n), "Driver", more);
    return text;
}

// Range(1000, 3) is {1000, 1001, 1002}; a count of 0 gives an empty list.
std::vector<int> Range(int first, int count) {
    std::vector<int> items;
    for (int n = first; n < first + count; ++n)
        items.push_back(n);
    return items;
}

class TabModelTest : public kortest::WindowModelTest {};

} // namespace

TEST_F(TabModelTest, BuildTabsFillsTheTableFromHeadersAndLists) {
    sim.Put("C:\\Disc\\tab1.png", "x");
    auto config =
        Config(ItemSection(1, "Drivers", "Driver", {"TitleImg=C:\\Disc\\tab1.png"}) +
               ItemSection(2, "Contact", "Contact", {"TitleImg=C:\\Disc\\missing.jpg"}) +
               ItemSection(3, "Tools", "Application", {"DefaultTab=1", "TitleImg=C:\\Disc\\tab3.bmp"}) +
               ItemSection(10, "Reader", "PDFReader") + Drivers(11, 2));
    // Created after Config but before BuildTabs and still found, so picture existence is checked
    // when the tabs are built.
    sim.Put("C:\\Disc\\tab3.bmp", "x");
    kortest::LogCapture log;
    TabModel tabs = BuildTabs(*config, {1, 2, 3}, {{11, 12}, {}, {10}}, nullptr);

    EXPECT_EQ(tabs.TabHeaderItems, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tabs.Captions, (std::vector<std::string>{"Drivers", "Contact", "Tools"}));
    // Contact is the second header, index 1; DefaultTab=1 on the third header makes index 2 the
    // default; the PDFReader item 10 is kept in PdfReaderItem.
    EXPECT_EQ(tabs.ContactTabIndex, 1);
    EXPECT_EQ(tabs.DefaultTabIndex, 2);
    EXPECT_EQ(tabs.PdfReaderItem, 10);
    EXPECT_EQ(tabs.TabsItems[0][0], 11);
    EXPECT_EQ(tabs.TabsItems[0][1], 12);
    // Entries past the end of a list are 0.
    EXPECT_EQ(tabs.TabsItems[0][2], 0);
    EXPECT_EQ(tabs.TabsItems[2][0], 10);
    EXPECT_EQ(tabs.ItemCount(1), 0);
    // A missing picture is skipped with one log line; title pictures that are neither JPEG nor PNG load as
    // bitmaps.
    ASSERT_EQ(tabs.TitleImages.size(), 2u);
    EXPECT_EQ(tabs.TitleImages["Drivers"], (PictureChoice{"C:\\Disc\\tab1.png", PictureKind::Png}));
    EXPECT_EQ(tabs.TitleImages["Tools"], (PictureChoice{"C:\\Disc\\tab3.bmp", PictureKind::Bitmap}));
    EXPECT_TRUE(log.Contains("TabsItems[0][1]=12"));
    EXPECT_TRUE(log.Contains("TabsItems[2][0]=10"));
    EXPECT_TRUE(log.Contains("missing.jpg does not exist"));
}

TEST_F(TabModelTest, DefaultsWithoutContactOrDefaultTab) {
    auto config = Config(ItemSection(1, "Drivers", "Driver") + Drivers(11, 1));
    TabModel tabs = BuildTabs(*config, {1}, {{11}}, nullptr);
    // -1 means no such tab or item; the default tab falls back to the first.
    EXPECT_EQ(tabs.ContactTabIndex, -1);
    EXPECT_EQ(tabs.DefaultTabIndex, 0);
    EXPECT_EQ(tabs.PdfReaderItem, -1);
    // A header without a title gets no picture even when it names one.
    sim.Put("C:\\Disc\\t.png", "x");
    auto untitled = Config(ItemSection(1, "", "Driver", {"TitleImg=C:\\Disc\\t.png"}));
    EXPECT_TRUE(BuildTabs(*untitled, {1}, {{}}, nullptr).TitleImages.empty());
}

// Twelve headers and 150 items in the first list, beyond both caps; item 1000 in the twelfth list
// goes with its dropped header.
TEST_F(TabModelTest, TablesHoldTenTabsOfAHundredItems) {
    std::string text;
    std::vector<int> headers;
    for (int h = 1; h <= 12; ++h) {
        text += ItemSection(h, "Tab" + std::to_string(h), "Driver");
        headers.push_back(h);
    }
    text += Drivers(1000, 150);
    auto config = Config(text);
    std::vector<std::vector<int>> lists(12);
    lists[0] = Range(1000, 150);
    lists[11] = {1000};
    kortest::LogCapture log;
    TabModel tabs = BuildTabs(*config, headers, lists, nullptr);
    // Headers 11 and 12 and entries 1100 to 1149 are cut, leaving ten captions and 100 entries
    // ending at 1099.
    EXPECT_EQ(tabs.TabCount(), 10);
    EXPECT_EQ(tabs.Captions.back(), "Tab10");
    EXPECT_EQ(tabs.ItemCount(0), 100);
    EXPECT_EQ(tabs.TabsItems[0][99], 1099);
    // One line for the dropped headers and one for the dropped entries.
    size_t dropped = 0;
    for (const std::string& line : log.Lines())
        if (line.find("dropped") != std::string::npos) ++dropped;
    EXPECT_EQ(dropped, 2u);
}

TEST_F(TabModelTest, DescriptionsNamingTheConfigurationFolderAreStoredExpanded) {
    // Gives $(IniFileDir) its folder; it is cleared at the end so later tests see no path.
    SetGlobalConfigPath("D:\\Disc\\Setup.ini");
    auto config = Config(ItemSection(1, "Docs", "Document") +
                         ItemSection(11, "Manual", "Document", {"Description=$(IniFileDir)\\.\\Doc\\a.htm"}) +
                         ItemSection(12, "Other", "Document", {"Description=Plain \\. text"}));
    BuildTabs(*config, {1}, {{11, 12}}, nullptr);
    EXPECT_EQ(config->ReadString("Item_11", "Description", ""), "D:\\Disc\\Doc\\a.htm");
    EXPECT_EQ(config->ReadString("Item_12", "Description", ""), "Plain \\. text");
    SetGlobalConfigPath("");
}

TEST_F(TabModelTest, PruneInstallAllEntries) {
    // Items 21 and 22 are install-all entries of silent levels 1 and 2 in the middle of tab 0;
    // item 30 is the only silent item (level 1) of the tables.
    const struct {
        const char* name;
        std::vector<std::string> silentItem;
        bool installable;
        bool keeps21;
    } cases[] = {
        {"installable level-1 item keeps the level-1 entry", {"Silent=1", "SilentCmd=s.exe"}, true, true},
        {"an item that cannot be installed", {"Silent=1", "SilentCmd=s.exe"}, false, false},
        {"no silent command", {"Silent=1", "SilentCmd="}, true, false},
        {"silent item of another level", {"Silent=3", "SilentCmd=s.exe"}, true, false},
        {"Silent defaults to 0 for ordinary items", {"SilentCmd=s.exe"}, true, false},
    };
    for (const auto& c : cases) {
        auto config = Config(ItemSection(1, "Drivers", "Driver") + Drivers(11, 2) +
                             ItemSection(21, "All 1", "InstallAll") +
                             ItemSection(22, "All 2", "InstallAll", {"Silent=2"}) +
                             ItemSection(30, "Silent", "Driver", c.silentItem));
        const bool installable = c.installable;
        // The predicate accepts every item except 30, which gets the case's answer.
        TabModel tabs = BuildTabs(*config, {1}, {{11, 21, 22, 12, 30}},
                                  [&](int item) { return item != 30 || installable; });
        // Taken from the install-all entries: item 30's Silent=3 in the fourth case does not raise
        // it.
        EXPECT_EQ(tabs.HighestSilentLevel, 2) << c.name;
        EXPECT_EQ(tabs.TabsItems[0][1], c.keeps21 ? 21 : 0) << c.name;
        // Nothing installs silently at level 2, so that entry goes in every case; the gap stays.
        EXPECT_EQ(tabs.TabsItems[0][2], 0) << c.name;
        // Pruned entries are zeroed in place, not compacted, so item 12 keeps position 3.
        EXPECT_EQ(tabs.TabsItems[0][3], 12) << c.name;
    }
}

TEST_F(TabModelTest, GapLeftByPruningHidesTheEntriesBehindIt) {
    auto config = Config(ItemSection(1, "Drivers", "Driver") + ItemSection(2, "All", "Driver") +
                         Drivers(11, 2) + ItemSection(21, "Install all", "InstallAll"));
    // Entry 21 has no silent items to install, so tab 0 becomes {11, 0, 12} and tab 1 becomes {0,
    // 11}.
    TabModel tabs = BuildTabs(*config, {1, 2}, {{11, 21, 12}, {21, 11}}, nullptr);
    auto slots = FillItemButtons(*config, tabs, 0);
    EXPECT_EQ(slots[0].item, 11);
    EXPECT_EQ(slots[1].item, 0);
    EXPECT_EQ(slots[2].item, 0);
    // The selection prompt appears because slot 0 holds an item.
    EXPECT_EQ(DefaultDescription(*config, tabs, 0), "Please select items on the right side.");
    // Removed at the first position: the tab shows nothing and says so, though it holds item 11.
    EXPECT_EQ(FillItemButtons(*config, tabs, 1)[0].item, 0);
    // ItemCount still reports the entry behind the gap.
    EXPECT_EQ(tabs.ItemCount(1), 1);
    EXPECT_EQ(DefaultDescription(*config, tabs, 1), "Detect no proper item.");
}

TEST_F(TabModelTest, TwentyFiveItemsPageWithTheScrollBar) {
    auto config = Config(ItemSection(1, "Drivers", "Driver") + Drivers(100, 25));
    TabModel tabs = BuildTabs(*config, {1}, {Range(100, 25)}, nullptr);
    auto slots = FillItemButtons(*config, tabs, 0);
    // Each tag is item * 256 plus the 1-based slot: item 100 in slot 1 gives 25601.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(slots[i].item, 100 + i);
        EXPECT_EQ(slots[i].tag, (100 + i) * 256 + i + 1);
        EXPECT_EQ(slots[i].caption, "D" + std::to_string(100 + i));
    }
    // The second field is the item count minus the ten slots: 25 gives 15 here, and 11 and 100
    // give 1 and 90 below.
    EXPECT_EQ(UpdateScrollBar(tabs, 0), (ScrollState{true, 15, 40, 0}));
    ScrollTab(tabs, 0, 15);
    EXPECT_EQ(UpdateScrollBar(tabs, 0).position, 15);
    slots = FillItemButtons(*config, tabs, 0);
    EXPECT_EQ(slots[0].item, 115);
    EXPECT_EQ(slots[9].item, 124);
    EXPECT_EQ(slots[9].tag, 124 * 256 + 10);
    // Scrolled past the middle, the last slots stay empty.
    ScrollTab(tabs, 0, 20);
    // Position 20 starts slot 0 at item 120, so item 124 lands in slot 4 and slots 5 onward hold 0
    // and are hidden.
    slots = FillItemButtons(*config, tabs, 0);
    EXPECT_EQ(slots[4].item, 124);
    EXPECT_EQ(slots[5].item, 0);
    EXPECT_FALSE(slots[5].visible);
}

TEST_F(TabModelTest, ScrollBarShowsOnlyAboveTenItems) {
    const struct {
        int count;
        ScrollState expected;
    } cases[] = {
        {0, {}}, {1, {}}, {10, {}}, {11, {true, 1, 90, 0}}, {100, {true, 90, 10, 0}},
    };
    for (const auto& c : cases) {
        auto config = Config(ItemSection(1, "T", "Driver") + Drivers(200, c.count));
        TabModel tabs = BuildTabs(*config, {1}, {Range(200, c.count)}, nullptr);
        EXPECT_EQ(UpdateScrollBar(tabs, 0), c.expected) << c.count;
    }
}

TEST_F(TabModelTest, InvisibleItemKeepsItsSlot) {
    auto config = Config(ItemSection(1, "T", "Driver") + ItemSection(11, "Hidden", "Driver", {"Visible=0"}) +
                         Drivers(12, 1));
    TabModel tabs = BuildTabs(*config, {1}, {{11, 12}}, nullptr);
    auto slots = FillItemButtons(*config, tabs, 0);
    // The item with Visible=0 still holds slot 1, hidden, so item 12 goes to slot 2 instead of
    // moving up.
    EXPECT_EQ(slots[0].item, 11);
    EXPECT_FALSE(slots[0].visible);
    EXPECT_EQ(slots[1].item, 12);
    EXPECT_EQ(slots[1].slot, 2);
    EXPECT_TRUE(slots[1].visible);
}

TEST_F(TabModelTest, SlotPositionWidthAndFont) {
    const std::string layout = "[Layout]\r\nItemXY1=300,100\r\nItemXY2=300,130\r\nItemFontName=Tahoma\r\n"
                               "ItemFontSize=9\r\nColorNormal=1,2,3\r\n";
    const std::string items = ItemSection(1, "T", "Driver") + Drivers(11, 1) +
                              ItemSection(12, "Own", "Driver",
                                          {"ItemXY=250,140", "ItemFontName=Verdana", "ItemFontStyle=Italic",
                                           "ItemFontSize=x", "ColorNormal=9,9,9"}) +
                              Drivers(13, 1);
    // With the scroll bar placed the width runs up to 10 pixels before it.
    auto config = Config(layout + "ScrollBarXY=600,90\r\n" + items);
    TabModel tabs = BuildTabs(*config, {1}, {{11, 12, 13}}, nullptr);
    auto slots = FillItemButtons(*config, tabs, 0);
    EXPECT_TRUE(slots[0].move);
    EXPECT_EQ(slots[0].pos, (IniPoint{300, 100}));
    // Width runs from x to 10 before the bar at 600: 600 - 10 - 300 = 290, and 600 - 10 - 250 =
    // 340 for item 12.
    EXPECT_EQ(slots[0].width, 290);
    // ColorNormal 1,2,3 packs the first value into the lowest byte, 0x030201; the style is bold
    // when no ItemFontStyle is given.
    EXPECT_EQ(slots[0].font, (FontSpec{"Tahoma", kFontBold, 9, 0x030201}));
    // The item's own keys win over the slot's; a bad size falls back to the built-in 10.
    EXPECT_EQ(slots[1].pos, (IniPoint{250, 140}));
    EXPECT_EQ(slots[1].width, 340);
    EXPECT_EQ(slots[1].font, (FontSpec{"Verdana", kFontItalic, 10, 0x090909}));
    // Slot 3 has no point: the button stays where it is with its width.
    EXPECT_FALSE(slots[2].move);
    EXPECT_EQ(slots[2].width, -1);

    auto noBar = Config(layout + items);
    tabs = BuildTabs(*noBar, {1}, {{11, 12, 13}}, nullptr);
    // Without ScrollBarXY no width is computed, but the button still moves to ItemXY1.
    EXPECT_EQ(FillItemButtons(*noBar, tabs, 0)[0].width, -1);
    EXPECT_TRUE(FillItemButtons(*noBar, tabs, 0)[0].move);
}

TEST_F(TabModelTest, OutOfRangeTabsAreEmpty) {
    auto config = Config(ItemSection(1, "T", "Driver") + Drivers(11, 1));
    TabModel tabs = BuildTabs(*config, {1}, {{11}}, nullptr);
    // -1 lies below the tabs, 10 is one past the ten-tab cap, 99 is far beyond.
    for (int tab : {-1, 10, 99}) {
        EXPECT_EQ(FillItemButtons(*config, tabs, tab)[0].item, 0);
        EXPECT_FALSE(UpdateScrollBar(tabs, tab).visible);
        EXPECT_EQ(DefaultDescription(*config, tabs, tab), "Detect no proper item.");
    }
}

TEST_F(TabModelTest, HugeSilentLevelsArePrunedWithoutCountingUpToThem) {
    // Counting levels up to INT_MAX never ends (and overflows); only the entries' own levels count.
    const struct {
        const char* name;
        std::string entryLevel, memberLevel;
        bool keeps;
    } cases[] = {
        {"INT_MAX with a member", "2147483647", "2147483647", true},
        {"INT_MAX without a member", "2147483647", "5", false},
        {"ten million without a member", "10000000", "1", false},
        {"negative levels are never pruned", "-2147483648", "3", true},
    };
    for (const auto& c : cases) {
        auto config =
            Config(ItemSection(1, "Drivers", "Driver") + ItemSection(11, "D11", "Driver") +
                   ItemSection(21, "All", "InstallAll", {"Silent=" + c.entryLevel}) +
                   ItemSection(30, "Silent", "Driver", {"Silent=" + c.memberLevel, "SilentCmd=s.exe"}));
        // With no predicate, item 30 counts as installable, so only the levels decide.
        TabModel tabs = BuildTabs(*config, {1}, {{11, 21, 30}}, nullptr);
        EXPECT_EQ(tabs.TabsItems[0][1], c.keeps ? 21 : 0) << c.name;
        // The silent item itself is never pruned.
        EXPECT_EQ(tabs.TabsItems[0][2], 30) << c.name;
    }
}
