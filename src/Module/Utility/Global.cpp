/*
 * Holds the shared text and number helpers: the substring helpers find their match through
 * FindSeparator, ParseNumber rewrites its input into forms ConvertInteger reads, the formatters
 * print through HexDigits, and Utf8ToWide runs WalkUtf8 twice, first to check and count, then to
 * fill.
 */
#include "Module/Utility/Global.h"

#include <cstdio>
#include <limits>

#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {
namespace {

// Exact search first, then the upper-cased text; upper-casing keeps byte offsets.
size_t FindSeparator(std::string_view text, std::string_view separator) {
    // An empty separator counts as never found, so the text helpers return their default.
    if (separator.empty()) return std::string_view::npos;
    size_t pos = text.find(separator);
    if (pos != std::string_view::npos) return pos;
    return UpperCase(text).find(separator);
}

// The platform's integer conversion: optional sign, then decimal or "$"/"0X" hexadecimal.
// Hexadecimal takes the full 64-bit pattern; decimal must fit a signed 64-bit value.
bool ConvertInteger(std::string_view s, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (s.substr(i, 2) == "0X" || s.substr(i, 2) == "0x") {
        hex = true;
        i += 2;
    }
    if (i >= s.size()) return false;
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        if (hex) {
            int d = HexDigit(s[i]);
            // Above max >> 4 the next shift would drop high bits, so at most 16 significant digits
            // fit; "$FFFFFFFFFFFFFFFF" gives -1.
            if (d < 0 || v > (std::numeric_limits<uint64_t>::max() >> 4)) return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        } else {
            if (s[i] < '0' || s[i] > '9') return false;
            uint64_t d = static_cast<uint64_t>(s[i] - '0');
            // A negative value may reach 2^63, so "-9223372036854775808" passes while the same
            // digits without the sign fail; comparing v with (limit - d) / 10 keeps v * 10 + d
            // within the limit before it is formed.
            uint64_t limit = negative ? (uint64_t{1} << 63) : static_cast<uint64_t>(INT64_MAX);
            if (v > (limit - d) / 10) return false;
            v = v * 10 + d;
        }
    }
    value = static_cast<int64_t>(negative ? (~v + 1) : v);
    return true;
}

std::string HexDigits(uint64_t value, int width) {
    char buf[32];
    // The width is only a minimum, so width 1 prints the fewest digits and no value is cut.
    std::snprintf(buf, sizeof buf, "%0*llX", width, static_cast<unsigned long long>(value));
    return buf;
}

// One walk of the decoder; emit receives each UTF-16 unit. Returns false with failPosition set.
template <class Emit>
bool WalkUtf8(const uint8_t* bytes, size_t length, size_t& units, size_t& failPosition, Emit emit) {
    units = 0;
    size_t i = 0;
    while (i < length && bytes[i] != 0) {
        uint8_t lead = bytes[i];
        if (lead < 0x80) {
            emit(lead);
            ++units;
            ++i;
            continue;
        }
        if (lead < 0xC0) {
            failPosition = i;
            return false;
        }
        int ones = 0;
        // Counts the leading one bits (0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4); the lead byte's
        // bits after them start the code point, 0xC3 giving 0x03.
        while (ones < 8 && (lead & (0x80 >> ones)))
            ++ones;
        uint64_t cp = lead & (0xFF >> (ones + 1));
        size_t start = i++;
        // A sequence stops early at the first byte that is not a continuation byte.
        for (int k = 1; k < ones && i < length && (bytes[i] & 0xC0) == 0x80; ++k, ++i)
            cp = (cp << 6) | (bytes[i] & 0x3F);
        // 0xF4 0x90 0x80 0x80 decodes to 0x110000 and fails here, reported at the lead byte.
        if (cp > 0x10FFFF) {
            failPosition = start;
            return false;
        }
        if (cp > 0xFFFF) {
            // U+1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
            // 0xDE00.
            cp -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            units += 2;
        } else {
            emit(static_cast<char16_t>(cp));
            ++units;
        }
    }
    return true;
}

} // namespace

std::string TextAfter(std::string_view text, std::string_view separator, std::string_view defaultText) {
    size_t pos = FindSeparator(text, separator);
    if (pos == std::string_view::npos) return std::string(defaultText);
    return std::string(text.substr(pos + separator.size()));
}

std::string TextBefore(std::string_view text, std::string_view separator, std::string_view defaultText) {
    size_t pos = FindSeparator(text, separator);
    if (pos == std::string_view::npos) return std::string(defaultText);
    return std::string(text.substr(0, pos));
}

std::string TextBetween(std::string_view text, std::string_view open, std::string_view close) {
    // A missing open or close marker gives empty text, since each step defaults to "".
    return TextBefore(TextAfter(text, open, ""), close, "");
}

std::string ReplaceFirst(std::string_view text, std::string_view oldText, std::string_view newText) {
    size_t pos = oldText.empty() ? std::string_view::npos : text.find(oldText);
    if (pos == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, pos));
    out += newText;
    out += text.substr(pos + oldText.size());
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    if (oldText.empty()) return std::string(text);
    std::string out;
    size_t from = 0;
    // The search resumes after the replaced match in the original text: "aaa" with "aa" to "b"
    // gives "ba".
    for (size_t pos = text.find(oldText); pos != std::string_view::npos; pos = text.find(oldText, from)) {
        out += text.substr(from, pos - from);
        out += newText;
        from = pos + oldText.size();
    }
    out += text.substr(from);
    return out;
}

std::string RemoveFirst(std::string_view text, std::string_view separator) {
    // Both halves use the same first match, so "a-b-c" with "-" gives "ab-c"; without a match
    // TextBefore returns the whole text and TextAfter nothing.
    return TextBefore(text, separator, text) + TextAfter(text, separator, "");
}

bool ParseNumber(std::string_view text, int64_t& value) {
    std::string s = UpperCase(text);
    // Upper-casing lets prefixes and suffix be any case; a trailing H turns "1FH" into "0X1F"
    // (31), while "0x1Fh" only loses the H.
    if (EndsWith(s, "H")) {
        s.pop_back();
        if (!StartsWith(s, "0X")) s.insert(0, "0X");
    }
    if (StartsWith(s, "0B")) {
        // Binary bypasses ConvertInteger, so it takes no sign; leading zeros are skipped and bits
        // shifted in one by one, "0B101" giving 5.
        size_t i = 2;
        while (i < s.size() && s[i] == '0')
            ++i;
        uint64_t v = 0;
        for (; i < s.size(); ++i) {
            if (s[i] != '0' && s[i] != '1') return false;
            v = (v << 1) | static_cast<uint64_t>(s[i] - '0');
        }
        value = static_cast<int64_t>(v);
        return true;
    }
    return ConvertInteger(s, value);
}

// Fixed widths pad with zeros, so HexText16(0x1F) is "0x001F", while HexTextMin(0) is "0x0".
std::string HexText8(uint8_t value) {
    return "0x" + HexDigits(value, 2);
}
std::string HexText16(uint16_t value) {
    return "0x" + HexDigits(value, 4);
}
std::string HexText32(uint32_t value) {
    return "0x" + HexDigits(value, 8);
}
std::string HexText64(uint64_t value) {
    return "0x" + HexDigits(value, 16);
}
std::string HexTextMin(uint64_t value) {
    return "0x" + HexDigits(value, 1);
}

std::string HexTextDec64(uint64_t value) {
    return HexText64(value) + " (" + std::to_string(value) + ")";
}

void HexDump(const uint8_t* bytes, size_t length, size_t bytesPerLine, bool withHeader,
             std::vector<std::string>& lines) {
    if (length == 0) return;
    if (bytesPerLine == 0) {
        LogLine("HexDump: zero bytes per line");
        return;
    }
    // Offsets take as many digits as the last offset: 300 bytes end at 0x12B, so offsets are 3
    // digits wide.
    const int width = static_cast<int>(HexDigits(length - 1, 1).size());
    if (withHeader) {
        std::string header(static_cast<size_t>(width), ' ');
        std::string last;
        for (size_t c = 0; c < bytesPerLine; ++c) {
            header += " " + HexDigits(c & 0xFF, 2);
            last += HexDigits(c & 0xF, 1);
        }
        lines.push_back(header + "\t" + last);
    }
    for (size_t offset = 0; offset < length; offset += bytesPerLine) {
        std::string hex = withHeader ? HexDigits(offset, width) : std::string();
        std::string chars;
        for (size_t c = 0; c < bytesPerLine; ++c) {
            size_t at = offset + c;
            if (at < length) {
                uint8_t b = bytes[at];
                hex += " " + HexDigits(b, 2);
                chars += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
            } else {
                // A short last line gets three blanks per missing byte so its character column
                // still lines up.
                hex += "   ";
                chars += ' ';
            }
        }
        lines.push_back(hex + "\t" + chars);
    }
}

std::string FileVersionText(uint32_t versionMs, uint32_t versionLs) {
    std::string text = std::to_string(versionMs >> 16) + "." + std::to_string(versionMs & 0xFFFF);
    if (versionLs != 0) text += "." + std::to_string(versionLs >> 16);
    if ((versionLs & 0xFFFF) != 0) text += "." + std::to_string(versionLs & 0xFFFF);
    return text;
}

WideText Utf8ToWide(const uint8_t* bytes, size_t length) {
    WideText result;
    size_t units = 0;
    // The first walk only validates and counts, so a failure leaves the text empty and ok false,
    // and the second walk fills a buffer reserved to the exact count.
    if (!WalkUtf8(bytes, length, units, result.failPosition, [](char16_t) {})) {
        LogTagged("Utf8ToWide failed at byte", std::to_string(result.failPosition), kColourRed);
        return result;
    }
    result.text.reserve(units);
    size_t second = 0, unused = 0;
    WalkUtf8(bytes, length, second, unused, [&](char16_t u) { result.text.push_back(u); });
    if (second != units) {
        // Both walks are the same code; a difference means the decoder itself is broken.
        LogTagged("Utf8ToWide unit count mismatch", std::to_string(units) + "/" + std::to_string(second),
                  kColourRed);
        result.text.clear();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace kor
