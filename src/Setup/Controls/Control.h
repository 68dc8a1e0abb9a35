#pragma once
// The base of the skin's controls: a real child window whose text is its caption and whose
// control id stays fixed, painted double-buffered over the part of the skin under it.
#include <functional>
#include <string>

#include <windows.h>

#include "Setup/Gdi/GdiHandles.h"

namespace kor {

// Paints the skin (the window's background picture) that lies under a rectangle of the form.
class ISkinBackground {
public:
    virtual ~ISkinBackground() = default;
    // formRect: the rectangle in the form's client coordinates; drawn at (0, 0) of dc.
    virtual void PaintBackground(HDC dc, const RECT& formRect) = 0;
};

class Control {
public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Creates the child window (hidden unless style has WS_VISIBLE).
    bool Create(HWND parent, int id, const std::string& text, const RECT& bounds, DWORD style = 0);
    HWND Hwnd() const { return m_hwnd; }
    int Id() const { return m_id; }

    void SetText(const std::string& text);
    std::string Text() const;
    void SetVisible(bool visible);
    bool Visible() const;
    void SetEnabled(bool enabled);
    void MoveTo(int x, int y);
    void SetBounds(const RECT& bounds);
    RECT Bounds() const; // in the parent's client coordinates
    void Invalidate();
    void SetSkin(ISkinBackground* skin) { m_skin = skin; }

    std::function<void()> onMouseEnter;
    std::function<void()> onMouseLeave;
    std::function<void(int x, int y)> onMouseMove;
    std::function<void()> onClick;

protected:
    virtual LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Draws the control over the skin already painted into dc.
    virtual void Paint(HDC dc, const RECT& client) {}
    void PaintSkin(HDC dc, const RECT& client);
    bool MouseInside() const { return m_mouseInside; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void TrackLeave();

    HWND m_hwnd = nullptr;
    int m_id = 0;
    ISkinBackground* m_skin = nullptr;
    bool m_mouseInside = false;
};

// Registers a window class once per process; returns its atom name.
const wchar_t* ControlClassName();

} // namespace kor
