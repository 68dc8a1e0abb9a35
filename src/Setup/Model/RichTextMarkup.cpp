/*
 * Parses a small HTML-like markup into a RichDocument: a flat list of text, break, tab and bullet
 * pieces, plus the link targets in order of appearance. Each piece is stamped with the style and
 * list depth in effect. Reader scans the markup once and gathers text in a buffer. It flushes the
 * buffer as one piece whenever a tag, break or tab comes, so a text piece never spans a style
 * change. Open tags live on a stack whose top gives the current style, and closing a tag drops it
 * with everything opened after it. Entities are decoded in text and in attribute values, and
 * ParseRichColor reads hex and named colors for font tags.
 */
#include "Setup/Model/RichTextMarkup.h"

#include <charconv>
#include <utility>

namespace kor {

namespace {

// Deeper nesting is read but not tracked, so that a flood of opening tags costs no more than text.
constexpr size_t kMaxDepth = 64;
// A "<" whose ">" is further away than this is text, which bounds the work per "<".
constexpr size_t kMaxTagLength = 2048;

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
    return IsAlpha(c) || IsDigit(c) || c == '-' || c == '_';
}
bool IsTagSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = Lower(c);
    return out;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    // Zero, out-of-range and surrogate values become U+FFFD, so the output is always well-formed
    // UTF-8. For example, "&#0;" and "&#xD800;" both give it.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The entity at s[pos] == '&': its text and length, or 0 when it is not one we know.
size_t ReadEntity(std::string_view s, size_t pos, std::string& text) {
    const size_t semi = s.find(';', pos);
    // An entity must close within ten bytes of its '&'. A farther ';' leaves the '&' as plain
    // text.
    if (semi == std::string_view::npos || semi - pos > 10) return 0;
    const std::string_view body = s.substr(pos + 1, semi - pos - 1);
    text.clear();
    // A numeric entity needs at least one character after '#'. An empty, malformed or overflowing
    // number still consumes the entity and yields U+FFFD. For example, "&#65;" gives "A" with
    // length 5, and "&#x;" gives U+FFFD.
    if (body.size() >= 2 && body[0] == '#') {
        const bool hex = Lower(body[1]) == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        uint32_t cp = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) cp = 0xFFFD;
        AppendUtf8(text, cp);
        return semi - pos + 1;
    }
    static const std::pair<std::string_view, uint32_t> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0},
    };
    // Named entities match without regard to case, so "&AMP;" works too.
    const std::string name = LowerText(body);
    for (const auto& [n, cp] : kNamed) {
        if (name == n) {
            AppendUtf8(text, cp);
            return semi - pos + 1;
        }
    }
    return 0;
}

std::string DecodeEntities(std::string_view s) {
    std::string out, entity;
    for (size_t i = 0; i < s.size(); ++i) {
        // An unknown entity copies just the '&', and scanning resumes at the next byte.
        size_t len = s[i] == '&' ? ReadEntity(s, i, entity) : 0;
        if (len == 0) {
            out += s[i];
        } else {
            out += entity;
            // This skips the rest of the entity; the loop's ++i then passes its last byte.
            i += len - 1;
        }
    }
    return out;
}

struct Tag {
    bool closing = false;
    bool selfClosing = false;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attrs;
    size_t end = 0; // index after ">"

    // Returns the first value for a key, or an empty string when the key is absent. A missing
    // attribute and an empty one therefore look alike here; HasAttr tells them apart.
    std::string Attr(std::string_view key) const {
        for (const auto& [k, v] : attrs)
            if (k == key) return v;
        return {};
    }
    bool HasAttr(std::string_view key) const {
        for (const auto& a : attrs)
            if (a.first == key) return true;
        return false;
    }
};

// The tag that starts at s[pos] == '<'; false when none does.
bool ReadTag(std::string_view full, size_t pos, Tag& tag) {
    // The scan looks no further than kMaxTagLength bytes past the '<'. A tag whose '>' lies beyond
    // that reads as text.
    const std::string_view s = full.substr(0, std::min(full.size(), pos + kMaxTagLength));
    const size_t n = s.size();
    size_t i = pos + 1;
    tag = Tag{};
    if (i < n && s[i] == '/') {
        tag.closing = true;
        ++i;
    }
    // A '<' not followed by a letter, optionally after '/', is not a tag, so "a < b" stays text.
    if (i >= n || !IsAlpha(s[i])) return false;
    size_t start = i;
    while (i < n && IsNameChar(s[i]))
        ++i;
    // Tag and attribute names are lowercased, so the name checks in Open ignore case.
    tag.name = LowerText(s.substr(start, i - start));
    for (;;) {
        const size_t spaceStart = i;
        while (i < n && IsTagSpace(s[i]))
            ++i;
        if (i >= n) return false;
        if (s[i] == '>') {
            tag.end = i + 1;
            return true;
        }
        if (s[i] == '/' && i + 1 < n && s[i + 1] == '>') {
            tag.selfClosing = true;
            tag.end = i + 2;
            return true;
        }
        // Each attribute must follow whitespace and start with a letter. Anything else makes the
        // whole '<' plain text.
        if (i == spaceStart || !IsAlpha(s[i])) return false;
        start = i;
        while (i < n && IsNameChar(s[i]))
            ++i;
        std::string key = LowerText(s.substr(start, i - start));
        std::string value;
        size_t j = i;
        while (j < n && IsTagSpace(s[j]))
            ++j;
        // An attribute with no '=' is kept with an empty value, so HasAttr still finds it.
        if (j < n && s[j] == '=') {
            i = j + 1;
            while (i < n && IsTagSpace(s[i]))
                ++i;
            if (i >= n) return false;
            if (s[i] == '"' || s[i] == '\'') {
                // A quoted value ends at the same quote character that opened it. A quote left
                // unclosed within the window rejects the tag.
                const size_t close = s.find(s[i], i + 1);
                if (close == std::string_view::npos) return false;
                value = DecodeEntities(s.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                start = i;
                // An unquoted value stops at whitespace or '>', so in "<a href=x>" the value is
                // "x".
                while (i < n && !IsTagSpace(s[i]) && s[i] != '>')
                    ++i;
                if (i == start) return false;
                value = DecodeEntities(s.substr(start, i - start));
            }
        }
        tag.attrs.emplace_back(std::move(key), std::move(value));
    }
}

struct OpenTag {
    std::string name;
    RichStyle style;   // the style inside
    // Each entry inherits its parent's list depth, and ul and ol add one, so nested lists indent
    // deeper.
    int listDepth = 0; // lists open here and below
    bool ordered = false;
    int counter = 0; // items seen, for a list
};

class Reader {
public:
    RichDocument Read(std::string_view s) {
        std::string entity;
        for (size_t i = 0; i < s.size();) {
            const char c = s[i];
            if (c == '<') {
                // A comment is skipped whole. An unclosed comment swallows the rest of the markup.
                if (s.compare(i, 4, "<!--") == 0) {
                    const size_t close = s.find("-->", i + 4);
                    i = close == std::string_view::npos ? s.size() : close + 3;
                    continue;
                }
                Tag tag;
                if (ReadTag(s, i, tag)) {
                    // Pending text is flushed before the tag takes effect, so it keeps the style
                    // that was in force before the tag.
                    Flush();
                    if (tag.closing)
                        Close(tag.name);
                    else
                        Open(tag);
                    i = tag.end;
                    continue;
                }
                // A '<' that starts no tag is kept as text.
                AddText("<");
                ++i;
            } else if (c == '&') {
                const size_t len = ReadEntity(s, i, entity);
                AddText(len ? std::string_view(entity) : std::string_view("&"));
                i += len ? len : 1;
            } else if (c == '\r' || c == '\n') {
                // A line break in the source becomes a Break piece, and CR LF counts as one.
                AddBreak();
                i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            } else if (c == '\t') {
                Flush();
                // A tab is its own piece and counts as a space, so spaces right after it are
                // dropped.
                m_doc.pieces.push_back({RichPieceKind::Tab, "", Current(), Depth()});
                m_lineStart = false;
                m_lastSpace = true;
                ++i;
            } else if (c == ' ' || c == '\f' || c == '\v') {
                // Runs of spaces collapse to one, and spaces at a line start are dropped, so "a
                // b" gives "a b".
                if (!m_lineStart && !m_lastSpace) {
                    AddText(" ");
                    m_lastSpace = true;
                }
                ++i;
            } else {
                // Other control bytes are dropped. Bytes from 0x80 up pass through, which keeps
                // multi-byte UTF-8 sequences intact.
                if (static_cast<unsigned char>(c) >= 0x20) AddText(std::string_view(&s[i], 1));
                ++i;
            }
        }
        Flush();
        return std::move(m_doc);
    }

private:
    // With no open tags, the default style and depth 0 apply.
    RichStyle Current() const { return m_stack.empty() ? RichStyle{} : m_stack.back().style; }
    int Depth() const { return m_stack.empty() ? 0 : m_stack.back().listDepth; }

    void AddText(std::string_view text) {
        m_buffer += text;
        m_lineStart = false;
        m_lastSpace = false;
    }
    void Flush() {
        if (m_buffer.empty()) return;
        // A piece takes the style current at flush time, which is why every tag and tab flushes
        // first.
        m_doc.pieces.push_back({RichPieceKind::Text, std::move(m_buffer), Current(), Depth()});
        m_buffer.clear();
    }
    void AddBreak() {
        Flush();
        m_doc.pieces.push_back({RichPieceKind::Break, "", Current(), Depth()});
        m_lineStart = true;
        m_lastSpace = false;
    }
    void EnsureLineStart() {
        if (!m_lineStart) AddBreak();
    }

    void Push(OpenTag entry) {
        // Entries past kMaxDepth are not pushed. Text inside them keeps the style of the deepest
        // tracked entry.
        if (m_stack.size() < kMaxDepth) m_stack.push_back(std::move(entry));
    }

    void Open(const Tag& tag) {
        const std::string& name = tag.name;
        if (name == "br") {
            AddBreak();
            return;
        }
        // The new entry starts from the current style and depth, so styles nest: b inside i gives
        // bold italic.
        OpenTag entry{name, Current(), Depth()};
        RichStyle& st = entry.style;
        if (name == "b" || name == "strong") {
            st.style |= kFontBold;
        } else if (name == "i" || name == "em") {
            st.style |= kFontItalic;
        } else if (name == "u") {
            st.style |= kFontUnderline;
        } else if (name == "s" || name == "strike" || name == "del") {
            st.style |= kFontStrikeOut;
        } else if (name == "font") {
            ColorRef color = 0;
            if (ParseRichColor(tag.Attr("color"), color)) {
                st.hasColor = true;
                st.color = color;
            }
            if (const std::string face = tag.Attr("face"); !face.empty()) st.face = face;
            int size = 0;
            const std::string sizeText = tag.Attr("size");
            auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
            // A size is taken only when it is a whole decimal number from 1 to 200. Values such as
            // "12px" or "0" leave the inherited size.
            if (ec == std::errc() && end == sizeText.data() + sizeText.size() && size > 0 && size <= 200)
                st.size = size;
        } else if (name == "a") {
            // Each a with an href takes the next link index and is underlined. An a without an
            // href is still pushed but changes nothing.
            if (tag.HasAttr("href")) {
                st.link = static_cast<int>(m_doc.links.size());
                m_doc.links.push_back(tag.Attr("href"));
                st.style |= kFontUnderline;
            }
        } else if (name == "p") {
            EnsureLineStart();
        } else if (name == "ul" || name == "ol") {
            EnsureLineStart();
            entry.listDepth += 1;
            entry.ordered = name == "ol";
        } else if (name == "li") {
            EnsureLineStart();
            AddBullet(entry);
        } else {
            return; // unknown: dropped, content kept
        }
        // Self-closing tags apply their line effects but open no scope, so "<b/>" changes no
        // style.
        if (!tag.selfClosing) Push(std::move(entry));
    }

    void AddBullet(OpenTag& item) {
        OpenTag* list = nullptr;
        // The nearest enclosing ul or ol decides the marker, and an ordered list numbers its items
        // from 1.
        for (auto it = m_stack.rbegin(); it != m_stack.rend() && !list; ++it)
            if (it->name == "ul" || it->name == "ol") list = &*it;
        std::string marker = "\xE2\x80\xA2"; // bullet
        if (list && list->ordered) marker = std::to_string(++list->counter) + ".";
        if (!list) item.listDepth = 1; // a stray item is indented as in a list
        m_doc.pieces.push_back({RichPieceKind::Bullet, marker, item.style, item.listDepth});
        m_lineStart = false;
        m_lastSpace = true; // spaces after the marker are dropped
    }

    void Close(const std::string& name) {
        // Closes the innermost open tag of that name together with every tag opened after it. For
        // example, "<b><i>x</b>y" leaves y plain. A close with no match is ignored.
        for (size_t k = m_stack.size(); k-- > 0;) {
            if (m_stack[k].name != name) continue;
            m_stack.resize(k);
            // Paragraphs and lists end their line when they close, so the text after them starts
            // on a new line.
            if (name == "p" || name == "ul" || name == "ol") EnsureLineStart();
            return;
        }
    }

    RichDocument m_doc;
    std::vector<OpenTag> m_stack;
    std::string m_buffer;
    bool m_lineStart = true;
    bool m_lastSpace = false;
};

} // namespace

RichDocument ParseRichText(std::string_view markup) {
    return Reader().Read(markup);
}

bool ParseRichColor(std::string_view text, ColorRef& color) {
    auto hexValue = [](char c) -> int {
        c = Lower(c);
        if (IsDigit(c)) return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Red goes in the low byte, then green, then blue, so #FF8000 gives 0x0080FF.
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); };
    if (!text.empty() && text[0] == '#') {
        const std::string_view hex = text.substr(1);
        int v[6] = {};
        // Each of the first six characters after '#' must be a hex digit. Only exactly 3 or 6
        // digits are then accepted.
        for (size_t k = 0; k < hex.size() && k < 6; ++k)
            if ((v[k] = hexValue(hex[k])) < 0) return false;
        if (hex.size() == 6) {
            color = rgb(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
            return true;
        }
        if (hex.size() == 3) {
            // The short form repeats each digit, so #F80 means #FF8800, because 15 * 17 = 255.
            color = rgb(v[0] * 17, v[1] * 17, v[2] * 17);
            return true;
        }
        return false;
    }
    std::string name = LowerText(text);
    // An optional "cl" prefix is dropped, so "clRed" and "red" both give red.
    if (name.size() > 2 && name.compare(0, 2, "cl") == 0) name.erase(0, 2);
    static const std::pair<std::string_view, ColorRef> kNames[] = {
        {"black", rgb(0, 0, 0)},      {"white", rgb(255, 255, 255)},  {"red", rgb(255, 0, 0)},
        {"lime", rgb(0, 255, 0)},     {"green", rgb(0, 128, 0)},      {"blue", rgb(0, 0, 255)},
        {"yellow", rgb(255, 255, 0)}, {"aqua", rgb(0, 255, 255)},     {"fuchsia", rgb(255, 0, 255)},
        {"maroon", rgb(128, 0, 0)},   {"navy", rgb(0, 0, 128)},       {"olive", rgb(128, 128, 0)},
        {"purple", rgb(128, 0, 128)}, {"teal", rgb(0, 128, 128)},     {"gray", rgb(128, 128, 128)},
        {"grey", rgb(128, 128, 128)}, {"silver", rgb(192, 192, 192)}, {"orange", rgb(255, 165, 0)},
    };
    for (const auto& [n, c] : kNames) {
        if (name == n) {
            color = c;
            return true;
        }
    }
    return false;
}

} // namespace kor
