/*
 * Tests ParseRichText, the reader for an HTML-like markup dialect, and ParseRichColor. Describe
 * flattens a document's pieces into one line, with breaks, tabs, bullets and styled text each in a
 * fixed notation, so each case compares a whole parse to one string. The cases pin whitespace
 * collapsing, tag synonyms and nesting, colours, fonts, links, entities, comments, paragraphs and
 * lists, and show that anything failing to parse as a tag stays literal text. The last test bounds
 * the time taken and the output size on hostile input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Setup/Model/RichTextMarkup.h"

using namespace kor;

namespace {

// One line per document: pieces joined by "/"; a text piece with a style carries it in brackets
// (b i u s, #RRGGBB colour, @face, +size, L<link>), list depth as ^n, bullets as *marker.
std::string Describe(const RichDocument& doc) {
    std::string out;
    for (const RichPiece& p : doc.pieces) {
        if (!out.empty()) out += "/";
        switch (p.kind) {
        case RichPieceKind::Break:
            out += "BR";
            // Break and Tab pieces print only their name and skip the style flags. A Bullet falls
            // through to print its marker text with the flags.
            continue;
        case RichPieceKind::Tab:
            out += "TAB";
            continue;
        case RichPieceKind::Bullet:
            out += "*";
            break;
        case RichPieceKind::Text:
            break;
        }
        std::string flags;
        const RichStyle& s = p.style;
        if (s.style & kFontBold) flags += "b";
        if (s.style & kFontItalic) flags += "i";
        if (s.style & kFontUnderline) flags += "u";
        if (s.style & kFontStrikeOut) flags += "s";
        if (s.hasColor) {
            char hex[8];
            // ColorRef keeps red in the low byte, so the bytes are printed from low to high to
            // give #RRGGBB: 0x302010 prints as #102030. The 8-byte buffer holds '#', six digits
            // and the terminator.
            std::snprintf(hex, sizeof hex, "#%02X%02X%02X", s.color & 0xFF, (s.color >> 8) & 0xFF,
                          (s.color >> 16) & 0xFF);
            flags += hex;
        }
        if (!s.face.empty()) flags += "@" + s.face;
        if (s.size) flags += "+" + std::to_string(s.size);
        // link is an index into doc.links, and a negative value means the piece is not in a link.
        if (s.link >= 0) flags += "L" + std::to_string(s.link);
        if (!flags.empty()) out += "(" + flags + ")";
        out += p.text;
        // indent is the list depth, so nested lists print ^2.
        if (p.indent) out += "^" + std::to_string(p.indent);
    }
    return out;
}

} // namespace

// Runs of spaces collapse to one, and so does the space after a break. A closing </b> also ends an
// inner <i> opened after it, and the later </i> is ignored. Unknown tags such as span and script
// vanish while their text stays. An anchor without href gets no link, but an empty href does. A
// short #0a0 doubles each digit, and colours that fail to parse leave the text unstyled.
TEST(RichTextMarkup, ReadsTheDialect) {
    const struct {
        const char* markup;
        const char* pieces;
    } cases[] = {
        {"Hello   world", "Hello world"},
        {"<b>x</b><i>y</i><u>z</u><s>w</s>", "(b)x/(i)y/(u)z/(s)w"},
        {"<strong>x</strong><em>y</em><strike>z</strike><del>w</del>", "(b)x/(i)y/(s)z/(s)w"},
        {"<b>a<i>b</i>c</b>", "(b)a/(bi)b/(b)c"},
        {"<B>x</B><I >y</i>", "(b)x/(i)y"},
        {"a<br>b<BR/>c<br />d", "a/BR/b/BR/c/BR/d"},
        {"a\r\nb\nc\rd", "a/BR/b/BR/c/BR/d"},
        {"<font color=\"#FF0000\">r</font><font color='#0a0'>g</font>", "(#FF0000)r/(#00AA00)g"},
        {"<font color=clNavy>n</font><font color=\"Red\">r</font>", "(#000080)n/(#FF0000)r"},
        {"<font color=\"#GG0000\">bad</font><font color=\"#1234\">bad</font>", "bad/bad"},
        {"<font face=\"Arial\" size=14>x</font><font size=0>y</font><font size=1x>z</font>",
         "(@Arial+14)x/y/z"},
        {"<font color=blue><b>x</b></font>", "(b#0000FF)x"},
        {"go <a href=\"http://x\">here</a> now", "go /(uL0)here/ now"},
        {"<a name=top>anchor</a> <a href=\"\">empty</a>", "anchor/ /(uL0)empty"},
        // Unclosed, stray and crossed tags.
        {"<b>bold to the end", "(b)bold to the end"},
        {"a</b>b", "a/b"},
        {"<b>a<i>b</b>c</i>", "(b)a/(bi)b/c"},
        // What is not a tag is text.
        {"a < b and 3<4 <> </ >", "a < b and 3<4 <> </ >"},
        {"<b x=\"unclosed>text", "<b x=\"unclosed>text"},
        {"<b x=>t</b>", "<b x=>t"},
        {"<bx=1>t", "<bx=1>t"},
        {"<span class=x>t</span><script>s</script>", "t/s"},
        {"&lt;b&gt; &amp; &#65;&#x42;&#X43; &bogus; &amp &#xZZ;&#0;",
         "<b> & ABC &bogus; &amp \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a&nbsp;&nbsp;b", "a\xC2\xA0\xC2\xA0"
                           "b"},
        {"a<!-- <b> -->b", "ab"},
        {"a<!-- never closed <b>x</b>", "a"},
        {"  a  <b> b</b>  ", "a /(b)b/ "},
        {"x<br>   y", "x/BR/y"},
        {"Current\tVer. : 1.0", "Current/TAB/Ver. : 1.0"},
        {"\x01\x02x\x7F", "x\x7F"},
        {"x<p>para</p>y", "x/BR/para/BR/y"},
        {"<p>first</p><p>second</p>", "first/BR/second/BR"},
        {"<ul><li>one<li>  two</ul>after", "*\xE2\x80\xA2^1/one^1/BR/*\xE2\x80\xA2^1/two^1/BR/after"},
        {"<ol><li>a</li><li>b</li></ol>", "*1.^1/a^1/BR/*2.^1/b^1/BR"},
        {"<ul><li>a<ol><li>b</ol></ul>", "*\xE2\x80\xA2^1/a^1/BR/*1.^2/b^2/BR"},
        {"<li>stray", "*\xE2\x80\xA2^1/stray^1"},
        {"<ul><li></li><li>x</ul>", "*\xE2\x80\xA2^1/BR/*\xE2\x80\xA2^1/x^1/BR"},
        {"", ""},
    };
    // Invalid entities stay literal, while &#0; and a bad hex reference become the same three-byte
    // sequence. A comment that is never closed drops the rest of the text. Each <li> adds a
    // bullet, numbered in <ol>, and a break, with depth rising inside nested lists. A stray <li>
    // outside a list acts as depth 1.
    for (const auto& c : cases) {
        EXPECT_EQ(Describe(ParseRichText(c.markup)), c.pieces) << c.markup;
    }
}

// Link addresses are kept apart from the text in doc.links, in order of appearance. Entities in
// them are decoded (&amp; becomes &) and a quoted > stays part of the address. Every piece inside
// a link shares its index and gains underline.
TEST(RichTextMarkup, KeepsLinkAddresses) {
    const RichDocument doc = ParseRichText("<a href=\"http://a/?x=1&amp;y=2\">one</a>"
                                           "<A HREF='mailto:x@y'>two <b>bold</b></A>"
                                           "<a href=\"x>y\">three</a>");
    EXPECT_EQ(doc.links, (std::vector<std::string>{"http://a/?x=1&y=2", "mailto:x@y", "x>y"}));
    EXPECT_EQ(Describe(doc), "(uL0)one/(uL1)two /(buL1)bold/(uL2)three");
}

TEST(RichTextMarkup, Colours) {
    const struct {
        const char* text;
        bool ok;
        ColorRef color;
    } cases[] = {
        {"#102030", true, 0x302010},
        {"#fff", true, 0xFFFFFF},
        {"#ABCDEF", true, 0xEFCDAB},
        {"clRed", true, 0x0000FF},
        {"GREEN", true, 0x008000},
        {"grey", true, 0x808080},
        {"#12345", false, 0},
        {"#", false, 0},
        {"", false, 0},
        {"cl", false, 0},
        {"crimson", false, 0},
        {"102030", false, 0},
    };
    for (const auto& c : cases) {
        // The colour is preset to a value no case expects, so a successful parse must overwrite
        // it. Names match in any letter case, with or without the cl prefix, "#fff" expands to
        // FFFFFF, and digits without '#' are refused.
        ColorRef color = 0xDEAD;
        EXPECT_EQ(ParseRichColor(c.text, color), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(color, c.color) << c.text;
        }
    }
}

// Texts come from discs and servers: floods of tags, unclosed quotes and comments must neither
// crash nor take long.
TEST(RichTextMarkup, HostileTextsStayCheap) {
    // Appends whole units until the size reaches bytes, so the result can overshoot by up to one
    // unit less a byte.
    const auto repeat = [](const std::string& unit, size_t bytes) {
        std::string out;
        while (out.size() < bytes)
            out += unit;
        return out;
    };
    const size_t k100 = 100 * 1024;
    const std::string texts[] = {
        repeat("<b>", k100) + "end",
        repeat("<b><i>", k100 / 2) + repeat("</u></s>", k100 / 2),
        repeat("<a href=\"", k100),
        repeat("<a x='", k100),
        repeat("<", k100),
        repeat("&#x1F600;&amp", k100),
        "<!--" + repeat("<b>", k100),
        repeat("<ul><li>", k100),
        repeat("word ", k100),
        repeat(std::string(1, 'x'), k100),
    };
    for (const std::string& text : texts) {
        const auto start = std::chrono::steady_clock::now();
        const RichDocument doc = ParseRichText(text);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_LT(ms, 1000) << text.substr(0, 20);
        size_t textBytes = 0;
        for (const RichPiece& p : doc.pieces)
            textBytes += p.text.size();
        // Decoded text may grow, but to at most twice the input size, so no input sequence expands
        // without bound.
        EXPECT_LE(textBytes, text.size() * 2) << text.substr(0, 20);
    }
    // The deepest nesting is bounded; the text is still all there.
    const RichDocument deep = ParseRichText(repeat("<b>", 3 * 1000) + "end");
    ASSERT_FALSE(deep.pieces.empty());
    EXPECT_EQ(deep.pieces.back().text, "end");
    // After 3000 nested <b> tags the last piece is plain bold, the same single flag as one <b>
    // gives.
    EXPECT_EQ(deep.pieces.back().style.style, kFontBold);
}
