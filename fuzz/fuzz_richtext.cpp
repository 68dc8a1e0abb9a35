// The rich-text reader and layout on arbitrary markup: every link a piece or a link box names
// exists, lines go down the page, and no fragment but a lone unbreakable character pokes out of
// the width. The first byte picks the width.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Setup/Model/RichTextLayout.h"

namespace {

// Every code point 7 pixels (9 in bold); sized fonts as tall as their size.
class Measure : public kor::IRichTextMeasure {
public:
    kor::RichFontMetrics Metrics(const kor::RichStyle& style) override {
        const int h = style.size ? style.size : 12;
        return {h, h * 4 / 5};
    }
    int Width(const kor::RichStyle& style, std::string_view text) override {
        int n = 0;
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        return n * ((style.style & kor::kFontBold) ? 9 : 7);
    }
};

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int width = data[0] * 4; // 0 means no wrapping
    const std::string_view markup(reinterpret_cast<const char*>(data + 1), size - 1);
    const kor::RichDocument doc = kor::ParseRichText(markup);
    const int links = static_cast<int>(doc.links.size());
    for (const kor::RichPiece& p : doc.pieces)
        Check(p.style.link >= -1 && p.style.link < links);

    Measure measure;
    const kor::RichLayout layout = kor::LayoutRichText(doc, width, measure);
    int lastY = 0;
    for (const kor::RichFragment& f : layout.fragments) {
        Check(f.y >= lastY - 200 && f.y + f.height <= layout.height + 200);
        lastY = std::max(lastY, f.y);
        const std::string_view text(f.text);
        const bool lone = text.find_first_not_of(' ') == std::string_view::npos ||
                          measure.Width(f.style, text.substr(0, text.find_last_not_of(' ') + 1)) <= 9;
        if (width > 0 && !f.bullet && f.x < width && !lone)
            Check(f.x + measure.Width(f.style, text.substr(0, text.find_last_not_of(' ') + 1)) <= width);
    }
    for (const kor::RichLinkBox& box : layout.linkBoxes) {
        Check(box.link >= 0 && box.link < links);
        Check(kor::LinkAt(layout, box.left, box.top) >= 0);
    }
    return 0;
}
