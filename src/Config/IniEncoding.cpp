// Byte encodings of INI files: telling them apart, decoding to UTF-8, encoding back, and the
// line structure of the encoded bytes (so untouched lines can be written back as they were).
#include "Config/IniText.h"

namespace kor::ini {
namespace {

// Windows-1252 0x80..0x9F; the five unassigned bytes map to the C1 control of the same value.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Encodes one code point as one to four UTF-8 bytes, chosen by its range; for example U+00E9 gives
// 0xC3 (0xC0 | 0xE9 >> 6) then 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes UTF-16 in the given byte order to UTF-8, joining each high surrogate with the low
// surrogate that follows it into one supplementary code point.
std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2; // an odd last byte is dropped
    auto unit = [&](size_t k) -> uint32_t {
        auto b0 = static_cast<unsigned char>(bytes[2 * k]);
        auto b1 = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    for (size_t k = 0; k < units; ++k) {
        uint32_t u = unit(k);
        // A high surrogate can pair only when another unit follows it.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            uint32_t lo = unit(k + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++k;
                continue;
            }
        }
        // Replacing the surrogate keeps the output valid UTF-8.
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD; // unpaired surrogate
        AppendUtf8(out, u);
    }
    return out;
}

// Marked UTF-8 with broken sequences: each bad byte becomes U+FFFD, so the text inside stays UTF-8.
std::string FromMarkedUtf8(std::string_view bytes) {
    // Valid input is returned unchanged as a copy.
    if (ini::IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        // A length of 0 marks a byte that starts no valid sequence; skipping only that byte lets
        // the next valid sequence come through whole.
        size_t len = ini::Utf8SequenceLength(p + i, bytes.size() - i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

// Bytes below 0x80 are copied, 0x80..0x9F go through the table, and 0xA0..0xFF are taken as the
// code point of the same value; for example 0xE9 becomes U+00E9. The reserve adds an eighth
// because high bytes grow to two or three bytes.
std::string FromCp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out.push_back(ch);
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

// One code point from UTF-8 at text[i]; a broken sequence gives U+FFFD and one byte.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    // Requires i < text.size().
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t len = Utf8SequenceLength(p + i, text.size() - i);
    if (len == 0) {
        ++i;
        return 0xFFFD;
    }
    // The lead byte keeps its low 7 - len bits: 0x1F for two bytes, 0x0F for three, 0x07 for four;
    // for example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    uint32_t cp = len == 1 ? p[i] : p[i] & (0xFFu >> (len + 1));
    for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (p[i + k] & 0x3F);
    i += len;
    return cp;
}

// Inverse of FromCp1252: returns the byte for a code point, or -1 when the code page has none,
// searching the 32 table entries for 0x80..0x9F.
int Cp1252Byte(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] == cp) return 0x80 + k;
    return -1;
}

// Writes one 16-bit unit as two bytes, high byte first only for big-endian.
void AppendUnit(std::string& out, uint32_t unit, bool bigEndian) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out.push_back(bigEndian ? hi : lo);
    out.push_back(bigEndian ? lo : hi);
}

} // namespace

// Marks are checked first; without one, bytes that are not valid UTF-8 count as the ANSI code
// page, and valid UTF-8 is Utf8 only if some byte is 0x80 or above.
IniEncoding DetectEncoding(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return IniEncoding::Utf8Bom;
    if (bytes.starts_with("\xFF\xFE")) return IniEncoding::Utf16Le;
    if (bytes.starts_with("\xFE\xFF")) return IniEncoding::Utf16Be;
    if (!IsValidUtf8(bytes)) return IniEncoding::Ansi;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return IniEncoding::Utf8;
    return IniEncoding::Ascii;
}

// Encodings without a mark give an empty view, so callers can use its size as the mark length.
std::string_view MarkOf(IniEncoding encoding) {
    switch (encoding) {
    case IniEncoding::Utf8Bom:
        return "\xEF\xBB\xBF";
    case IniEncoding::Utf16Le:
        return "\xFF\xFE";
    case IniEncoding::Utf16Be:
        return "\xFE\xFF";
    default:
        return {};
    }
}

// Expects the bytes without their mark; the Ascii and both UTF-8 encodings share the UTF-8 path,
// which only repairs broken sequences.
std::string DecodeAs(IniEncoding encoding, std::string_view bytes) {
    switch (encoding) {
    case IniEncoding::Utf16Le:
        return FromUtf16(bytes, false);
    case IniEncoding::Utf16Be:
        return FromUtf16(bytes, true);
    case IniEncoding::Ansi:
        return FromCp1252(bytes);
    default:
        return FromMarkedUtf8(bytes);
    }
}

// Sets lossy to true when a character has no ANSI byte and never resets it, so one flag can
// collect over many calls. Writes no mark; the caller adds MarkOf.
std::string EncodeAs(IniEncoding encoding, std::string_view utf8, bool& lossy) {
    std::string out;
    switch (encoding) {
    case IniEncoding::Utf16Le:
    case IniEncoding::Utf16Be: {
        const bool big = encoding == IniEncoding::Utf16Be;
        out.reserve(utf8.size() * 2);
        for (size_t i = 0; i < utf8.size();) {
            uint32_t cp = NextCodePoint(utf8, i);
            // A supplementary code point becomes a surrogate pair; U+1F600 gives 0xF600, then D83D
            // and DE00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                AppendUnit(out, 0xD800 + (cp >> 10), big);
                AppendUnit(out, 0xDC00 + (cp & 0x3FF), big);
            } else {
                AppendUnit(out, cp, big);
            }
        }
        return out;
    }
    case IniEncoding::Ansi:
        out.reserve(utf8.size());
        for (size_t i = 0; i < utf8.size();) {
            const int b = Cp1252Byte(NextCodePoint(utf8, i));
            if (b < 0) lossy = true;
            // A character with no byte in the code page is written as '?'.
            out.push_back(b < 0 ? '?' : static_cast<char>(b));
        }
        return out;
    default:
        return FromMarkedUtf8(utf8);
    }
}

// Splits the encoded bytes at CR, LF or CR LF, in steps of one byte or one UTF-16 unit. Each
// RawLine holds its offset in the whole file (markBytes added), the count of text bytes and of
// line-end bytes, and a blank flag left false for the parser to set. For example "a\r\nb" gives
// {mark+0, 1, 2} and {mark+3, 1, 0}; a last line without an end has 0 end bytes, and an empty body
// gives no lines.
std::vector<RawLine> SplitRawLines(IniEncoding encoding, std::string_view body, size_t markBytes) {
    std::vector<RawLine> lines;
    const bool wide = encoding == IniEncoding::Utf16Le || encoding == IniEncoding::Utf16Be;
    const size_t step = wide ? 2 : 1;
    // UTF-16 scanning stops at an even count so that no unit reads past the end.
    const size_t end = wide ? body.size() / 2 * 2 : body.size();
    auto unit = [&](size_t at) -> uint32_t {
        if (!wide) return static_cast<unsigned char>(body[at]);
        auto b0 = static_cast<unsigned char>(body[at]), b1 = static_cast<unsigned char>(body[at + 1]);
        return encoding == IniEncoding::Utf16Be ? (b0 << 8 | b1) : (b1 << 8 | b0);
    };
    size_t p = 0;
    while (p < end) {
        size_t q = p;
        while (q < end && unit(q) != '\n' && unit(q) != '\r')
            q += step;
        size_t after = q;
        if (q < end) {
            after = q + step;
            // A CR followed by LF is one line end; a CR or LF alone ends a line by itself.
            if (unit(q) == '\r' && after < end && unit(after) == '\n') after += step;
        }
        lines.push_back(RawLine{static_cast<uint32_t>(markBytes + p), static_cast<uint32_t>(q - p),
                                static_cast<uint8_t>(after - q), false});
        p = after;
    }
    // An odd last byte of UTF-16 decodes to nothing; it stays with the last line.
    if (end < body.size() && !lines.empty()) lines.back().endBytes += 1;
    return lines;
}

} // namespace kor::ini
