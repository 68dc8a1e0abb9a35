/*
 * Supplies fonts, measuring and drawing for the rich-text layout. GdiRichFonts caches one HFONT
 * and its metrics for each combination of styles, face and size, and measures on a memory DC
 * compatible with the screen. The layout calls Metrics and Width, and DrawRichText later asks the
 * same cache for each fragment's font, so text is drawn in the fonts it was measured with.
 */
#include "Setup/RichText/GdiRichText.h"

#include <vector>

#include "Platform/Win32/WinText.h"

namespace kor {

int FontHeightFor(int size, int dpiY) {
    // A negative size is already a GDI character height and passes through unchanged. A positive
    // point size becomes a negative pixel height: 9 points at 96 dpi gives -MulDiv(9, 96, 72) =
    // -12.
    if (size < 0) return size;
    if (size == 0) size = 8;
    return -::MulDiv(size, dpiY, 72);
}

GdiRichFonts::GdiRichFonts(const FontSpec& base) : m_base(base), m_dc(::CreateCompatibleDC(nullptr)) {
    // Without a DC, m_dpiY stays 96 and every Width is 0.
    if (m_dc) m_dpiY = ::GetDeviceCaps(m_dc.Get(), LOGPIXELSY);
}

GdiRichFonts::Entry& GdiRichFonts::EntryFor(const RichStyle& style) {
    // Piece styles are ORed onto the base style, so a piece cannot remove a base bold or italic.
    const FontStyles styles = static_cast<FontStyles>(m_base.style | style.style);
    const std::string& face = style.face.empty() ? m_base.name : style.face;
    const int size = style.size ? style.size : m_base.size;
    // This is a linear search, and entries are never removed. Vector growth moves them, so a
    // returned reference stays valid only until the next new entry.
    for (Entry& e : m_fonts)
        if (e.styles == styles && e.size == size && e.face == face) return e;

    Entry e;
    e.styles = styles;
    e.face = face;
    e.size = size;
    // When neither the base nor the style names a face, Tahoma is used, but the cache key keeps
    // the empty face.
    const std::wstring wideFace = ToWide(face.empty() ? std::string("Tahoma") : face);
    e.font.Reset(
        ::CreateFontW(FontHeightFor(size, m_dpiY), 0, 0, 0, (styles & kFontBold) ? FW_BOLD : FW_NORMAL,
                      (styles & kFontItalic) ? TRUE : FALSE, (styles & kFontUnderline) ? TRUE : FALSE,
                      (styles & kFontStrikeOut) ? TRUE : FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, wideFace.c_str()));
    // If the requested face cannot be created, a plain Tahoma of the same height takes its place.
    if (!e.font)
        e.font.Reset(::CreateFontW(FontHeightFor(size, m_dpiY), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                                   0, 0, DEFAULT_QUALITY, 0, L"Tahoma"));
    TEXTMETRICW tm{};
    if (m_dc && e.font) {
        SelectedObject sel(m_dc.Get(), e.font.Get());
        ::GetTextMetricsW(m_dc.Get(), &tm);
    }
    // With no font or no DC, tm stays zeroed, so the height and ascent are 0.
    e.metrics = {static_cast<int>(tm.tmHeight), static_cast<int>(tm.tmAscent)};
    m_fonts.push_back(std::move(e));
    return m_fonts.back();
}

HFONT GdiRichFonts::FontFor(const RichStyle& style) {
    return static_cast<HFONT>(EntryFor(style).font.Get());
}

RichFontMetrics GdiRichFonts::Metrics(const RichStyle& style) {
    return EntryFor(style).metrics;
}

int GdiRichFonts::Width(const RichStyle& style, std::string_view text) {
    if (!m_dc || text.empty()) return 0;
    const std::wstring wide = ToWide(text);
    SelectedObject sel(m_dc.Get(), FontFor(style));
    SIZE size{};
    if (!::GetTextExtentPoint32W(m_dc.Get(), wide.c_str(), static_cast<int>(wide.size()), &size)) return 0;
    return size.cx;
}

void DrawRichText(HDC dc, const RichLayout& layout, GdiRichFonts& fonts, COLORREF textColor,
                  COLORREF linkColor) {
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const UINT oldAlign = ::SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
    const COLORREF oldColor = ::GetTextColor(dc);
    RECT clip{};
    const bool clipped = ::GetClipBox(dc, &clip) != ERROR;
    for (const RichFragment& f : layout.fragments) {
        // Fragments lying wholly above or below the clip box are skipped; when there is no clip
        // box, every fragment is drawn.
        if (clipped && (f.y > clip.bottom || f.y + f.height < clip.top)) continue;
        const RichStyle& st = f.style;
        ::SetTextColor(dc, st.hasColor ? st.color : st.link >= 0 ? linkColor : textColor);
        SelectedObject sel(dc, fonts.FontFor(st));
        const std::wstring wide = ToWide(f.text);
        // Glyphs go where the layout measured them: without explicit advances some renderers
        // place them by unrounded widths and the text drifts from its underline and neighbours.
        const int n = static_cast<int>(wide.size());
        std::vector<INT> advances(wide.size());
        SIZE size{};
        if (n > 0 && ::GetTextExtentExPointW(dc, wide.c_str(), n, 0, nullptr, advances.data(), &size)) {
            // GetTextExtentExPointW gives cumulative extents. Walking backwards turns them into
            // per-glyph advances: 7, 13, 20 become 7, 6, 7.
            for (int i = n - 1; i > 0; --i)
                advances[i] -= advances[i - 1];
            ::ExtTextOutW(dc, f.x, f.y, 0, nullptr, wide.c_str(), static_cast<UINT>(n), advances.data());
        } else {
            ::ExtTextOutW(dc, f.x, f.y, 0, nullptr, wide.c_str(), static_cast<UINT>(n), nullptr);
        }
    }
    ::SetTextColor(dc, oldColor);
    ::SetTextAlign(dc, oldAlign);
    ::SetBkMode(dc, oldMode);
}

} // namespace kor
