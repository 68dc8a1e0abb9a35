/*
 * Checks how the selection window's layout and row geometry come out of Setup.ini.
 * ReadSelectLayout fills a SelectLayout from [SelectLayout], and a named model section can
 * override single keys. The tab and description helpers turn item keys and installed-version
 * records into the text shown beside the tree. RowGrid and HorizontalMax turn row metrics, indent
 * level and scroll offsets into pixel positions and scroll ranges.
 */
#include "Setup/Model/SelectLayout.h"
#include "SelectFixture.h"

namespace kortest {
namespace {

// Without any layout keys, every field keeps its built-in value; this test pins those values one
// by one.
TEST_F(SelectTest, LayoutDefaults) {
    auto config = Ini("[Config]\r\nItemQuantity=5\r\n");
    const kor::SelectLayout l = kor::ReadSelectLayout(*config, "");
    EXPECT_FALSE(l.form.given);
    EXPECT_EQ(l.formWidth, 630);
    EXPECT_EQ(l.formHeight, 450);
    EXPECT_EQ(l.backgroundWidth, 625);
    EXPECT_EQ(l.backgroundHeight, 423);
    EXPECT_EQ(l.itemsWidth, 305);
    EXPECT_EQ(l.itemsHeight, 255);
    EXPECT_EQ(l.scrollBarWidth, 17);
    EXPECT_EQ(l.itemsDist, 5);
    EXPECT_FALSE(l.itemsBorder);
    EXPECT_EQ(l.treeFont, (kor::FontSpec{"Arial", kor::kFontBold, 10, 0}));
    EXPECT_EQ(l.inactiveColor, 0x7F7F7Fu);
    EXPECT_EQ(l.okPos, (kor::IniPoint{328, 375}));
    EXPECT_EQ(l.cancelPos, (kor::IniPoint{409, 375}));
    EXPECT_EQ(l.okText, "OK");
    EXPECT_EQ(l.cancelText, "Cancel");
    EXPECT_EQ(l.descriptionPos, (kor::IniPoint{336, 85}));
    EXPECT_EQ(l.descriptionWidth, 280);
    EXPECT_EQ(l.descriptionHeight, 260);
    EXPECT_EQ(l.descriptionFont, (kor::FontSpec{"Arial", 0, 10, 0}));
    EXPECT_EQ(l.descriptionTranslucent, 80);
    EXPECT_EQ(l.typeLabelFont, (kor::FontSpec{"Times New Roman", kor::kFontBold, 30, 0xFFFFFF}));
    EXPECT_EQ(l.requiredLabelFont.size, 12);
    EXPECT_EQ(l.noteLabelFont, (kor::FontSpec{"Arial", kor::kFontBold, 10, 0xFFFFFF}));
    EXPECT_EQ(l.noteCaption, "Select the drivers and utilities you want to install");
    EXPECT_TRUE(l.quick[0].visible);
    EXPECT_TRUE(l.quick[1].visible);
    EXPECT_EQ(l.quickFont, (kor::FontSpec{"Arial", kor::kFontBold, 10, 0}));
    EXPECT_EQ(l.scrollerColor, 0xFFFFFFu);
    EXPECT_EQ(l.scrollColours[0], 0u);         // arrow border, cold
    EXPECT_EQ(l.scrollColours[3], 0x800000u);  // arrow fill, cold: 0,0,128
    EXPECT_EQ(l.scrollColours[17], 0xE35400u); // thumb fill, hot: 0,84,227
    EXPECT_EQ(l.localHint, "Local");
    EXPECT_EQ(l.internetHint, "Internet");
}

TEST_F(SelectTest, LayoutKeysAndTheModelsBackground) {
    auto config =
        Ini("[SelectLayout]\r\nSelectFormXY=10,20\r\nBackgroundImage=Skin\\a.bmp\r\n"
            "ItemsDisplayRegionXY=7,8\r\nItemsRegionBorderStyle=1\r\nTreeViewFontSize=12\r\n"
            "EZBTN1_Visible=0\r\nEZBTN0_Title=All\r\nIconMaskR=255\r\nIconMaskB=255\r\n"
            "StyleScrollerG=0\r\n[B650]\r\nBackgroundImage=Skin\\b.bmp\r\n[X570]\r\nBackgroundImage=\r\n");
    // The model name picks an override section: [B650] supplies the background, while every other
    // key comes from [SelectLayout].
    kor::SelectLayout l = kor::ReadSelectLayout(*config, "B650");
    EXPECT_TRUE(l.form.given);
    EXPECT_EQ(l.form.pos, (kor::IniPoint{10, 20}));
    EXPECT_EQ(l.background, "Skin\\b.bmp");
    EXPECT_EQ(l.itemsPos, (kor::IniPoint{7, 8}));
    EXPECT_TRUE(l.itemsBorder);
    EXPECT_EQ(l.treeFont.size, 12);
    EXPECT_FALSE(l.quick[1].visible);
    EXPECT_EQ(l.quick[0].title, "All");
    EXPECT_EQ(l.iconMask, 0xFF00FFu);
    // StyleScrollerG=0 clears only the green byte of the white default 0xFFFFFF, giving 0xFF00FF,
    // so a channel key replaces one byte rather than the whole colour.
    EXPECT_EQ(l.scrollerColor, 0xFF00FFu);
    l = kor::ReadSelectLayout(*config, "X570"); // empty: the section's own value does not win
    EXPECT_EQ(l.background, "Skin\\a.bmp");
}

TEST(SelectMetrics, RowSizes) {
    EXPECT_EQ(kor::RowFontPoints(10), 12);
    const kor::RowMetrics m = kor::RowMetricsFor(18);
    EXPECT_EQ(m.labelHeight, 20);
    EXPECT_EQ(m.imageSize, 16);
}

// ItemQuantity=6 limits the scan to items 0 to 5, so Item_6 is not a tab despite Tab=0; the titles
// of the Tab=0 items become the tab names, in item order.
TEST_F(SelectTest, TabNamesAndDescriptions) {
    auto config =
        Ini("[Config]\r\nItemQuantity=6\r\n[Layout]\r\nInstlVerDesc=Offer: \r\n" + Item(0, {"Tab=0"}) +
            Item(1, {"Tab=0"}) + Item(2, {"Tab=2", "Required=1", "Description=D2"}) +
            Item(3, {"Tab=1", "Description=D3"}) + Item(4, {"Tab=0"}) + Item(6, {"Tab=0"}) +
            Item(5, {"Tab=9", "Required=2"}));
    const std::vector<std::string> tabs = kor::SelectTabNames(*config);
    EXPECT_EQ(tabs, (std::vector<std::string>{"Item 0", "Item 1", "Item 4"}));
    kor::TTabsItemsData core(2);
    kor::_SetupItem record;
    record.m_nItem = 3;
    record.m_szInstalledVersion = "1.0";
    record.m_szServerVersion = "2.0";
    core[1].push_back(record);
    // Tab numbers count from 1 into the tab list, so Tab=2 names the second tab; only Required=1
    // reads as Required.
    EXPECT_EQ(kor::DescribeSelectItem(*config, 2, tabs, core),
              (kor::SelectDescription{"Item 1", "Required", "D2"}));
    // Item 3 has a record in core with both versions, so its text starts with the installed
    // version and then the InstlVerDesc label with the server version, joined by <br>; the label's
    // trailing space is gone.
    EXPECT_EQ(kor::DescribeSelectItem(*config, 3, tabs, core),
              (kor::SelectDescription{"Item 0", "Optional", "Current\tVer. : 1.0<br>Offer:2.0<br>D3"}));
    // Tab=9 lies past the three tabs, which gives an empty name; Required=2 reads as Optional.
    EXPECT_EQ(kor::DescribeSelectItem(*config, 5, tabs, core), (kor::SelectDescription{"", "Optional", ""}));
}

} // namespace
} // namespace kortest

namespace kortest {
namespace {

// Rows are label 20 plus gap 5 = 25 pixels apart, and images sit 2 below the row top; columns step
// by 21, and each level indents 17, less scrollX. Shown row 2 at level 2 with firstRow 1 and
// scrollX 30 gives top (2-1)*25 = 25, expandX 2*17-30 = 4 and localX 25.
TEST(SelectMetrics, RowPlacesAndRanges) {
    kor::RowGrid grid;
    grid.metrics = kor::RowMetricsFor(18); // label 20, images 16
    grid.itemsDist = 5;
    grid.expandColumn = true;
    grid.internetShown = true;
    struct Case {
        int shown, level, firstRow, scrollX;
        kor::RowPlaces places;
    } cases[] = {
        {0, 0, 0, 0, {0, 2, 0, 21, 42, 63}},
        {2, 1, 0, 0, {50, 52, 17, 38, 59, 80}},
        {2, 2, 1, 30, {25, 27, 4, 25, 46, 67}},
    };
    for (const Case& c : cases) {
        const kor::RowPlaces p = grid.Place(c.shown, c.level, c.firstRow, c.scrollX);
        EXPECT_EQ(std::vector<int>({p.top, p.imageTop, p.expandX, p.localX, p.internetX, p.titleX}),
                  std::vector<int>({c.places.top, c.places.imageTop, c.places.expandX, c.places.localX,
                                    c.places.internetX, c.places.titleX}))
            << c.shown << " " << c.level;
    }
    // Without the expand and internet columns, the local column starts at 0 and the title follows
    // it at 21.
    grid.expandColumn = false;
    grid.internetShown = false;
    const kor::RowPlaces flat = grid.Place(0, 0, 0, 0);
    EXPECT_EQ(flat.localX, 0);
    EXPECT_EQ(flat.titleX, 21);
    // 255 pixels hold 10 rows of 25 (the last gap may stick out).
    EXPECT_EQ(grid.VerticalMax(12, 255), 2);
    EXPECT_EQ(grid.VerticalMax(10, 255), 0);
    // The range is zero while the content fits the view; past that it does not grow one per pixel,
    // as 61 extra pixels give 3.
    EXPECT_EQ(kor::HorizontalMax(305, 305), 0);
    EXPECT_EQ(kor::HorizontalMax(306, 305), 1);
    EXPECT_EQ(kor::HorizontalMax(366, 305), 3);
}

} // namespace
} // namespace kortest
