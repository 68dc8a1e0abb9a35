/*
 * Turns rich-text descriptions into plain text in one left-to-right pass, and checks link targets
 * by scheme. RichTextToPlain drops everything from '<' to '>', writes CRLF for br tags and closing
 * p tags, and replaces a fixed set of entities matched without regard to case; any other '&' is
 * copied as it is. IsOpenableLink accepts only the http, https and mailto prefixes.
 */
#include "Setup/Form/PlainText.h"

#include <cctype>

namespace kor {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The tag's name in lower case, without "/" and attributes.
std::string TagName(std::string_view tag) {
    size_t i = 0;
    // Skips a leading slash or spaces, so "/P attr" gives "p".
    while (i < tag.size() && (tag[i] == '/' || tag[i] == ' '))
        ++i;
    size_t end = i;
    while (end < tag.size() && std::isalnum(static_cast<unsigned char>(tag[end])))
        ++end;
    return Lower(tag.substr(i, end - i));
}

} // namespace

std::string RichTextToPlain(std::string_view html) {
    static const struct {
        const char* name;
        const char* text;
    } entities[] = {{"&amp;", "&"},   {"&lt;", "<"},   {"&gt;", ">"},
                    {"&quot;", "\""}, {"&nbsp;", " "}, {"&#39;", "'"}};
    std::string out;
    for (size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const size_t close = html.find('>', i);
            // A '<' with no '>' after it ends the output there.
            if (close == std::string_view::npos) break; // an unfinished tag is dropped
            const std::string_view tag = html.substr(i + 1, close - i - 1);
            const std::string name = TagName(tag);
            // "<br/>" counts as br, and "</p>" ends a paragraph; an opening "<p>" adds nothing.
            if (name == "br" || (name == "p" && !tag.empty() && tag[0] == '/')) out += "\r\n";
            i = close + 1;
            continue;
        }
        if (html[i] == '&') {
            bool decoded = false;
            for (const auto& entity : entities) {
                const std::string_view e(entity.name);
                // Compares without regard to case, so "&AMP;" also becomes "&".
                if (Lower(html.substr(i, e.size())) == e) {
                    out += entity.text;
                    i += e.size();
                    decoded = true;
                    break;
                }
            }
            if (decoded) continue;
        }
        out += html[i++];
    }
    return out;
}

bool IsOpenableLink(std::string_view target) {
    const std::string lower = Lower(target.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 ||
           lower.rfind("mailto:", 0) == 0;
}

} // namespace kor
