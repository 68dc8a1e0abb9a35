/*
 * Table tests for the comma-and-whitespace list format. Each Split case pairs text with the items
 * it yields, and each Join case also splits its output to check that the two functions agree.
 */
#include <gtest/gtest.h>

#include "Module/Utility/CommaText.h"

namespace {

using Items = std::vector<std::string>;

// Commas and whitespace both separate items, and control characters such as \x01 and CR LF act as
// whitespace. A comma at the very end adds an empty item, but "a, " does not. Quotes group text, a
// doubled quote stands for one, an unclosed quote runs to the end, and text right after a closing
// quote starts a new item.
TEST(CommaText, Split) {
    struct Case {
        const char* text;
        Items items;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a b\tc", {"a", "b", "c"}},
        {"  a , b  ", {"a", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}}, // the comma is not the last character
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {",", {"", ""}},
        {"KR2M,\"KR7 PRO\"", {"KR2M", "KR7 PRO"}},
        {"KR2M,KR7 PRO", {"KR2M", "KR7", "PRO"}},
        {"\"a,b\",c", {"a,b", "c"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"\"", {""}},
        {"\"\",\"\"", {"", ""}},
        {"\"ab\"cd", {"ab", "cd"}},
        {"\"open ended", {"open ended"}},
        {"\"x\",", {"x", ""}},
        {"a\x01"
         "b\r\nc",
         {"a", "b", "c"}},
        {"a\"b", {"a\"b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kor::SplitCommaText(c.text), c.items) << "[" << c.text << "]";
}

// Items holding space, tab, comma or a quote are quoted, with inner quotes doubled. An empty item
// is left bare unless it is the only one, because empty text splits to no items at all.
TEST(CommaText, JoinReadsBack) {
    struct Case {
        Items items;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c"}, "\"a b\",c"},
        {{"q\"", "x,y"}, "\"q\"\"\",\"x,y\""},
        {{"a", ""}, "a,"},
        {{"", "a"}, ",a"},
        {{"", ""}, ","},
        {{"a", "", "b"}, "a,,b"},
        {{"tab\there"}, "\"tab\there\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kor::JoinCommaText(c.items), c.text);
        EXPECT_EQ(kor::SplitCommaText(kor::JoinCommaText(c.items)), c.items) << c.text;
    }
}

} // namespace
