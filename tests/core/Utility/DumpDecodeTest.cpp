// The hex dump, UTF-8 decoding and file versions.
#include <gtest/gtest.h>

#include <vector>

#include "Module/Utility/FileVersion.h"
#include "Module/Utility/Global.h"
#include "Platform/Sim/SimParts.h"
#include "TestSupport.h"

namespace {

// Runs the five-argument HexDump, which takes the bytes per line and whether to add a column
// header, into a fresh vector so each test compares the whole output.
std::vector<std::string> Dump(const std::vector<uint8_t>& bytes, size_t perLine, bool header) {
    std::vector<std::string> lines;
    kor::HexDump(bytes.data(), bytes.size(), perLine, header, lines);
    return lines;
}

// Byte i holds i modulo 256, so Range(257) ends with a byte of value 0x00 at offset 0x100, and
// each line's hex text is easy to predict.
std::vector<uint8_t> Range(size_t count) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<uint8_t>(i);
    return v;
}

// Each data line is the bytes as " XX", three spaces for each missing column, a tab, then one
// character per byte padded with spaces; the header numbers the columns the same way. Without a
// header there is no offset column at all, so the line starts with the first " XX".
TEST(HexDump, ShortLineWithAndWithoutHeader) {
    std::vector<uint8_t> bytes = {0x41, 0x42, 0x01};
    EXPECT_EQ(Dump(bytes, 4, true), (std::vector<std::string>{"  00 01 02 03\t0123", "0 41 42 01   \tAB. "}));
    EXPECT_EQ(Dump(bytes, 4, false), (std::vector<std::string>{" 41 42 01   \tAB. "}));
}

TEST(HexDump, SecondLineAndOffsetWidth) {
    // 18 bytes: last offset 0x11 needs two digits.
    auto lines = Dump(Range(18), 16, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\t0123456789ABCDEF");
    // Bytes 0x00 to 0x0F are all below 0x20, so the character column is sixteen dots.
    EXPECT_EQ(lines[1], "00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\t................");
    // The last line holds only 0x10 and 0x11: fourteen empty columns give 14 * 3 spaces before the
    // tab and 14 spaces after "..".
    EXPECT_EQ(lines[2], "10 10 11" + std::string(14 * 3, ' ') + "\t.." + std::string(14, ' '));
}

// Sixteen bytes at sixteen per line fill one data line exactly, so the dump is the header plus
// that line.
TEST(HexDump, FullLineMakesNoEmptyLine) {
    auto lines = Dump(Range(16), 16, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 4), "  00"); // width of 0xF is one digit
    EXPECT_EQ(lines[1].substr(0, 5), "0 00 ");
}

TEST(HexDump, OffsetWidthGrowsWithLength) {
    // 257 bytes make sixteen full lines plus one holding the single byte at offset 0x100; that
    // offset has three hex digits, so every offset is padded to three, as "000" shows.
    auto lines = Dump(Range(257), 16, true);
    ASSERT_EQ(lines.size(), 1u + 17u);
    EXPECT_EQ(lines[1].substr(0, 7), "000 00 ");
    EXPECT_EQ(lines.back(), "100 00" + std::string(15 * 3, ' ') + "\t." + std::string(15, ' '));
}

TEST(HexDump, PrintableCharacters) {
    // Only 0x20 to 0x7E count as printable: 0x1F, 0x7F, 0x80 and 0xFF print as '.', and 0x20
    // prints as a space.
    std::vector<uint8_t> bytes = {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF};
    EXPECT_EQ(Dump(bytes, 6, false), (std::vector<std::string>{" 1F 20 7E 7F 80 FF\t. ~..."}));
}

TEST(HexDump, AppendsAndHandlesDegenerateInput) {
    std::vector<std::string> lines = {"kept"};
    uint8_t one = 0x30;
    // The four-argument form takes no per-line count; the fifteen padded columns show it uses
    // sixteen. The new line is added after "kept" rather than replacing what the vector held.
    kor::HexDump(&one, 1, false, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", " 30" + std::string(15 * 3, ' ') + "\t0" +
                                                           std::string(15, ' ')}));

    std::vector<std::string> none;
    // A zero length adds nothing, not even the header.
    kor::HexDump(&one, 0, true, none);
    EXPECT_TRUE(none.empty());
    kortest::LogCapture log;
    // Zero bytes per line also adds nothing, and the refusal is logged under the HexDump name.
    kor::HexDump(&one, 1, 0, true, none);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(log.Contains("HexDump"));
}

// failPosition is only compared when ok is false.
struct Utf8Case {
    std::string bytes;
    size_t length; // npos: all bytes
    bool ok;
    std::u16string text;
    size_t failPosition;
};

TEST(Utf8ToWide, Table) {
    const size_t all = std::string::npos;
    // Worked values from the table: a code point above 0xFFFF, such as 0x1F600, is split into the
    // pair D83D DE00; a failure reports the offset where the bad sequence starts ("ab" then F4
    // gives 2) and leaves the text empty; a sequence cut short keeps the bits gathered so far, so
    // E2 82 gives (0x2 << 6) | 0x02 = 0x82.
    const Utf8Case cases[] = {
        {"", all, true, u"", 0},
        {"Abc", all, true, u"Abc", 0},
        {"\xC3\xA9", all, true, u"\u00E9", 0},
        {"\xE2\x82\xAC", all, true, u"\u20AC", 0},
        {"\xF0\x9F\x98\x80", all, true, u"\xD83D\xDE00", 0}, // surrogate pair
        {"\xF4\x8F\xBF\xBF", all, true, u"\xDBFF\xDFFF", 0}, // 0x10FFFF is the last
        {"A\x80", all, false, u"", 1},                       // continuation byte in lead position
        {"ab\xF4\x90\x80\x80", all, false, u"", 2},          // 0x110000
        {"x\xF8\x88\x80\x80\x80", all, false, u"", 1},       // five-byte form above the range
        {std::string("ab\0cd", 5), all, true, u"ab", 0},     // a zero byte ends the text
        {"abc", 2, true, u"ab", 0},                          // the length ends it too
        {"\xC3"
         "A",
         all, true,
         u"\x0003"
         "A",
         0},                                   // sequence cut short by a non-continuation
        {"\xE2\x82", all, true, u"\x0082", 0}, // sequence cut short by the end
        {"\xE2\x82\xAC", 2, true, u"\x0082", 0},
        {"\xC0\x80", all, true, std::u16string(1, u'\0'), 0}, // overlong forms are taken as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // npos is swapped for the full string size, so the zero in "ab\0cd" lies inside the given
        // length and only the decoder stops at it.
        size_t length = c.length == all ? c.bytes.size() : c.length;
        auto r = kor::Utf8ToWide(reinterpret_cast<const uint8_t*>(c.bytes.data()), length);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.text, c.text);
        if (!c.ok) {
            EXPECT_EQ(r.failPosition, c.failPosition);
        }
    }
}

TEST(Utf8ToWide, FailureIsLogged) {
    kortest::LogCapture log;
    // The one-argument overload is given a plain string here; the lone continuation byte 0xBF
    // makes it fail and log under the Utf8ToWide name.
    EXPECT_FALSE(kor::Utf8ToWide("ok\xBF").ok);
    EXPECT_TRUE(log.Contains("Utf8ToWide"));
}

TEST(FileVersion, TextFromHalves) {
    const struct {
        uint16_t major, minor, build, revision;
        const char* text;
    } cases[] = {
        {1, 2, 0, 0, "1.2"},
        {1, 2, 3, 0, "1.2.3"},
        {1, 2, 0, 4, "1.2.0.4"},
        {1, 2, 3, 4, "1.2.3.4"},
        {10, 0, 19041, 1, "10.0.19041.1"},
        {0, 0, 0, 0, "0.0"},
    };
    kortest::ScopedSimMachine sim;
    auto* shell = kor::SimShellOf(sim.Get());
    ASSERT_NE(shell, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kor::FileVersion v;
        // ms packs major into the high 16 bits and minor into the low 16; ls does the same for
        // build and revision.
        v.ms = uint32_t{c.major} << 16 | c.minor;
        v.ls = uint32_t{c.build} << 16 | c.revision;
        // The simulated shell part attaches this version to the path before both getters read it.
        shell->SetFileVersion("C:\\Drv\\x.dll", v);
        EXPECT_EQ(kor::GetFileVersionText("C:\\Drv\\x.dll"), c.text);
        uint32_t ms = 0, ls = 0;
        // The raw getter returns both halves exactly as they were set.
        ASSERT_TRUE(kor::GetFileVersionRaw("C:\\Drv\\x.dll", ms, ls));
        EXPECT_EQ(ms, v.ms);
        EXPECT_EQ(ls, v.ls);
    }
}

TEST(FileVersion, NoVersionResource) {
    kortest::ScopedSimMachine sim;
    uint32_t ms = 7, ls = 7;
    // Without a version resource the text is empty and the raw getter reports false; ms and ls are
    // preset to 7, but their values after the failure are not checked.
    EXPECT_EQ(kor::GetFileVersionText("C:\\none.dll"), "");
    EXPECT_FALSE(kor::GetFileVersionRaw("C:\\none.dll", ms, ls));
}

} // namespace
