/*
 * Checks that reading a layout checks each value and reports problems through the log. Colours
 * keep what the reader made of them, and sizes, extents and points out of range fall back to their
 * defaults. Malformed numbers get a line naming the text and the value used instead.
 * ResetLayoutReports clears the record of what has already been reported; each problem is logged
 * once until the next reset. The fixture resets before and after every test so that one test's
 * reports cannot hide another's.
 */
#include <gtest/gtest.h>

#include "Setup/Model/DescriptionModel.h"
#include "Setup/Model/ItemLook.h"
#include "Setup/Model/LayoutChecks.h"
#include "Setup/Model/LayoutModel.h"
#include "Setup/Model/TabModel.h"
#include "WindowFixture.h"

using namespace kor;

namespace {

class LayoutChecksTest : public kortest::WindowModelTest {
protected:
    void SetUp() override { ResetLayoutReports(); }
    void TearDown() override { ResetLayoutReports(); }
    // A [Layout] section of the lines, read as at a new layout load.
    std::unique_ptr<TmiFile> FreshLayout(const std::string& lines) {
        // Resetting makes each case report its problem even when an earlier case already reported
        // the same key.
        ResetLayoutReports();
        return Config("[Layout]\r\n" + lines + "\r\n");
    }
};

// Counts the captured log lines that contain the fragment.
size_t CountLines(const kortest::LogCapture& log, const std::string& fragment) {
    size_t n = 0;
    for (const std::string& line : log.Lines())
        if (line.find(fragment) != std::string::npos) ++n;
    return n;
}

// Puts red in the low byte, green in the second and blue in the third, so Rgb(12,34,56) is
// 0x38220C.
constexpr ColorRef Rgb(int r, int g, int b) {
    return static_cast<ColorRef>(r | g << 8 | b << 16);
}

} // namespace

// Colours keep the reader's value (low 8 bits, 0 for text) and report what is no plain colour;
// font sizes out of range fall back to the default.
TEST_F(LayoutChecksTest, FontColoursAndSizes) {
    const struct {
        const char* line; // "Key=" alone: present and empty; "": both keys absent
        ColorRef colour;
        int size;
        const char* reported; // the key reported, or null
    } cases[] = {
        {"TabFontColor=300,-1,x", Rgb(44, 255, 0), 10, "TabFontColor"},
        {"TabFontColor=12 , 34 , 56", Rgb(12, 34, 56), 10, nullptr},
        {"TabFontColor=255,255,255", Rgb(255, 255, 255), 10, nullptr},
        {"TabFontColor=0,0,256", Rgb(0, 0, 0), 10, "TabFontColor"},
        {"TabFontColor=1,2", Rgb(1, 0, 2), 10, "TabFontColor"},
        {"TabFontColor=1,2,3,4", Rgb(1, 2, 0), 10, "TabFontColor"},
        {"TabFontColor=", Rgb(0, 0, 0), 10, "TabFontColor"},
        {"", Rgb(0, 0, 0), 10, nullptr},
        {"TabFontSize=0", 0, 10, "TabFontSize"},
        {"TabFontSize=5000", 0, 10, "TabFontSize"},
        {"TabFontSize=-12", 0, 10, "TabFontSize"},
        {"TabFontSize=201", 0, 10, "TabFontSize"},
        {"TabFontSize=1", 0, 1, nullptr},
        {"TabFontSize=200", 0, 200, nullptr},
    };
    for (const auto& c : cases) {
        auto config = FreshLayout(c.line);
        // The capture starts after FreshLayout, so only the lines from this read are counted.
        kortest::LogCapture log;
        const FontSpec font = ReadLayoutFont(*config, "Tab");
        EXPECT_EQ(font.color, c.colour) << c.line;
        EXPECT_EQ(font.size, c.size) << c.line;
        EXPECT_EQ(log.Lines().size(), c.reported ? 1u : 0u) << c.line;
        if (c.reported) {
            EXPECT_EQ(CountLines(log, c.reported), 1u) << c.line;
        }
    }
}

TEST_F(LayoutChecksTest, PointsOutsideTheWindowAreNotPlaced) {
    const struct {
        const char* text;
        bool placed;
        IniPoint pos;
        bool reported;
    } cases[] = {
        {"24,42", true, {24, 42}, false}, {"631,452", true, {631, 452}, false},
        {"-5,10", false, {0, 0}, true},   {"10,-1", false, {0, 0}, true},
        {"632,10", false, {0, 0}, true},  {"10,9999", false, {0, 0}, true},
        {"0,0", false, {0, 0}, false},
    };
    for (const auto& c : cases) {
        auto config = FreshLayout(std::string("TabNameXY=") + c.text);
        kortest::LogCapture log;
        const LabelLayout label = ReadLabelLayout(*config, "TabName");
        EXPECT_EQ(label.placed, c.placed) << c.text;
        EXPECT_EQ(label.pos, c.pos) << c.text;
        EXPECT_EQ(CountLines(log, "TabNameXY"), c.reported ? 1u : 0u) << c.text;
    }
}

TEST_F(LayoutChecksTest, ItemOverridesAreCheckedLikeTheLayout) {
    // Item 5's size of 5000 falls back to 10, not to the layout's value, which is invalid too and
    // also gives 10. "red" gives colour 0, and the bad ItemXY leaves slot 0 unmoved. Each report
    // names its section and key.
    auto config = Config(
        "[Layout]\r\nItemFontSize=0\r\nItemXY1=314,112\r\n" +
        kortest::ItemSection(5, "Bad", "Driver", {"ItemFontSize=5000", "ColorNormal=red", "ItemXY=-40,700"}) +
        kortest::ItemSection(6, "Plain", "Driver"));
    kortest::LogCapture log;
    EXPECT_EQ(ItemFont(*config, 5).size, 10);
    EXPECT_EQ(ItemFont(*config, 6).size, 10);
    EXPECT_EQ(GetItemNormalColor(*config, 5), 0u);
    TabModel tabs;
    tabs.TabsItems[0][0] = 5;
    tabs.TabsItems[0][1] = 6;
    const auto slots = FillItemButtons(*config, tabs, 0);
    EXPECT_FALSE(slots[0].move);
    EXPECT_EQ(slots[1].pos, (IniPoint{0, 0}));
    EXPECT_EQ(CountLines(log, "[Item_5] ItemFontSize=5000"), 1u);
    EXPECT_EQ(CountLines(log, "[Layout] ItemFontSize=0"), 1u);
    EXPECT_EQ(CountLines(log, "[Item_5] ColorNormal"), 1u);
    EXPECT_EQ(CountLines(log, "[Item_5] ItemXY"), 1u);
}

TEST_F(LayoutChecksTest, ExtentsOutOfRangeFallBackToTheDefault) {
    // Width 0 becomes 17, height 100000 becomes 255 and -1,-1 becomes 0,0, each with one line of
    // its own.
    auto config = Config("[Layout]\r\nScrollBarWidth=0\r\nScrollBarHeight=100000\r\nScrollBarXY=-1,-1\r\n");
    kortest::LogCapture log;
    const ScrollBarLayout bar = ReadScrollBarLayout(*config);
    EXPECT_EQ(bar.width, 17);
    EXPECT_EQ(bar.height, 255);
    EXPECT_EQ(bar.pos, (IniPoint{0, 0}));
    EXPECT_EQ(log.Lines().size(), 3u);
}

// A number the reader cannot take gets its line too, naming the text and what is used instead.
TEST_F(LayoutChecksTest, MalformedNumbersAreReported) {
    const struct {
        const char* line;
        const char* reported; // fragment of the one line, or null for none
        int fontSize;
        int barWidth;
        IniPoint tabName;
    } cases[] = {
        {"TabFontSize=12pt", "[Layout] TabFontSize=\"12pt\" is not a number; 10 used", 10, 17, {}},
        {"TabFontSize=ten", "TabFontSize=\"ten\"", 10, 17, {}},
        {"TabFontSize= 12 ", nullptr, 12, 17, {}},
        {"TabFontSize=$0C", nullptr, 12, 17, {}},
        {"ScrollBarWidth=1.5", "[Layout] ScrollBarWidth=\"1.5\" is not a number; 17 used", 10, 17, {}},
        {"ScrollBarWidth=", nullptr, 10, 17, {}},
        {"TabNameXY=24;42", "[Layout] TabNameXY=\"24;42\" is not two numbers x,y; read as 0,0", 10, 17, {}},
        {"TabNameXY=24,4x", "TabNameXY=\"24,4x\" is not two numbers x,y; read as 24,0", 10, 17, {24, 0}},
        {"TabNameXY=42", "TabNameXY=\"42\"", 10, 17, {0, 42}},
        {"TabNameXY=1,2,3", "TabNameXY=\"1,2,3\"", 10, 17, {1, 0}},
        {"TabNameXY= 24 , 42 ", nullptr, 10, 17, {24, 42}},
    };
    for (const auto& c : cases) {
        auto config = FreshLayout(c.line);
        kortest::LogCapture log;
        EXPECT_EQ(ReadLayoutFont(*config, "Tab").size, c.fontSize) << c.line;
        EXPECT_EQ(ReadScrollBarLayout(*config).width, c.barWidth) << c.line;
        EXPECT_EQ(ReadLabelLayout(*config, "TabName").pos, c.tabName) << c.line;
        EXPECT_EQ(log.Lines().size(), c.reported ? 1u : 0u) << c.line;
        if (c.reported) {
            EXPECT_EQ(CountLines(log, c.reported), 1u) << c.line;
        }
    }
}

TEST_F(LayoutChecksTest, EachProblemIsReportedOncePerLayoutLoad) {
    auto config = Config("[Layout]\r\nTabFontSize=5000\r\nTabFontColor=300,-1,x\r\n");
    kortest::LogCapture log;
    for (int i = 0; i < 3; ++i)
        ReadLayoutFont(*config, "Tab");
    // Three reads of two bad keys log only two lines. After the reset, the next read logs both
    // again.
    EXPECT_EQ(log.Lines().size(), 2u);
    ResetLayoutReports();
    ReadLayoutFont(*config, "Tab");
    EXPECT_EQ(log.Lines().size(), 4u);
}

TEST_F(LayoutChecksTest, LongDescriptionsAreCutAtACharacterStart) {
    kortest::LogCapture log;
    const std::string shortText(100, 'a');
    // Text within the limit comes back unchanged, with no log line.
    EXPECT_EQ(LimitDescription(shortText, 3), shortText);
    EXPECT_TRUE(log.Lines().empty());

    std::string text = "a";
    while (text.size() < 100 * 1024)
        text += "\xC3\xA9"; // two bytes each, so the limit falls inside one
    // The text is one "a" followed by two-byte characters, so the limit falls inside a character.
    // The cut steps back one byte to a character start and keeps the prefix unchanged.
    const std::string cut = LimitDescription(text, 7);
    EXPECT_EQ(cut.size(), kMaxDescriptionBytes - 1);
    EXPECT_EQ(cut, text.substr(0, cut.size()));
    EXPECT_EQ(CountLines(log, "[Item_7] Description has"), 1u);

    auto config =
        Config(kortest::ItemSection(4, "Long", "Document", {"Description=" + std::string(100 * 1024, 'x')}));
    // Plain ASCII text in a Document item is cut at exactly the limit.
    EXPECT_EQ(DescribeItem(*config, 4, {}, "").text.size(), kMaxDescriptionBytes);
}
