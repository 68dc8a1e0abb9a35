#pragma once
// Small text and number helpers shared by many modules: substring helpers, "0x" formatters,
// the number parser of the hardware scripts, a hex-dump formatter, file versions and UTF-8
// decoding. Texts are UTF-8; every search finds the first occurrence.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kor {

// TextAfter/TextBefore search the separator exactly first, then in the upper-cased text, so the
// separator must be given in upper case for the case-insensitive fallback. An empty separator
// never occurs.
std::string TextAfter(std::string_view text, std::string_view separator, std::string_view defaultText = {});
std::string TextBefore(std::string_view text, std::string_view separator, std::string_view defaultText = {});
std::string TextBetween(std::string_view text, std::string_view open, std::string_view close);
// Exact, case-sensitive; the text unchanged when oldText does not occur (or is empty).
std::string ReplaceFirst(std::string_view text, std::string_view oldText, std::string_view newText);
// Replaces every occurrence left to right; inserted text is never searched again, so this ends
// even when newText contains oldText.
std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText);
// The text without the first occurrence of the separator.
std::string RemoveFirst(std::string_view text, std::string_view separator);

// Decimal, "0x"/"$" or trailing "H" hexadecimal, "0b" binary; false when unreadable.
bool ParseNumber(std::string_view text, int64_t& value);

// "0x" + upper-case digits in the width of the value.
std::string HexText8(uint8_t value);
std::string HexText16(uint16_t value);
std::string HexText32(uint32_t value);
std::string HexText64(uint64_t value);
// "0x" + the fewest digits (at least one).
std::string HexTextMin(uint64_t value);
// "0x" + 16 digits + " (" + decimal + ")".
std::string HexTextDec64(uint64_t value);

// Appends dump lines: optional header with column numbers, then per line the offset (with the
// header only), the bytes in hex and the printable characters. No lines for no bytes.
void HexDump(const uint8_t* bytes, size_t length, size_t bytesPerLine, bool withHeader,
             std::vector<std::string>& lines);
inline void HexDump(const uint8_t* bytes, size_t length, bool withHeader, std::vector<std::string>& lines) {
    HexDump(bytes, length, 16, withHeader, lines);
}

// "major.minor[.build][.revision]" from the two halves of a fixed file version (GetFileVersionText
// in FileVersion.h reads them from a file).
std::string FileVersionText(uint32_t versionMs, uint32_t versionLs);

struct WideText {
    bool ok = false;
    std::u16string text;
    size_t failPosition = 0; // byte offset where decoding failed
};
// Lenient UTF-8 decoding up to the length or the first zero byte. Fails on a stray continuation
// byte in lead position and on code points above 0x10FFFF.
WideText Utf8ToWide(const uint8_t* bytes, size_t length);
inline WideText Utf8ToWide(std::string_view bytes) {
    return Utf8ToWide(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace kor
