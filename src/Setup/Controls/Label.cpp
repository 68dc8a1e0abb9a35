/*
 * Paints a label's text in its own font and colour over the skin or over a solid fill. It measures
 * the text with the same font through DT_CALCRECT, so the measured size matches what Paint draws.
 */
#include "Setup/Controls/Label.h"

#include "Platform/Win32/WinText.h"

namespace kor {

void Label::SetFont(HFONT font) {
    m_font = font;
    Invalidate();
}

void Label::SetColor(COLORREF color) {
    m_color = color;
    Invalidate();
}

int Label::TextWidth() const {
    HDC dc = GetDC(Hwnd());
    // If GetDC fails, the width reported is zero.
    if (!dc) return 0;
    const std::wstring text = ToWide(Text());
    RECT r{0, 0, 0, 0};
    {
        SelectScope font(dc, m_font);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    }
    ReleaseDC(Hwnd(), dc);
    return r.right - r.left;
}

void Label::FitText() {
    HDC dc = GetDC(Hwnd());
    if (!dc) return;
    std::wstring text = ToWide(Text());
    // An empty text is measured as one space, so the fitted label keeps one line's height instead
    // of collapsing to zero.
    if (text.empty()) text = L" ";
    RECT r{0, 0, 0, 0};
    {
        SelectScope font(dc, m_font);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    }
    ReleaseDC(Hwnd(), dc);
    const RECT b = Bounds();
    // The label keeps its top-left corner and takes the measured size, plus 2 pixels of width.
    SetBounds(RECT{b.left, b.top, b.left + r.right + 2, b.top + r.bottom});
}

void Label::Paint(HDC dc, const RECT& client) {
    // CLR_INVALID means no fill, so the skin painted by the base class shows through.
    if (m_fill != CLR_INVALID) {
        UniqueBrush fill(CreateSolidBrush(m_fill));
        FillRect(dc, &client, fill.Get());
    }
    const std::wstring text = ToWide(Text());
    SelectScope font(dc, m_font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, m_color);
    RECT r = client;
    // Line breaks in the text always count; long lines wrap only when asked.
    UINT format = DT_NOPREFIX | (m_wrap ? DT_WORDBREAK : 0) | (m_right ? DT_RIGHT : DT_LEFT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

} // namespace kor
