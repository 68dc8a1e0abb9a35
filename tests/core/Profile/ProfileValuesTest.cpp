// The value forms every machine-profile reader shares.
#include <gtest/gtest.h>

#include "Profile/ProfileValues.h"

using namespace kor;

namespace {

// This case type is shared by the number, hex and version tests; value is checked only when ok is
// true.
struct NumberCase {
    const char* text;
    bool ok;
    uint64_t value;
};

// ParseProfileNumber accepts decimal, or hex only behind 0x or 0X, across the full 64 bits. It
// refuses signs, other hex spellings, blanks inside the number, and any value past UINT64_MAX.
TEST(ProfileNumber, DecimalOrPrefixedHex) {
    const NumberCase cases[] = {
        {"0", true, 0},
        {"378389", true, 378389},
        {"  42\t", true, 42}, // blanks around are the INI's, not the number's
        {"0x10", true, 16},
        {"0XfF", true, 255},
        {"0x0409", true, 0x0409},
        {"18446744073709551615", true, UINT64_MAX}, // 64 bits, not 32
        {"0xFFFFFFFFFFFFFFFF", true, UINT64_MAX},
        {"0x123456789", true, 0x123456789ull}, // more than 8 hex digits
        {"18446744073709551616", false, 0},    // overflow is an error, not a wrap
        {"0x10000000000000000", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"0x", false, 0},
        {"-5", false, 0},
        {"+5", false, 0},
        {"8086h", false, 0}, // no other hex spellings
        {"$FF", false, 0},
        {"0b101", false, 0},
        {"12 34", false, 0},
        {"12abc", false, 0},
        {"1A", false, 0}, // hex without its prefix is not a number
        {"zero", false, 0},
    };
    for (const auto& c : cases) {
        // The 7 shows whether a failed parse wrote to its output.
        uint64_t v = 7;
        EXPECT_EQ(ParseProfileNumber(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : 7) << '"' << c.text << '"'; // untouched on failure
    }
}

// ParseProfileHex reads hex digits with or without a single 0x prefix, up to 16 digits. The
// 17-digit case overflows, and a second prefix or an id with a name in front is refused.
TEST(ProfileHex, WithOrWithoutPrefix) {
    const NumberCase cases[] = {
        {"8086", true, 0x8086}, // what a hardware id shows
        {"0x8086", true, 0x8086},
        {"0X10de", true, 0x10DE},
        {"060000", true, 0x060000},
        {" A1 ", true, 0xA1},
        {"FFFFFFFFFFFFFFFF", true, UINT64_MAX},
        {"10000000000000000", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"0x0x10", false, 0},
        {"80 86", false, 0},
        {"VEN_8086", false, 0},
        {"G1", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t v = 7;
        EXPECT_EQ(ParseProfileHex(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : 7) << '"' << c.text << '"';
    }
}

// ParseProfileHexBytes reads pairs of hex digits, allowing blanks, tabs and commas only between
// whole pairs. Text that is empty or holds only separators succeeds with no bytes. "0x01" fails
// because x is not a hex digit.
TEST(ProfileHexBytes, SeparatorsOnlyBetweenPairs) {
    const struct {
        const char* text;
        bool ok;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"01 0a FF", true, {0x01, 0x0A, 0xFF}},
        {"010aFF", true, {0x01, 0x0A, 0xFF}},
        {"01,0a,ff", true, {0x01, 0x0A, 0xFF}}, // as registry exports write them
        {"01, 0a,\t ff", true, {0x01, 0x0A, 0xFF}},
        {" 01 ", true, {0x01}},
        {"", true, {}},
        {" , ", true, {}},
        {"0 1", false, {}},  // a separator inside a pair
        {"01 2", false, {}}, // half a byte at the end
        {"123", false, {}},
        {"0x01", false, {}},
        {"01-02", false, {}},
        {"zz", false, {}},
    };
    for (const auto& c : cases) {
        // The 0xEE sentinel shows that success replaces the vector rather than appending to it,
        // and failure leaves it as it was.
        std::vector<uint8_t> out = {0xEE};
        EXPECT_EQ(ParseProfileHexBytes(c.text, out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.ok ? c.bytes : std::vector<uint8_t>{0xEE}) << '"' << c.text << '"';
    }
}

// A version takes one to four decimal parts of at most 65535 each, and missing trailing parts
// count as 0. For example, 6.1.7601.17514 packs as 0x0006, 0x0001, 0x1DB1, 0x446A. Blanks are
// allowed only around the whole text, never inside it.
TEST(ProfileVersion, OneToFourParts) {
    const NumberCase cases[] = {
        {"5.10.1.5013", true, 0x0005000A00011395ull},
        {"1", true, 0x0001000000000000ull}, // missing parts are 0
        {"1.2.3", true, 0x0001000200030000ull},
        {"65535.65535.65535.65535", true, UINT64_MAX},
        {" 6.1.7601.17514 ", true, 0x00060001'1DB1'446Aull},
        {"0.0.0.0", true, 0},
        {"1.2.3.4.5", false, 0},
        {"65536.0", false, 0},
        {"1.2.3.99999999999999999999", false, 0},
        {"1..2", false, 0},
        {"1.2.", false, 0},
        {".1", false, 0},
        {"", false, 0},
        {"a.b", false, 0},
        {"1.0x2", false, 0},
        {"1.-2", false, 0},
        {"1. 2", false, 0},
    };
    for (const auto& c : cases) {
        uint64_t v = 7;
        EXPECT_EQ(ParseProfileVersion(c.text, v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : 7) << '"' << c.text << '"';
    }
}

// ReadProfileValue checks the text against the given radix and maximum. When it refuses, it adds
// one warning of the form "[section] key: reason: value", with the limit printed in hex for the
// Hex radix and in decimal for the Number radix.
TEST(ProfileValueWarnings, NameSectionKeyAndValue) {
    const struct {
        const char* value;
        uint64_t max;
        ProfileRadix radix;
        bool ok;
        uint64_t result;
        const char* warning;
    } cases[] = {
        {"8086", 0xFFFF, ProfileRadix::Hex, true, 0x8086, ""},
        {"0x8086", 0xFFFF, ProfileRadix::Hex, true, 0x8086, ""},
        {"FFFF", 0xFFFF, ProfileRadix::Hex, true, 0xFFFF, ""},
        {"18086", 0xFFFF, ProfileRadix::Hex, false, 0, "[PCI.1] VendorId: above 0xFFFF: 18086"},
        {"Intel", 0xFFFF, ProfileRadix::Hex, false, 0, "[PCI.1] VendorId: not hex: Intel"},
        {"8086", 0xFFFF, ProfileRadix::Number, true, 8086, ""},
        {"65536", 0xFFFF, ProfileRadix::Number, false, 0, "[PCI.1] VendorId: above 65535: 65536"},
        {"0x", UINT64_MAX, ProfileRadix::Number, false, 0, "[PCI.1] VendorId: not a number: 0x"},
        {"", 1, ProfileRadix::Number, false, 0, "[PCI.1] VendorId: not a number: "},
    };
    // Each case starts with a fresh warning list, so any refusal must add exactly one line.
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        uint64_t v = 7;
        EXPECT_EQ(ReadProfileValue("PCI.1", "VendorId", c.value, c.max, c.radix, v, warnings), c.ok)
            << c.value;
        EXPECT_EQ(v, c.ok ? c.result : 7) << c.value;
        if (c.ok)
            EXPECT_TRUE(warnings.empty()) << c.value;
        else
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.value;
    }
}

// ReadProfileField takes its limit from the field's type (255 for uint8_t, 1 for bool) unless a
// narrower maximum is passed, as ClassCode passes 0xFFFFFF. The Number radix still accepts "0xA1",
// and warnings build up in call order.
TEST(ProfileValueWarnings, FieldsTakeTheirOwnLimit) {
    std::vector<std::string> warnings;
    uint8_t revision = 9;
    EXPECT_FALSE(ReadProfileField("PCI.2", "Revision", "256", ProfileRadix::Number, revision, warnings));
    EXPECT_EQ(revision, 9); // never a truncated 0
    EXPECT_TRUE(ReadProfileField("PCI.2", "Revision", "0xA1", ProfileRadix::Number, revision, warnings));
    EXPECT_EQ(revision, 0xA1);
    bool flag = false;
    EXPECT_FALSE(ReadProfileField("PCI.2", "PciExpress", "2", ProfileRadix::Number, flag, warnings));
    EXPECT_TRUE(ReadProfileField("PCI.2", "PciExpress", "1", ProfileRadix::Number, flag, warnings));
    EXPECT_TRUE(flag);
    uint32_t classCode = 0;
    EXPECT_FALSE(
        ReadProfileField("PCI.2", "ClassCode", "1000000", ProfileRadix::Hex, classCode, warnings, 0xFFFFFF));
    EXPECT_EQ(warnings,
              (std::vector<std::string>{"[PCI.2] Revision: above 255: 256", "[PCI.2] PciExpress: above 1: 2",
                                        "[PCI.2] ClassCode: above 0xFFFFFF: 1000000"}));
}

} // namespace
