#pragma once
// Line handling shared by the INI classes (internal).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kor::ini {

bool IsValidUtf8(std::string_view bytes);
size_t Utf8SequenceLength(const unsigned char* p, size_t left);

// How a file's bytes hold its text. A file without a mark is UTF-8 when its bytes are valid UTF-8
// (Ascii when they are 7-bit only, which any code page reads alike) and Windows-1252 otherwise.
enum class IniEncoding : uint8_t { Ascii, Utf8, Utf8Bom, Utf16Le, Utf16Be, Ansi };

IniEncoding DetectEncoding(std::string_view bytes);
// The byte-order mark that the encoding writes first (empty for none).
std::string_view MarkOf(IniEncoding encoding);
// Bytes in the encoding, without the mark, as UTF-8. Broken sequences become U+FFFD.
std::string DecodeAs(IniEncoding encoding, std::string_view bytes);
// UTF-8 text in the encoding, without the mark. A character the encoding cannot hold becomes "?"
// and sets lossy.
std::string EncodeAs(IniEncoding encoding, std::string_view utf8, bool& lossy);

// One line of the encoded bytes: the text, then its line end (CR, LF or CR LF; none for a last
// line without one). Offsets count from the start of the whole file.
struct RawLine {
    uint32_t begin = 0;
    uint32_t textBytes = 0;
    uint8_t endBytes = 0;
    bool blank = false; // nothing but blanks once decoded; set by the parser
};
// The lines of body (the file after its mark, which is markBytes long) exactly as ForEachLine
// finds them in the decoded text.
std::vector<RawLine> SplitRawLines(IniEncoding encoding, std::string_view body, size_t markBytes);

// Blanks and control characters off both ends, without copying.
inline std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

// Calls f(line) for every line; CR, LF and CR LF end a line. A final line without an end counts.
template <class F> void ForEachLine(std::string_view text, F&& f) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\n' && *q != '\r')
            ++q;
        f(std::string_view(p, static_cast<size_t>(q - p)));
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n') ++q;
        p = q + 1;
    }
}

// "[name]" after trimming: true with the trimmed name.
inline bool IsSectionHeader(std::string_view trimmed, std::string_view& name) {
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
    name = TrimView(trimmed.substr(1, trimmed.size() - 2));
    return true;
}

} // namespace kor::ini
