/*
 * Provides the case, trim, prefix and hex-digit helpers on byte strings. Upper and lower casing
 * fold ASCII letters and the two-byte UTF-8 Latin-1 letters led by 0xC3, and they never change the
 * string's length. EqualsNoCase relies on that: it rejects different lengths at once, and it only
 * falls back to a full UpperCase comparison when the quick ASCII fold finds a difference.
 */
#include "Module/Utility/Text.h"

namespace kor {
namespace {

// ASCII and the Latin-1 letters of two-byte UTF-8 (U+00E0..U+00FE except U+00F7).
void UpperInPlace(std::string& s) {
    // A 0xC3 lead byte always consumes its following byte, whether or not that byte is changed, so
    // a continuation byte is never read as ASCII. A lone 0xC3 at the very end is left as it is.
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // Subtracting 0x20 maps the lower-case continuation byte onto its capital, e.g. "é" C3
            // A9 becomes "É" C3 89; 0xB7 is skipped because it is not a letter.
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) s[i + 1] = static_cast<char>(d - 0x20);
            ++i;
        }
    }
}

void LowerInPlace(std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            s[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            // This is the mirror of UpperInPlace: continuation bytes 0x80..0x9E except 0x97 gain
            // 0x20, e.g. C3 89 becomes C3 A9.
            if (d >= 0x80 && d <= 0x9E && d != 0x97) s[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
}

bool IsBlank(unsigned char c) {
    // Every control byte 0..31 and the space count as blank. Bytes of 0x80 and above do not, so
    // UTF-8 text at the ends is never trimmed.
    return c <= ' ';
}

} // namespace

std::string UpperCase(std::string_view text) {
    std::string s(text);
    UpperInPlace(s);
    return s;
}

void UpperCaseInPlace(std::string& text) {
    UpperInPlace(text);
}

std::string LowerCase(std::string_view text) {
    std::string s(text);
    LowerInPlace(s);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == y) continue;
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        // The first byte pair that still differs after ASCII folding decides the whole comparison
        // by upper-casing both strings. For example "É" (C3 89) against "é" (C3 A9) differs in its
        // second byte and then compares equal once upper-cased.
        if (x != y) return UpperCase(a) == UpperCase(b);
    }
    return true;
}

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(static_cast<unsigned char>(text[b])))
        ++b;
    // The second loop stops at b, so an all-blank or empty input gives an empty string.
    while (e > b && IsBlank(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // The size check runs first, so substr is never asked for more than the text holds.
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace kor
