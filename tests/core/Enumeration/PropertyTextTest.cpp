// Device property bytes (UTF-16LE) to text: the hardware-id match decodes tens of thousands of
// these per item pass, through a fast path for the plain-ASCII run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Sim/SimDevices.h"
#include "Survey/Devicemgr.h"

namespace kortest {
namespace {

std::vector<uint8_t> Units(std::initializer_list<uint16_t> units) {
    std::vector<uint8_t> bytes;
    for (uint16_t u : units) {
        bytes.push_back(static_cast<uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    return bytes;
}

TEST(PropertyTextTest, ListsRoundTripWhateverTheirLetters) {
    const std::vector<std::vector<std::string>> lists = {
        {"PCI\\VEN_8086&DEV_15B8&SUBSYS_79781462&REV_31", "PCI\\VEN_8086&DEV_15B8"},
        {"USB\\VID_0B05&PID_1872\xC3\xA4rger", "x"}, // ASCII run, then a Latin-1 letter
        {"\xC3\xA4"
         "ABC",
         "\xE2\x82\xAC", "\xF0\x9F\x98\x80z"}, // non-ASCII first, three bytes, a pair
        {"", "after an empty entry"},
    };
    for (const auto& list : lists) {
        std::vector<uint8_t> bytes = kor::EncodeMultiSz(list);
        EXPECT_EQ(kor::PropertyText(bytes), list.front());
        std::vector<std::string> back = kor::PropertyStrings(bytes);
        // An empty first entry ends the list, as Windows reads a double zero.
        if (list.front().empty())
            EXPECT_TRUE(back.empty());
        else
            EXPECT_EQ(back, list);
    }
}

TEST(PropertyTextTest, BrokenUnitsAndOddLengths) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {Units({'A', 0xD800, 'B', 0}), "A\xEF\xBF\xBD"
                                       "B"}, // high surrogate without its low half
        {Units({0xDC00, 'C', 0}), "\xEF\xBF\xBD"
                                  "C"},         // a low half alone
        {Units({'A', 'B'}), "AB"},              // no closing zero: up to the end
        {{'A', 0, 'B'}, "A"},                   // a trailing odd byte is no unit
        {Units({0x0141, 'x', 0}), "\xC5\x81x"}, // high byte set in the first unit
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kor::PropertyText(c.bytes), c.text) << c.text;
}

} // namespace
} // namespace kortest
