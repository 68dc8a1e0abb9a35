/*
 * Checks the layout model, which turns [Layout] and related sections into positions, fonts,
 * colours, picture choices and texts for the main window. Picture choices look for their files on
 * the simulated disc filled through sim.Put, and caption tests set machine names first. TearDown
 * clears those names again. The last test stores and deletes the window title through the
 * simulated registry and makes one write fail.
 */
#include <gtest/gtest.h>

#include "Config/TextExpansion.h"
#include "Platform/Sim/SimRegistry.h"
#include "Setup/Model/LayoutModel.h"
#include "WindowFixture.h"

using namespace kor;

namespace {

constexpr ColorRef kWhite = 0xFFFFFF;

class LayoutModelTest : public kortest::WindowModelTest {
protected:
    // Clears the machine names set by CaptionSource so that later tests see none.
    void TearDown() override { SetMachineNames({}); }
};

} // namespace

TEST_F(LayoutModelTest, LabelsDefaultUnplacedWithTheirFonts) {
    auto config = Config("");
    const struct {
        const char* prefix;
        FontSpec font;
    } cases[] = {
        {"TabName", {"Times New Roman", kFontBold, 30, kWhite}},
        {"Description", {"Arial", 0, 10, kWhite}},
        {"OSName", {"Times New Roman", kFontItalic, 11, kWhite}},
        {"Status", {"Arial", 0, 10, kWhite}},
        {"ContactAddress", {"Arial", 0, 10, kWhite}},
        {"ContactEmail", {"Arial", 0, 10, kWhite}},
        {"ContactWeb", {"Arial", 0, 10, kWhite}},
    };
    for (const auto& c : cases) {
        LabelLayout label = ReadLabelLayout(*config, c.prefix);
        EXPECT_FALSE(label.placed) << c.prefix;
        EXPECT_EQ(label.font, c.font) << c.prefix;
    }
    // The Tab font read through ReadLayoutFont defaults to bold Arial 10 in black, unlike the
    // white label defaults above.
    EXPECT_EQ(ReadLayoutFont(*config, "Tab"), (FontSpec{"Arial", kFontBold, 10, 0}));
}

TEST_F(LayoutModelTest, PlacedLabelTakesItsKeys) {
    // The style words combine into flags, and "0,0,255" puts blue in the third byte, giving
    // 16711680. StatusXY=0,0 counts as not placed.
    auto config =
        Config("[Layout]\r\nOSNameXY=400,20\r\nOSNameFontName=Verdana\r\nOSNameFontStyle=Bold Underline\r\n"
               "OSNameFontSize=12\r\nOSNameFontColor=0,0,255\r\nStatusXY=0,0\r\nTabNameXY=5\r\n");
    LabelLayout os = ReadLabelLayout(*config, "OSName");
    EXPECT_TRUE(os.placed);
    EXPECT_EQ(os.pos, (IniPoint{400, 20}));
    EXPECT_EQ(os.font, (FontSpec{"Verdana", kFontBold | kFontUnderline, 12, 16711680}));
    EXPECT_FALSE(ReadLabelLayout(*config, "Status").placed);
    // One number is the y of a point, which places the label.
    EXPECT_TRUE(ReadLabelLayout(*config, "TabName").placed);
}

TEST_F(LayoutModelTest, ScrollBarPlaceSizeAndEighteenColours) {
    // The 18 keys run arrow, button, scroller; within each, border then fill; within those, cold,
    // down, hot. Index 11 is therefore ButtonFillColorHot.
    const struct {
        const char* key;
        ColorRef colour;
    } expected[kScrollBarColourCount] = {
        {"ScrollBarArrowBorderColorCold", 0x000000},    {"ScrollBarArrowBorderColorDown", kWhite},
        {"ScrollBarArrowBorderColorHot", kWhite},       {"ScrollBarArrowFillColorCold", 0x800000},
        {"ScrollBarArrowFillColorDown", kWhite},        {"ScrollBarArrowFillColorHot", kWhite},
        {"ScrollBarButtonBorderColorCold", 0x99A8AC},   {"ScrollBarButtonBorderColorDown", kWhite},
        {"ScrollBarButtonBorderColorHot", 0x99A8AC},    {"ScrollBarButtonFillColorCold", 0xD8E9EC},
        {"ScrollBarButtonFillColorDown", 0x800000},     {"ScrollBarButtonFillColorHot", 0xE35400},
        {"ScrollBarScrollerBorderColorCold", 0x99A8AC}, {"ScrollBarScrollerBorderColorDown", kWhite},
        {"ScrollBarScrollerBorderColorHot", 0x99A8AC},  {"ScrollBarScrollerFillColorCold", 0xD8E9EC},
        {"ScrollBarScrollerFillColorDown", 0x800000},   {"ScrollBarScrollerFillColorHot", 0xE35400},
    };
    auto defaults = Config("");
    ScrollBarLayout bar = ReadScrollBarLayout(*defaults);
    EXPECT_EQ(bar.pos, (IniPoint{0, 0}));
    EXPECT_EQ(bar.width, 17);
    EXPECT_EQ(bar.height, 255);
    for (int i = 0; i < kScrollBarColourCount; ++i) {
        EXPECT_EQ(ScrollBarColourKey(i), expected[i].key);
        EXPECT_EQ(bar.colours[i], expected[i].colour) << expected[i].key;
    }
    auto config = Config("[Layout]\r\nScrollBarXY=600,90\r\nScrollBarWidth=12\r\nScrollBarHeight=300\r\n"
                         "ScrollBarButtonFillColorHot=1,2,3\r\n");
    bar = ReadScrollBarLayout(*config);
    EXPECT_EQ(bar.pos, (IniPoint{600, 90}));
    EXPECT_EQ(bar.width, 12);
    EXPECT_EQ(bar.height, 300);
    // 1,2,3 packs to 0x030201, and the neighbouring index 10 keeps its default.
    EXPECT_EQ(bar.colours[11], 0x030201u);
    EXPECT_EQ(bar.colours[10], 0x800000u);
}

TEST_F(LayoutModelTest, PrivateFontsUpToTheFirstGap) {
    // Reading stops at the empty Font3, so Font4 is never reached. Without Font1 the list is
    // empty.
    auto config = Config("[Resource]\r\nFont1=a.ttf\r\nFont2=b.ttf\r\nFont3=\r\nFont4=d.ttf\r\n");
    EXPECT_EQ(ReadPrivateFonts(*config), (std::vector<std::string>{"a.ttf", "b.ttf"}));
    EXPECT_TRUE(ReadPrivateFonts(*Config("[Resource]\r\nFont2=b.ttf\r\n")).empty());
}

TEST_F(LayoutModelTest, LayoutBackgroundChoice) {
    // The files are placed on the simulated disc so that the existence checks find them; none.jpg
    // is absent on purpose.
    sim.Put("C:\\Disc\\bg.jpg", "x");
    sim.Put("C:\\Disc\\k7.PNG", "x");
    sim.Put("C:\\Disc\\bg.bmp", "x");
    const struct {
        const char* name;
        std::string text;
        PictureChoice expected;
    } cases[] = {
        {"default keeps the built-in picture", "", {}},
        {"built-in named, model section ignored",
         "[Layout]\r\nBackgroundImage=Korvel\r\n[K7]\r\nBackgroundImage=C:\\Disc\\k7.PNG\r\n",
         {}},
        {"layout picture",
         "[Layout]\r\nBackgroundImage=C:\\Disc\\bg.jpg\r\n",
         {"C:\\Disc\\bg.jpg", PictureKind::Jpeg}},
        {"model section wins",
         "[Layout]\r\nBackgroundImage=C:\\Disc\\bg.jpg\r\n[K7]\r\nBackgroundImage=C:\\Disc\\k7.PNG\r\n",
         {"C:\\Disc\\k7.PNG", PictureKind::Png}},
        {"empty model value does not",
         "[Layout]\r\nBackgroundImage=C:\\Disc\\bg.bmp\r\n[K7]\r\nBackgroundImage=\r\n",
         {"C:\\Disc\\bg.bmp", PictureKind::General}},
        {"missing file", "[Layout]\r\nBackgroundImage=C:\\Disc\\none.jpg\r\n", {}},
    };
    // The model section is named by the second argument, here "K7". An empty value there does not
    // override the layout. The upper-case ".PNG" still gives Png, while .bmp gives General.
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLayoutBackground(*Config(c.text), "K7"), c.expected) << c.name;
}

TEST_F(LayoutModelTest, TabBackgroundChoice) {
    sim.Put("C:\\Disc\\tab.png", "x");
    sim.Put("C:\\Disc\\bg.jpg", "x");
    sim.Put("C:\\Disc\\k7.jpg", "x");
    // Item 1 has a header picture; item 2 has none, so its tab falls back to the model section or
    // the layout.
    const std::string header = "[Item_1]\r\nBKImg=C:\\Disc\\tab.png\r\n[Item_2]\r\nTitle=Plain\r\n";
    const struct {
        const char* name;
        std::string text;
        int header;
        PictureChoice expected;
    } cases[] = {
        {"header picture", header, 1, {"C:\\Disc\\tab.png", PictureKind::Png}},
        // With the layout at its default the picture of the previous tab stays.
        {"no header picture, default layout", header, 2, {}},
        {"layout picture",
         header + "[Layout]\r\nBackgroundImage=C:\\Disc\\bg.jpg\r\n",
         2,
         {"C:\\Disc\\bg.jpg", PictureKind::Jpeg}},
        // Unlike the layout's choice, the model section counts even with the layout at "Korvel".
        {"model section",
         header + "[K7]\r\nBackgroundImage=C:\\Disc\\k7.jpg\r\n",
         2,
         {"C:\\Disc\\k7.jpg", PictureKind::Jpeg}},
        {"model section says Korvel",
         header + "[Layout]\r\nBackgroundImage=C:\\Disc\\bg.jpg\r\n[K7]\r\nBackgroundImage=Korvel\r\n",
         2,
         {"C:\\Disc\\bg.jpg", PictureKind::Jpeg}},
        {"missing header picture", "[Item_3]\r\nBKImg=C:\\Disc\\gone.png\r\n", 3, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseTabBackground(*Config(c.text), c.header, "K7"), c.expected) << c.name;
}

// .jpg and .png give Jpeg and Png in any case, whatever the flag. Other names give General when
// the flag is set and Bitmap when it is not. The extension is taken from the last path part only,
// so "x.png\\pic" has none.
TEST_F(LayoutModelTest, PictureKindByExtension) {
    const struct {
        const char* file;
        bool general;
        PictureKind kind;
    } cases[] = {
        {"a.jpg", true, PictureKind::Jpeg},
        {"A.JPG", false, PictureKind::Jpeg},
        {"a.Png", true, PictureKind::Png},
        {"a.jpeg", true, PictureKind::General},
        {"a.ico", true, PictureKind::General},
        {"a.bmp", false, PictureKind::Bitmap},
        {"C:\\x.png\\pic", true, PictureKind::General},
        {"noext", false, PictureKind::Bitmap},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureKindOf(c.file, c.general), c.kind) << c.file;
}

// " MCE" is added when the MCE flag is set and DisplayMCE is not 0, which is the default. " SPn"
// is added only with DisplaySP=1 and a service pack above 0, and comes after MCE.
TEST_F(LayoutModelTest, OsTextEndings) {
    const struct {
        std::string config;
        bool mce;
        int sp;
        const char* expected;
    } cases[] = {
        {"", false, 0, "Windows 7"},
        {"", true, 0, "Windows 7 MCE"},
        {"[Config]\r\nDisplayMCE=0\r\n", true, 0, "Windows 7"},
        {"", false, 1, "Windows 7"},
        {"[Config]\r\nDisplaySP=1\r\n", false, 1, "Windows 7 SP1"},
        {"[Config]\r\nDisplaySP=1\r\n", true, 2, "Windows 7 MCE SP2"},
        {"[Config]\r\nDisplaySP=1\r\n", false, 0, "Windows 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildOsText(*Config(c.config), {"WNT_6.1A", "Windows 7", c.mce, c.sp}), c.expected)
            << c.expected;
}

TEST_F(LayoutModelTest, OsLabelKeepsTwentyPixelsFromTheRightEdge) {
    const struct {
        int x, width, window, expected;
    } cases[] = {
        {400, 100, 638, 400},                     // ends at 500
        {400, 218, 638, 400},                     // ends exactly 20 before the edge
        {400, 219, 638, 399},                     // one pixel too far
        {500, 200, 638, 418}, {0, 700, 638, -82}, // wider than the window: its end still keeps the margin
    };
    // The result is the smaller of x and window - 20 - width: 638 - 20 - 219 is 399, which is less
    // than 400.
    for (const auto& c : cases)
        EXPECT_EQ(OsLabelLeft(c.x, c.width, c.window), c.expected) << c.x << "+" << c.width;
}

TEST_F(LayoutModelTest, CaptionSource) {
    // The model name set here is what replaces $(Model_Name) in SetupTitle.
    SetMachineNames({"", "K7-Z690", "Windows 10"});
    const std::string table =
        "[StringTable]\r\nSetupTitle=$(Model_Name) Support\r\nNoItemTitle=Other board\r\n";
    const struct {
        const char* models;
        const char* expected;
    } cases[] = {
        {"", "K7-Z690 Support"},
        {"K5, k7-z690.", "K7-Z690 Support"},
        {"k5,K7-Z690.", "K7-Z690 Support"},
        {"K5,K6", "Other board"},
    };
    for (const auto& c : cases) {
        auto config = Config(table + "[KORInfo]\r\nModel=" + c.models + "\r\n");
        EXPECT_EQ(MainFormCaption(*config, "K7-Z690."), c.expected) << c.models;
    }
    // With no [StringTable], a board not in the list gets an empty caption.
    EXPECT_EQ(MainFormCaption(*Config("[KORInfo]\r\nModel=K5\r\n"), "K7"), "");
}

TEST_F(LayoutModelTest, MainFormTitleInTheRegistry) {
    IRegistry& reg = sim.Get().Registry();
    // The title is stored under the current-user hive and can be read back, and after the delete
    // the read fails.
    ASSERT_TRUE(StoreMainFormTitle(reg, "K7 Support"));
    std::string value;
    ASSERT_TRUE(RegReadString(reg, Hive::CurrentUser, "Software\\Korvel\\Setup", "MainFormTitle", value));
    EXPECT_EQ(value, "K7 Support");
    EXPECT_TRUE(DeleteMainFormTitle(reg));
    EXPECT_FALSE(RegReadString(reg, Hive::CurrentUser, "Software\\Korvel\\Setup", "MainFormTitle", value));

    // The next registry write fails, so the store returns false and logs a line naming
    // MainFormTitle.
    SimRegistryOf(sim.Get())->Faults().FailNext(SimOp::RegistryWrite);
    kortest::LogCapture log;
    EXPECT_FALSE(StoreMainFormTitle(reg, "K7 Support"));
    EXPECT_TRUE(log.Contains("MainFormTitle"));
}
