/*
 * Drives LayoutRichText with a fixed-width measurer so that every position is an exact number. The
 * cases cover wrapping, mixed fonts on a shared baseline, tabs, list indents, link hit boxes, the
 * overall width and height, and the cost of very long texts. Lay parses and lays out in one step,
 * and Placed renders the fragments as text@x,y for one comparison per case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Setup/Model/RichTextLayout.h"

using namespace kor;

namespace {

// Every code point is 10 pixels wide (12 in bold); a line of the base font is 10 high with the
// baseline at 8; a sized font is as high as its size with the baseline at four fifths.
class FixedMeasure : public IRichTextMeasure {
public:
    RichFontMetrics Metrics(const RichStyle& style) override {
        if (style.size) return {style.size, style.size * 4 / 5};
        return {10, 8};
    }
    int Width(const RichStyle& style, std::string_view text) override {
        ++calls;
        int n = 0;
        // Skips UTF-8 continuation bytes (10xxxxxx), so a multi-byte bullet counts as one 10-pixel
        // code point.
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        return n * ((style.style & kFontBold) ? 12 : 10);
    }
    long calls = 0;
};

// "text@x,y" for each fragment, joined by "|".
std::string Placed(const RichLayout& layout) {
    std::string out;
    for (const RichFragment& f : layout.fragments) {
        if (!out.empty()) out += "|";
        out += f.text + "@" + std::to_string(f.x) + "," + std::to_string(f.y);
    }
    return out;
}

RichLayout Lay(const char* markup, int width) {
    FixedMeasure measure;
    return LayoutRichText(ParseRichText(markup), width, measure);
}

} // namespace

// A trailing space does not count toward fitting: "aaa bbb" is 70 wide and fits in 75, so "ccc"
// wraps to y 10, and width 0 means no wrapping. A word with no break point splits every 3
// characters at width 35. Bold "cd" is 24 wide, so " ef" starts at 30+24=54. A 20-high font makes
// a 20-high line with its baseline at 16, so base-font text sits at y 16-8=8.
TEST(RichTextLayout, WrapsAndPlaces) {
    const struct {
        const char* markup;
        int width;
        const char* placed;
        int height;
    } cases[] = {
        {"aaa bbb ccc", 75, "aaa bbb @0,0|ccc@0,10", 20},
        {"aaa bbb ccc", 0, "aaa bbb ccc@0,0", 10},
        {"aaa bbb", 35, "aaa @0,0|bbb@0,10", 20},
        {"abcdefghij", 35, "abc@0,0|def@0,10|ghi@0,20|j@0,30", 40},
        {"ab <b>cd</b> ef", 1000, "ab @0,0|cd@30,0| ef@54,0", 10},
        {"a<br><br>b", 100, "a@0,0|b@0,20", 30},
        {"a<font size=20>B</font>c", 100, "a@0,8|B@10,0|c@20,8", 20},
        {"ab\tc", 1000, "ab@0,0|c@80,0", 10},
        {"<ul><li>x y</ul>z", 1000, "\xE2\x80\xA2@3,0|x y@23,0|z@0,10", 20},
        {"<ul><li>aaa bbb</ul>", 60, "\xE2\x80\xA2@3,0|aaa @23,0|bbb@15,10", 20},
        {"", 100, "", 0},
    };
    // In the tab case "ab" ends at 20 and "c" starts at 80. In a list the bullet sits at 3 and the
    // item text at 23, but a wrapped line of the item starts at 15.
    for (const auto& c : cases) {
        const RichLayout layout = Lay(c.markup, c.width);
        EXPECT_EQ(Placed(layout), c.placed) << c.markup << " in " << c.width;
        EXPECT_EQ(layout.height, c.height) << c.markup << " in " << c.width;
    }
}

TEST(RichTextLayout, LinkRectangles) {
    const RichLayout layout = Lay("go <a href=x>here</a> and <a href=y>there too</a>", 120);
    // "go here and " fills the first line; the second link moves whole to the next.
    EXPECT_EQ(layout.linkBoxes, (std::vector<RichLinkBox>{{0, 30, 0, 70, 10}, {1, 0, 10, 90, 20}}));
    const struct {
        int x, y, link;
    } hits[] = {
        {30, 0, 0}, {69, 9, 0}, {70, 5, -1}, {29, 5, -1}, {35, 10, 1}, {85, 15, 1}, {95, 15, -1}, {5, 25, -1},
    };
    // Boxes hold the link index, left, top, right and bottom. A hit includes the left and top
    // edges and excludes the right and bottom edges, so 69,9 falls in link 0 and 70,5 in no link.
    for (const auto& h : hits)
        EXPECT_EQ(LinkAt(layout, h.x, h.y), h.link) << h.x << "," << h.y;
}

TEST(RichTextLayout, LinkSplitAcrossLines) {
    // A link that wraps gets one box per line, each with index 0: "ab cd " fills the 60 pixels and
    // "ef" starts the next line at 0.
    const RichLayout layout = Lay("ab <a href=x>cd ef</a>", 60);
    EXPECT_EQ(layout.linkBoxes, (std::vector<RichLinkBox>{{0, 30, 0, 60, 10}, {0, 0, 10, 20, 20}}));
}

// "aaaa" (40) is wider than "bb" (20), and an empty text has width 0.
TEST(RichTextLayout, WidthIsTheWidestLine) {
    EXPECT_EQ(Lay("aaaa<br>bb", 1000).width, 40);
    EXPECT_EQ(Lay("", 1000).width, 0);
}

// Lays out 100 KiB of words with tags, and one 100 KiB word with no break point, each at width 403
// within 2 seconds. The single word must still be split, since the width stays at most 403 while
// the height passes 1000.
TEST(RichTextLayout, LongTextsStayCheap) {
    std::string words, word(100 * 1024, 'x');
    while (words.size() < 100 * 1024)
        words += "word <b>bold</b> <a href=x>link</a> ";
    for (const std::string* text : {&words, &word}) {
        FixedMeasure measure;
        const auto start = std::chrono::steady_clock::now();
        const RichLayout layout = LayoutRichText(ParseRichText(*text), 403, measure);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_LT(ms, 2000);
        EXPECT_GT(layout.height, 1000);
        EXPECT_LE(layout.width, 403);
    }
}
