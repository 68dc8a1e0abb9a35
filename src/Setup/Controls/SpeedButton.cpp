/*
 * Draws a text-only button whose text colour follows its state: normal, hot or pressed. It calls
 * onClick when a press that began on the button is released inside it. The mouse is captured on
 * the press, so the release comes back here even after the cursor has left.
 */
#include "Setup/Controls/SpeedButton.h"

#include "Platform/Win32/WinText.h"

namespace kor {

void SpeedButton::SetFont(HFONT font) {
    m_font = font;
    Invalidate();
}

void SpeedButton::SetColors(COLORREF normal, COLORREF hot, COLORREF down) {
    m_colors[0] = normal;
    m_colors[1] = hot;
    m_colors[2] = down;
    Invalidate();
}

void SpeedButton::ResetState() {
    if (!m_hot && !m_down) return;
    m_hot = m_down = false;
    Invalidate();
}

LRESULT SpeedButton::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        // TRUE keeps the default handling from setting the arrow cursor back over the hand.
        return TRUE;
    case WM_MOUSEMOVE:
        if (!m_hot) {
            m_hot = true;
            Invalidate();
        }
        break;
    case WM_MOUSELEAVE:
        // Leaving the button clears both the hot and the pressed look.
        m_hot = m_down = false;
        Invalidate();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        m_down = true;
        SetCapture(Hwnd());
        Invalidate();
        if (onMouseDown) onMouseDown();
        return 0;
    case WM_LBUTTONUP: {
        const bool wasDown = m_down;
        m_down = false;
        if (GetCapture() == Hwnd()) ReleaseCapture();
        Invalidate();
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        RECT client;
        GetClientRect(Hwnd(), &client);
        // wasDown ignores releases with no press on this button first; the point test cancels a
        // press that is released outside the button.
        if (wasDown && PtInRect(&client, p) && onClick) onClick();
        return 0;
    }
    default:
        break;
    }
    return Control::Handle(message, wParam, lParam);
}

void SpeedButton::Paint(HDC dc, const RECT& client) {
    const std::wstring text = ToWide(Text());
    SelectScope font(dc, m_font);
    SetBkMode(dc, TRANSPARENT);
    // The pressed colour takes precedence over hot: index 2 when down, 1 when hot, 0 otherwise.
    SetTextColor(dc, m_colors[m_down ? 2 : m_hot ? 1 : 0]);
    RECT r = client;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_SINGLELINE | DT_VCENTER | (m_centred ? DT_CENTER : DT_LEFT) | DT_NOPREFIX);
}

} // namespace kor
