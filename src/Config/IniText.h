#pragma once
// Line handling shared by the INI classes (internal).
#include <string_view>

namespace kor::ini {

bool IsValidUtf8(std::string_view bytes);
size_t Utf8SequenceLength(const unsigned char* p, size_t left);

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
