/*
 * Parses the text forms of a machine profile's values into numbers, byte vectors and lists;
 * ReadProfileValue turns a parse failure or an over-limit value into a warning line. Each number
 * form goes through ParseDigits, which checks every digit against the base and refuses overflow,
 * after TrimBlanks has removed spaces and tabs from both ends.
 */
#include "Profile/ProfileValues.h"

#include "Module/Utility/Text.h"

namespace kor {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are trimmed, so a value with other whitespace around it is unreadable.
std::string_view TrimBlanks(std::string_view t) {
    while (!t.empty() && IsBlank(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back()))
        t.remove_suffix(1);
    return t;
}

bool HasHexPrefix(std::string_view t) {
    return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
}

// Every character a digit of the base, at least one, no overflow.
bool ParseDigits(std::string_view t, unsigned base, uint64_t& out) {
    if (t.empty()) return false;
    uint64_t v = 0;
    for (char c : t) {
        const int d = HexDigit(c);
        if (d < 0 || static_cast<unsigned>(d) >= base) return false;
        // v * base + d would pass UINT64_MAX exactly when v > (UINT64_MAX - d) / base. With base
        // 10 and v = 1844674407370955161, digit 5 gives UINT64_MAX and digit 6 is refused.
        if (v > (UINT64_MAX - static_cast<unsigned>(d)) / base) return false;
        v = v * base + static_cast<unsigned>(d);
    }
    out = v;
    return true;
}

std::string HexLimit(uint64_t max) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string digits;
    do {
        // The digits are built from the lowest nibble up; the do-while gives "0x0" for zero, and
        // 65535 gives "0xFFFF".
        digits.insert(digits.begin(), kDigits[max & 15]);
        max >>= 4;
    } while (max);
    return "0x" + digits;
}

} // namespace

bool ParseProfileNumber(std::string_view text, uint64_t& out) {
    const std::string_view t = TrimBlanks(text);
    // A prefix with nothing after it, as in "0x", fails because ParseDigits refuses an empty digit
    // string.
    if (HasHexPrefix(t)) return ParseDigits(t.substr(2), 16, out);
    return ParseDigits(t, 10, out);
}

bool ParseProfileHex(std::string_view text, uint64_t& out) {
    const std::string_view t = TrimBlanks(text);
    // The prefix is optional here, so "1A" and "0x1A" both give 26, while "0x" alone fails.
    return ParseDigits(HasHexPrefix(t) ? t.substr(2) : t, 16, out);
}

bool ParseProfileHexBytes(std::string_view text, std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    // high holds the first digit of an unfinished pair and is -1 between pairs. A separator while
    // it is set splits a pair, so "1 2" fails while "12, 34" gives 0x12 and 0x34.
    int high = -1;
    for (char c : text) {
        if (IsBlank(c) || c == ',') {
            if (high >= 0) return false;
            continue;
        }
        const int d = HexDigit(c);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    // An odd number of digits, as in "123", leaves a digit waiting and fails. out is replaced only
    // on success, and empty text gives an empty vector.
    if (high >= 0) return false;
    out = std::move(bytes);
    return true;
}

bool ParseProfileVersion(std::string_view text, uint64_t& out) {
    std::string_view rest = TrimBlanks(text);
    uint64_t packed = 0;
    // Each part fills the next 16 bits from the top: "1.2" gives 1 << 48 | 2 << 32, and the parts
    // not given stay 0.
    for (int part = 0; part < 4; ++part) {
        const size_t dot = rest.find('.');
        uint64_t v = 0;
        // substr(0, npos) takes the whole remainder as the last part; an empty part, as in "1..2"
        // or "1.", fails in ParseDigits.
        if (!ParseDigits(rest.substr(0, dot), 10, v) || v > 0xFFFF) return false;
        packed |= v << (48 - 16 * part);
        if (dot == std::string_view::npos) {
            out = packed;
            return true;
        }
        rest.remove_prefix(dot + 1);
    }
    return false; // a fifth part
}

std::vector<std::string> SplitProfileList(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= gives empty text or a trailing comma one more pass over an empty piece, which is then
    // dropped.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        std::string item = Trim(text.substr(start, comma - start));
        if (!item.empty()) out.push_back(std::move(item));
        start = comma + 1;
    }
    return out;
}

bool ReadProfileValue(std::string_view section, std::string_view key, std::string_view value, uint64_t max,
                      ProfileRadix radix, uint64_t& out, std::vector<std::string>& warnings) {
    uint64_t v = 0;
    const bool hex = radix == ProfileRadix::Hex;
    std::string problem;
    if (!(hex ? ParseProfileHex(value, v) : ParseProfileNumber(value, v)))
        problem = hex ? "not hex" : "not a number";
    else if (v > max)
        problem = "above " + (hex ? HexLimit(max) : std::to_string(max));
    if (problem.empty()) {
        out = v;
        return true;
    }
    // The warning quotes the raw value, blanks included.
    warnings.push_back("[" + std::string(section) + "] " + std::string(key) + ": " + problem + ": " +
                       std::string(value));
    return false;
}

} // namespace kor
