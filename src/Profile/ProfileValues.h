#pragma once
// The value forms of a machine profile, shared by every reader of one so that a number, a byte
// string or a version means the same in every section.
//
// - Number: decimal, or hexadecimal after "0x"; up to 64 bits.
// - Hex: hexadecimal digits with or without "0x" (PCI ids, class codes, language ids), as
//   people copy them from hardware ids and device tools.
// - Hex bytes: pairs of hex digits; blanks, tabs and commas may stand between pairs (any number
//   of them, also before the first and after the last) but never inside a pair.
// - Version: "a.b.c.d", one to four decimal parts of at most 65535 each; missing parts are 0.
// - List: comma-separated items; blanks around items and empty items are dropped.
// Blanks around a number or version are ignored; anything else around it makes it unreadable.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kor {

bool ParseProfileNumber(std::string_view text, uint64_t& out);
bool ParseProfileHex(std::string_view text, uint64_t& out);
// Empty text (or separators only) is zero bytes.
bool ParseProfileHexBytes(std::string_view text, std::vector<uint8_t>& out);
// a << 48 | b << 32 | c << 16 | d.
bool ParseProfileVersion(std::string_view text, uint64_t& out);
// A list: the comma-separated items, trimmed, empty ones dropped.
std::vector<std::string> SplitProfileList(std::string_view text);

enum class ProfileRadix { Number, Hex };

// A key's value read as a number of at most max. When it cannot be taken exactly, appends
// "[section] key: not a number: <value>" (or "not hex", or "above <max>") to warnings and returns
// false, leaving out alone.
bool ReadProfileValue(std::string_view section, std::string_view key, std::string_view value, uint64_t max,
                      ProfileRadix radix, uint64_t& out, std::vector<std::string>& warnings);

// The same into a field: the limit is the field's own (1 for a flag) unless a smaller one is given.
template <typename T>
bool ReadProfileField(std::string_view section, std::string_view key, std::string_view value,
                      ProfileRadix radix, T& out, std::vector<std::string>& warnings,
                      uint64_t max = static_cast<uint64_t>(std::numeric_limits<T>::max())) {
    uint64_t v = 0;
    if (!ReadProfileValue(section, key, value, max, radix, v, warnings)) return false;
    out = static_cast<T>(v);
    return true;
}

} // namespace kor
