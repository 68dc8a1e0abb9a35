/*
 * Tests the layout and answer rules for two message windows, a skinned box and an HTML box. For
 * each style they fix which buttons show and where, how many button holders the skinned box draws,
 * what code each button answers, and how message text splits into lines. Buttons renders each
 * placement as a compact string, so one EXPECT compares a whole row of buttons.
 */
#include <gtest/gtest.h>

#include <string>

#include "Setup/Model/MessageWindows.h"

using namespace kor;

namespace {

// "caption#id@x,y" joined by "|".
std::string Buttons(const std::vector<MsgButtonPlace>& places) {
    std::string out;
    for (const MsgButtonPlace& p : places) {
        if (!out.empty()) out += "|";
        out += p.caption + "#" + std::to_string(p.id) + "@" + std::to_string(p.x) + "," + std::to_string(p.y);
        // Every button of either window is 25 high, so the helper checks that once for all cases.
        EXPECT_EQ(p.height, 25);
    }
    return out;
}

} // namespace

// Styles 1 to 3 add Cancel at x 172 before Yes and No, while styles 0 and 48 show no button at
// all. Holders stay at three positions whenever the style shows Cancel or no button, and drop to
// two when only Yes and No show.
TEST(MessageWindows, SkinnedBoxButtonsByStyle) {
    const struct {
        unsigned style;
        const char* buttons;
        std::vector<int> holders;
    } cases[] = {
        {52, "Yes (&Y)#6@264,145|No (&N)#7@356,145", {264, 356}}, // warning icon + Yes/No
        {4, "Yes (&Y)#6@264,145|No (&N)#7@356,145", {264, 356}},
        {36, "Yes (&Y)#6@264,145|No (&N)#7@356,145", {264, 356}},
        {1, "Cancel (&C)#2@172,145|Yes (&Y)#6@264,145|No (&N)#7@356,145", {172, 264, 356}},
        {2, "Cancel (&C)#2@172,145|Yes (&Y)#6@264,145|No (&N)#7@356,145", {172, 264, 356}},
        {3, "Cancel (&C)#2@172,145|Yes (&Y)#6@264,145|No (&N)#7@356,145", {172, 264, 356}},
        {5, "Yes (&Y)#6@264,145|No (&N)#7@356,145", {264, 356}},
        {0, "", {172, 264, 356}},  // OK is never shown
        {48, "", {172, 264, 356}}, // warning icon, OK
    };
    for (const auto& c : cases) {
        const auto places = SkinnedBoxButtons(c.style);
        EXPECT_EQ(Buttons(places), c.buttons) << c.style;
        for (const auto& p : places)
            EXPECT_EQ(p.width, 86);
        EXPECT_EQ(SkinnedBoxHolders(c.style), c.holders) << c.style;
    }
}

// Only style 4 (Yes/No) and style 0 (OK) give buttons, with the last one at x 408. Every other
// listed style, including a negative one, gives none.
TEST(MessageWindows, HtmlBoxButtonsByStyle) {
    const struct {
        int style;
        const char* buttons;
    } cases[] = {
        {4, "Yes (&Y)#6@327,179|No (&N)#7@408,179"},
        {0, "OK (&O)#1@408,179"},
        {1, ""},
        {3, ""},
        {52, ""},
        {36, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        const auto places = HtmlBoxButtons(c.style);
        EXPECT_EQ(Buttons(places), c.buttons) << c.style;
        for (const auto& p : places)
            EXPECT_EQ(p.width, 75);
    }
}

// The two windows answer with opposite codes: the skinned box gives 0 for Ok and Yes, 1 for No and
// 2 for Cancel, while the HTML box gives 1 for Ok and Yes and 0 for No and Cancel. Each window's
// no-answer constant equals its own No code.
TEST(MessageWindows, AnswerCodesAreOppositeForYesAndNo) {
    const struct {
        MsgButton button;
        int skinned, html;
    } cases[] = {
        {MsgButton::Ok, 0, 1},
        {MsgButton::Yes, 0, 1},
        {MsgButton::No, 1, 0},
        {MsgButton::Cancel, 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkinnedBoxAnswer(c.button), c.skinned);
        EXPECT_EQ(HtmlBoxAnswer(c.button), c.html);
    }
    EXPECT_EQ(kSkinnedBoxNoAnswer, 1);
    EXPECT_EQ(kHtmlBoxNoAnswer, 0);
}

// CRLF, LF and CR each end a line, and one trailing break adds no empty line, so "\n" gives one
// empty line and "" gives none. A <br> tag is not a break here.
TEST(MessageWindows, SplitsMessageLines) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        {"one\n", {"one"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"\n", {""}},
        {"a<br>b", {"a<br>b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitMessageLines(c.text), c.lines) << c.text;
}
