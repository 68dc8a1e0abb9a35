/*
 * Reduces a clicked link to an http, https or mailto address after trimming surrounding blanks,
 * and returns empty for anything else or for text with inner blanks or control characters.
 */
#include "Setup/Model/LinkPolicy.h"

namespace kor {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Only s is lowered, so prefix must be lowercase, as every literal passed here is.
bool StartsNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

std::string OpenableLink(std::string_view href) {
    while (!href.empty() && IsBlank(href.front()))
        href.remove_prefix(1);
    while (!href.empty() && IsBlank(href.back()))
        href.remove_suffix(1);
    // Blanks and control characters inside would be split or reinterpreted by the shell.
    for (char c : href)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return {};
    for (std::string_view web : {"http://", "https://"}) {
        if (StartsNoCase(href, web)) {
            const std::string_view rest = href.substr(web.size());
            // Refuses a scheme with nothing after it, or with a third slash or a backslash right
            // after it, so no host is missing.
            if (rest.empty() || rest.front() == '/' || rest.front() == '\\') return {};
            return std::string(href);
        }
    }
    // The length test requires at least one character after "mailto:"; the address itself is not
    // checked.
    if (StartsNoCase(href, "mailto:") && href.size() > 7) return std::string(href);
    return {};
}

} // namespace kor
