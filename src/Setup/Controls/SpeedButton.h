#pragma once
// A flat button drawn as its caption over the skin, in one of three colours: normal, under the
// mouse, and while the left button is down. Shows the hand cursor.
#include "Setup/Controls/Control.h"

namespace kor {

class SpeedButton : public Control {
public:
    void SetFont(HFONT font); // borrowed
    void SetColors(COLORREF normal, COLORREF hot, COLORREF down);
    // Forces the shown colour back to normal (the mouse left for the skin).
    void ResetState();
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // The caption in the middle of the button instead of at its left edge.
    void SetCentred(bool centred) { m_centred = centred; }

    std::function<void()> onMouseDown;

protected:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& client) override;

private:
    HFONT m_font = nullptr;
    COLORREF m_colors[3] = {RGB(0, 0, 0), RGB(128, 128, 0), RGB(255, 0, 0)};
    bool m_hot = false;
    bool m_down = false;
    int m_tag = 0;
    bool m_centred = false;
};

} // namespace kor
