#pragma once
// Lays a rich-text document out in lines of a given width: word wrap, tab stops, list indents,
// baselines shared by the fragments of a line, and the rectangles of the links. The measuring is
// the drawing layer's (GDI in the program, a fixed-width fake in the tests).
#include <string>
#include <string_view>
#include <vector>

#include "Setup/Model/RichTextMarkup.h"

namespace kor {

struct RichFontMetrics {
    int height = 0; // ascent + descent
    int ascent = 0;
};

class IRichTextMeasure {
public:
    virtual ~IRichTextMeasure() = default;
    virtual RichFontMetrics Metrics(const RichStyle& style) = 0;
    // Advance width of a UTF-8 text on one line.
    virtual int Width(const RichStyle& style, std::string_view text) = 0;
};

struct RichFragment {
    int x = 0, y = 0; // top-left of the text cell
    int width = 0, height = 0;
    std::string text;
    RichStyle style;
    bool bullet = false;
};

struct RichLinkBox {
    int link = -1;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const RichLinkBox&) const = default;
};

struct RichLayout {
    std::vector<RichFragment> fragments;
    std::vector<RichLinkBox> linkBoxes; // one per fragment of a link, spanning its line's height
    int width = 0;                      // widest line
    int height = 0;                     // all lines
};

// width <= 0: no wrapping. A word wider than a line is broken between characters.
RichLayout LayoutRichText(const RichDocument& doc, int width, IRichTextMeasure& measure);

// The link under a point, -1 for none.
int LinkAt(const RichLayout& layout, int x, int y);

} // namespace kor
