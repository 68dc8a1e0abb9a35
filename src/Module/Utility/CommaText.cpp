/*
 * Reads and writes the comma-text list syntax: SplitCommaText takes one quoted or bare item at a
 * time, then skips blanks and at most one comma; JoinCommaText quotes just the items that would
 * otherwise split differently.
 */
#include "Module/Utility/CommaText.h"

namespace kor {
namespace {

bool IsSep(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n && IsSep(text[i]))
        ++i;
    while (i < n) {
        std::string item;
        // An unclosed quote keeps everything to the end; text right after a closing quote starts a
        // new item, so "ab"cd gives ab and cd.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.push_back(text[i++]);
            }
        } else {
            size_t start = i;
            while (i < n && !IsSep(text[i]) && text[i] != ',')
                ++i;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        while (i < n && IsSep(text[i]))
            ++i;
        if (i < n && text[i] == ',') {
            // Only a comma as the very last character adds an empty item here: "a," gives a and
            // "", while "a,,b" gets its empty item from the bare branch.
            if (i + 1 == n) items.emplace_back();
            ++i;
            while (i < n && IsSep(text[i]))
                ++i;
        }
    }
    return items;
}

std::string JoinCommaText(const std::vector<std::string>& items) {
    // A lone empty item would otherwise join to nothing, which splits back to no items at all.
    if (items.size() == 1 && items[0].empty()) return "\"\"";
    std::string out;
    for (size_t k = 0; k < items.size(); ++k) {
        const std::string& s = items[k];
        if (k) out.push_back(',');
        bool quote = false;
        for (char c : s)
            if (IsSep(c) || c == '"' || c == ',') {
                quote = true;
                break;
            }
        if (!quote) {
            out += s;
            continue;
        }
        out.push_back('"');
        for (char c : s) {
            if (c == '"') out.push_back('"');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out;
}

} // namespace kor
