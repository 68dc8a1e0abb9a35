/*
 * Gives every skinned control a real child window of one shared class, then swaps that window's
 * procedure so messages reach the owning Control object, whose pointer sits in GWLP_USERDATA.
 * Handle paints the skin under the control and then the subclass's Paint in one buffered pass. It
 * turns mouse moves into enter, move and leave callbacks and a left button release into onClick.
 * The destructor clears the pointer and restores the default procedure before destroying the
 * window, so messages sent then no longer reach the object. The other methods are thin wrappers
 * that do nothing while no window exists.
 */
#include "Setup/Controls/Control.h"

#include "Platform/Win32/WinText.h"

namespace kor {

namespace {

constexpr wchar_t kClassName[] = L"KorSkinControl";

} // namespace

const wchar_t* ControlClassName() {
    // The lambda runs once, on the first call, and the static keeps its outcome; if registration
    // failed, every later call also returns null and Create fails.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // CS_DBLCLKS makes double clicks arrive as WM_LBUTTONDBLCLK, which derived controls treat
        // like a press.
        wc.style = CS_DBLCLKS;
        // The default procedure is the class procedure because Create installs Control::WindowProc
        // for each window only after creation; messages sent during CreateWindowExW itself reach
        // only the default.
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered ? kClassName : nullptr;
}

Control::~Control() {
    if (m_hwnd) {
        // Cleared first so that WindowProc hands the messages DestroyWindow sends to the default
        // procedure; the derived parts of the object are already gone when this base destructor
        // runs.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
        DestroyWindow(m_hwnd);
    }
}

bool Control::Create(HWND parent, int id, const std::string& text, const RECT& b, DWORD style) {
    const wchar_t* cls = ControlClassName();
    if (!cls) return false;
    m_id = id;
    // The control id travels as the HMENU, so it is the id the parent sees in notifications.
    m_hwnd = CreateWindowExW(0, cls, ToWide(text).c_str(), WS_CHILD | WS_CLIPSIBLINGS | style, b.left, b.top,
                             b.right - b.left, b.bottom - b.top, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                             nullptr);
    if (!m_hwnd) return false;
    // The pointer goes in before the procedure is swapped, so the first message routed through
    // WindowProc already finds this object.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::WindowProc));
    return true;
}

LRESULT CALLBACK Control::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null before Create has stored the pointer or after the destructor has cleared it; the
    // default procedure handles those messages.
    auto* self = reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

void Control::TrackLeave() {
    // A TME_LEAVE request lapses once WM_MOUSELEAVE is delivered, which is why Handle asks again
    // on the first move after each leave.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hwnd;
    TrackMouseEvent(&track);
}

LRESULT Control::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // The background is not erased here, because WM_PAINT repaints the whole client in one
        // buffered pass; erasing first would make the control flicker.
        return 1;
    case WM_PAINT:
        PaintBuffered(m_hwnd, [this](HDC dc, const RECT& client) {
            PaintSkin(dc, client);
            Paint(dc, client);
        });
        return 0;
    case WM_MOUSEMOVE:
        if (!m_mouseInside) {
            m_mouseInside = true;
            TrackLeave();
            if (onMouseEnter) onMouseEnter();
        }
        // The casts to short keep negative coordinates, which can arrive while the mouse is
        // captured outside the window.
        if (onMouseMove) onMouseMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    case WM_MOUSELEAVE:
        m_mouseInside = false;
        if (onMouseLeave) onMouseLeave();
        return 0;
    case WM_LBUTTONUP:
        if (onClick) onClick();
        return 0;
    case WM_SETTEXT: {
        // The text is the caption, so new text must be repainted; FALSE because the buffered paint
        // covers the whole client anyway.
        LRESULT r = DefWindowProcW(m_hwnd, message, wParam, lParam);
        InvalidateRect(m_hwnd, nullptr, FALSE);
        return r;
    }
    default:
        return DefWindowProcW(m_hwnd, message, wParam, lParam);
    }
}

void Control::PaintSkin(HDC dc, const RECT& client) {
    if (!m_skin) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    RECT inForm = client;
    // The two corners map as two POINTs into the parent's client coordinates; e.g. a 80 by 20
    // control placed at (40, 10) on the form asks the skin for (40, 10, 120, 30).
    MapWindowPoints(m_hwnd, GetParent(m_hwnd), reinterpret_cast<POINT*>(&inForm), 2);
    m_skin->PaintBackground(dc, inForm);
}

void Control::SetText(const std::string& text) {
    if (m_hwnd) SetWindowTextW(m_hwnd, ToWide(text).c_str());
}

std::string Control::Text() const {
    if (!m_hwnd) return {};
    // One extra character leaves room for the terminating null; the resize then trims the string
    // to the count GetWindowTextW reports copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(m_hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_hwnd, text.data(), static_cast<int>(text.size()))));
    return FromWide(text);
}

void Control::SetVisible(bool visible) {
    // SW_SHOWNA shows the control without activating it; the comparison skips calls that would
    // change nothing.
    if (m_hwnd && Visible() != visible) ShowWindow(m_hwnd, visible ? SW_SHOWNA : SW_HIDE);
}

bool Control::Visible() const {
    return m_hwnd && (GetWindowLongW(m_hwnd, GWL_STYLE) & WS_VISIBLE);
}

void Control::SetEnabled(bool enabled) {
    if (m_hwnd) EnableWindow(m_hwnd, enabled);
}

void Control::MoveTo(int x, int y) {
    if (m_hwnd) SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetBounds(const RECT& b) {
    if (m_hwnd)
        SetWindowPos(m_hwnd, nullptr, b.left, b.top, b.right - b.left, b.bottom - b.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Control::Bounds() const {
    RECT r{};
    if (!m_hwnd) return r;
    GetWindowRect(m_hwnd, &r);
    // GetWindowRect gives screen coordinates; mapping from the desktop (null) to the parent yields
    // the same frame that SetBounds and MoveTo take.
    MapWindowPoints(nullptr, GetParent(m_hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void Control::Invalidate() {
    if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE);
}

} // namespace kor
