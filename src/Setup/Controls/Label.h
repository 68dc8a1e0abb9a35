#pragma once
// A label drawn over the skin: its own text colour and font, optionally word-wrapped or
// right-aligned, or filled with a solid colour (the status bar).
#include "Setup/Controls/Control.h"

namespace kor {

class Label : public Control {
public:
    void SetFont(HFONT font); // borrowed: the owner keeps it alive
    void SetColor(COLORREF color);
    void SetWordWrap(bool wrap) { m_wrap = wrap; }
    void SetRightAligned(bool right) { m_right = right; }
    // A solid fill instead of the skin; CLR_INVALID for transparent.
    void SetFill(COLORREF fill) { m_fill = fill; }
    // Width of the text on one line in the label's font.
    int TextWidth() const;
    // Resizes the label to its text (line breaks kept, no wrapping).
    void FitText();

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    HFONT m_font = nullptr;
    COLORREF m_color = RGB(255, 255, 255);
    COLORREF m_fill = CLR_INVALID;
    bool m_wrap = false;
    bool m_right = false;
};

} // namespace kor
