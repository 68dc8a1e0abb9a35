#pragma once
// GDI for the rich-text layout: fonts made by CreateFontW from the base font and a piece's style,
// measured on a memory DC, and the drawing of a laid-out text with ExtTextOutW.
#include <string>
#include <vector>

#include "Setup/Model/RichTextLayout.h"
#include "Setup/Model/WindowLook.h"
#include "Setup/RichText/GdiObjects.h"

namespace kor {

// FontSpec::size: points when positive, character height in pixels when negative (the way the
// message windows give "Tahoma 12 pixels"), the system's 8 points when 0.
int FontHeightFor(int size, int dpiY);

class GdiRichFonts : public IRichTextMeasure {
public:
    explicit GdiRichFonts(const FontSpec& base);
    const FontSpec& Base() const { return m_base; }

    HFONT FontFor(const RichStyle& style);
    RichFontMetrics Metrics(const RichStyle& style) override;
    int Width(const RichStyle& style, std::string_view text) override;

private:
    struct Entry {
        FontStyles styles = 0;
        std::string face;
        int size = 0;
        UniqueGdiObject font;
        RichFontMetrics metrics;
    };
    Entry& EntryFor(const RichStyle& style);

    FontSpec m_base;
    UniqueMemoryDc m_dc;
    int m_dpiY = 96;
    std::vector<Entry> m_fonts;
};

// Text in the piece's colour, else linkColor inside links, else textColor; background untouched.
void DrawRichText(HDC dc, const RichLayout& layout, GdiRichFonts& fonts, COLORREF textColor,
                  COLORREF linkColor);

} // namespace kor
