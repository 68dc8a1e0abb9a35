// Number syntaxes of INI values, byte decoding of INI files and the reads every INI source shares.
#include <cstring>

#include "Config/IniFile.h"
#include "Config/IniText.h"
#include "Module/Utility/Text.h"

namespace kor {
namespace {

// Hex digits only, at least one; the value must fit 32 bits and is then taken as signed.
bool ParseHex32(std::string_view digits, int32_t& out) {
    // The check after each digit stops the value as soon as it passes 32 bits, so the 64-bit
    // accumulator cannot overflow. Leading zeros are allowed: "000000001" gives 1, "FFFFFFFF"
    // gives -1, and "100000000" fails.
    if (digits.empty()) return false;
    uint64_t v = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// Optional sign and decimal digits within [-limitNeg, limitPos].
bool ParseSigned(std::string_view text, uint64_t limitPos, uint64_t limitNeg, bool& negative, uint64_t& mag) {
    // The limit depends on the sign so that the most negative value fits: -2147483648 passes with
    // limitNeg 0x80000000. Empty text or a lone sign is rejected.
    size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    const uint64_t limit = negative ? limitNeg : limitPos;
    mag = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        uint64_t d = static_cast<uint64_t>(c - '0');
        // The test is mag*10+d <= limit rearranged so it cannot overflow. With limit 2147483647
        // and mag 214748364, the digit 7 passes because (2147483640)/10 = 214748364, while 8 fails
        // because 214748363 < mag.
        if (mag > (limit - d) / 10) return false;
        mag = mag * 10 + d;
    }
    return true;
}

} // namespace

namespace ini {

// Length of the well-formed UTF-8 sequence at p[0..left), 0 when it is not one.
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
    // The caller must provide at least one byte. Lead bytes C0, C1 and F5 and above can never
    // start a valid sequence, and neither can a lone continuation byte.
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid.
    if (len > left) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // This rejects overlong three- and four-byte forms, code points above U+10FFFF and the
    // surrogate range.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            // When any byte of the word has its high bit set, only one sequence is checked and the
            // loop tries the fast path again from there.
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        size_t len = Utf8SequenceLength(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

} // namespace ini

bool ParseDecimal32(std::string_view text, int32_t& out) {
    bool neg;
    uint64_t mag;
    if (!ParseSigned(text, 0x7FFFFFFFull, 0x80000000ull, neg, mag)) return false;
    // Negating through int64 keeps a magnitude of 0x80000000 exact, giving INT32_MIN.
    out = neg ? static_cast<int32_t>(-static_cast<int64_t>(mag)) : static_cast<int32_t>(mag);
    return true;
}

bool ParseDecimal64(std::string_view text, int64_t& out) {
    bool neg;
    uint64_t mag;
    if (!ParseSigned(text, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, neg, mag)) return false;
    // The unsigned 0 - mag wraps around, so a magnitude of 2^63 becomes INT64_MIN without a signed
    // overflow.
    out = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    return true;
}

// There is no trimming and no sign before hex. A bare "0x" is too short for the hex branch, falls
// through to decimal and fails. A bare "$" fails in ParseHex32 because no digits follow it.
bool ParseIniInteger(std::string_view text, int32_t& out) {
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ParseHex32(text.substr(2), out);
    if (!text.empty() && text[0] == '$') return ParseHex32(text.substr(1), out);
    return ParseDecimal32(text, out);
}

std::string DecodeIniBytes(std::string_view bytes) {
    const ini::IniEncoding encoding = ini::DetectEncoding(bytes);
    // The mark bytes are cut off before decoding, so the mark never shows up in the text.
    return ini::DecodeAs(encoding, bytes.substr(ini::MarkOf(encoding).size()));
}

int32_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) {
    int32_t v;
    // Both an absent key and a present empty value read as "" and give def.
    return ParseIniInteger(ReadString(section, key, ""), v) ? v : def;
}

bool TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key, bool def) {
    // Any nonzero integer is true, so "2" and "-1" read as true. Text that is not an integer gives
    // def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

// A failed write does not stop the loop. Writing "&& ok" after the call keeps every WriteString
// running, and the result is false if any of them failed.
bool TCustomIniFile::WriteSectionList(std::string_view section, const std::vector<std::string>& lines) {
    bool ok = true;
    for (const std::string& l : lines) {
        size_t eq = l.find('=');
        std::string_view line(l);
        if (eq == std::string::npos)
            ok = WriteString(section, "", "") && ok;
        else
            ok = WriteString(section, line.substr(0, eq), line.substr(eq + 1)) && ok;
    }
    return ok;
}

bool TCustomIniFile::WriteInt64(std::string_view section, std::string_view key, int64_t value) {
    return WriteString(section, key, std::to_string(value));
}

} // namespace kor
