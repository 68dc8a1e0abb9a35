// Substring helpers, number parsing and the "0x" formatters.
#include <gtest/gtest.h>

#include "Module/Utility/Global.h"

namespace {

struct SplitCase {
    const char* text;
    const char* separator;
    const char* after;
    const char* before;
};

// Default "<none>" shows where the separator was not found.
TEST(TextAfterBefore, Table) {
    // The search takes the first exact occurrence. Only if there is none does it look again in the
    // upper-cased text, so only an upper-case separator can match that way, and the result is cut
    // from the original text at that position, keeping its case.
    const SplitCase cases[] = {
        {"KEY=VALUE", "=", "VALUE", "KEY"},
        {"a=b=c", "=", "b=c", "a"}, // first occurrence
        {"no separator", "=", "<none>", "<none>"},
        {"=lead", "=", "lead", ""},
        {"trail=", "=", "", "trail"},
        {"path\\setup.ini", ".INI", "", "path\\setup"}, // upper-case fallback keeps the original text
        {"path\\setup.Ini.bak", ".INI", ".bak", "path\\setup"},
        {"SETUP.INI", ".ini", "<none>", "<none>"}, // a lower-case separator has no fallback
        {"ay AY-tail", "AY", "-tail", "ay "},      // an exact hit beats an earlier folded one
        {"text", "", "<none>", "<none>"},          // an empty separator never occurs
        {"", "=", "<none>", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.separator);
        EXPECT_EQ(kor::TextAfter(c.text, c.separator, "<none>"), c.after);
        EXPECT_EQ(kor::TextBefore(c.text, c.separator, "<none>"), c.before);
    }
    // With no fallback given, a miss yields an empty string.
    EXPECT_EQ(kor::TextAfter("abc", "x"), "");
    EXPECT_EQ(kor::TextBefore("abc", "x"), "");
}

TEST(TextBetween, Table) {
    // TextBetween returns what lies after the first open text and before the next close text; in
    // "<a>body</a>" that is "body". A missing open or close gives an empty string.
    const struct {
        const char* text;
        const char* open;
        const char* close;
        const char* expected;
    } cases[] = {
        {"<a>body</a>", ">", "<", "body"},
        {"name[value]rest[x]", "[", "]", "value"},
        {"no open]", "[", "]", ""},
        {"[no close", "[", "]", ""},
        {"x(Value)", "(", ")", "Value"},
        {"model=abc;", "MODEL=", ";", "abc"}, // the open text found through the upper-case fallback
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kor::TextBetween(c.text, c.open, c.close), c.expected);
    }
}

struct ReplaceCase {
    const char* text;
    const char* oldText;
    const char* newText;
    const char* first;
    const char* all;
};

TEST(Replace, FirstAndAll) {
    // Unlike TextAfter, replacement is case-sensitive with no upper-case fallback. Scanning
    // resumes after the inserted text, so a new text that contains the old one still ends: "aa"
    // with "a" to "aa" gives four a's, and "aaa" with "aa" to "b" leaves the final "a" alone.
    const ReplaceCase cases[] = {
        {"a.b.c", ".", "\\", "a\\b.c", "a\\b\\c"},
        {"Hello hello", "hello", "X", "Hello X", "Hello X"}, // case-sensitive
        {"absent", "x", "y", "absent", "absent"},
        {"text", "", "y", "text", "text"}, // empty old text changes nothing
        {"aa", "a", "aa", "aaa", "aaaa"},  // new contains old: still ends
        {"aaa", "aa", "b", "ba", "ba"},
        {"aab", "ab", "b", "ab", "ab"}, // an occurrence formed by a replacement is not replaced again
        {"a--b--c", "--", "", "ab--c", "abc"},
        {"$(X)$(X)", "$(X)", "$(X)1", "$(X)1$(X)", "$(X)1$(X)1"},
        {"", "a", "b", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " | " + c.oldText + " -> " + c.newText);
        EXPECT_EQ(kor::ReplaceFirst(c.text, c.oldText, c.newText), c.first);
        EXPECT_EQ(kor::ReplaceAll(c.text, c.oldText, c.newText), c.all);
    }
}

TEST(RemoveFirst, Table) {
    // RemoveFirst does use the upper-case fallback, so ".INI" removes ".ini" from "name.ini.bak".
    EXPECT_EQ(kor::RemoveFirst("a,b,c", ","), "ab,c");
    EXPECT_EQ(kor::RemoveFirst("abc", ","), "abc");
    EXPECT_EQ(kor::RemoveFirst("name.ini.bak", ".INI"), "name.bak");
    EXPECT_EQ(kor::RemoveFirst("/DEBUG", "/DEBUG"), "");
    EXPECT_EQ(kor::RemoveFirst("", "x"), "");
}

struct NumberCase {
    const char* text;
    bool ok;
    int64_t value;
};

TEST(ParseNumber, Table) {
    // Accepted forms are 0x or 0X, a $ prefix, a trailing h or H, and 0b or 0B, each after an
    // optional sign; spaces are refused. Hexadecimal may fill all 64 bits and wraps into int64_t,
    // so sixteen F digits give -1, while decimal must fit the int64_t range. A bare "0b" gives 0,
    // but a bare "0x" or "$" fails.
    const NumberCase cases[] = {
        {"10", true, 10},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"1FH", true, 31},
        {"1fh", true, 31},
        {"0x1FH", true, 31}, // "H" dropped, prefix already there
        {"$1F", true, 31},
        {"0b101", true, 5},
        {"0B000101", true, 5}, // leading zeros skipped
        {"0b", true, 0},
        {"0b102", false, 0},
        {"12G", false, 0},
        {"", false, 0},
        {"H", false, 0},
        {"0x", false, 0},
        {"$", false, 0},
        {"-5", true, -5},
        {"+7", true, 7},
        {"-$10", true, -16},
        {"0xFFFFFFFFFFFFFFFF", true, -1},
        {"0x10000000000000000", false, 0},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"-9223372036854775808", true, INT64_MIN},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"0b1111111111111111111111111111111111111111111111111111111111111111", true, -1},
        {"0B1H", true, 0xB1}, // "H" turns it into hexadecimal before the binary test
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset to a sentinel; the value is only compared on success.
        int64_t value = 12345;
        bool ok = kor::ParseNumber(c.text, value);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(HexText, Widths) {
    // The fixed-width forms pad to 2, 4, 8 or 16 upper-case digits. HexTextMin uses as few digits
    // as needed but at least one, and HexTextDec64 adds the decimal value in parentheses.
    EXPECT_EQ(kor::HexText8(0x0A), "0x0A");
    EXPECT_EQ(kor::HexText8(0xFF), "0xFF");
    EXPECT_EQ(kor::HexText16(0x1F), "0x001F");
    EXPECT_EQ(kor::HexText32(1), "0x00000001");
    EXPECT_EQ(kor::HexText32(0xDEADBEEF), "0xDEADBEEF");
    EXPECT_EQ(kor::HexText64(0xE0000000ull), "0x00000000E0000000");
    EXPECT_EQ(kor::HexTextMin(0), "0x0");
    EXPECT_EQ(kor::HexTextMin(0xabc), "0xABC");
    EXPECT_EQ(kor::HexTextMin(UINT64_MAX), "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(kor::HexTextDec64(255), "0x00000000000000FF (255)");
    EXPECT_EQ(kor::HexTextDec64(UINT64_MAX), "0xFFFFFFFFFFFFFFFF (18446744073709551615)");
}

} // namespace
