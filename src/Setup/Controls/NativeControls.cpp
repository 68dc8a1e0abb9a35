/*
 * Wraps a system combo box or button in a UniqueWindow that holds its handle. Each setter sends
 * the matching standard message and does nothing while no window exists. Selected then reports -1,
 * the value CB_GETCURSEL itself returns when nothing is selected.
 */
#include "Setup/Controls/NativeControls.h"

#include "Platform/Win32/WinText.h"

namespace kor {

bool NativeControl::Create(HWND parent, const wchar_t* className, int id, const std::string& text,
                           DWORD style, const RECT& b) {
    // When CreateWindowExW fails, Reset receives null and Valid makes Create return false.
    m_window.Reset(CreateWindowExW(0, className, ToWide(text).c_str(), WS_CHILD | WS_CLIPSIBLINGS | style,
                                   b.left, b.top, b.right - b.left, b.bottom - b.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr));
    return m_window.Valid();
}

void NativeControl::SetVisible(bool visible) {
    if (m_window) ShowWindow(m_window.Get(), visible ? SW_SHOWNA : SW_HIDE);
}

void NativeControl::MoveTo(int x, int y) {
    if (m_window)
        SetWindowPos(m_window.Get(), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeControl::SetText(const std::string& text) {
    if (m_window) SetWindowTextW(m_window.Get(), ToWide(text).c_str());
}

void NativeControl::SetFont(HFONT font) {
    // TRUE asks the control to redraw with the new font at once; the control does not take over
    // the font, so the caller must keep it alive.
    if (m_window) SendMessageW(m_window.Get(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void NativeControl::SetItems(const std::vector<std::string>& items) {
    if (!m_window) return;
    // Clearing first makes the list hold exactly the given items; CB_ADDSTRING copies each string,
    // so the temporary wide string may end after the call.
    SendMessageW(m_window.Get(), CB_RESETCONTENT, 0, 0);
    for (const std::string& item : items)
        SendMessageW(m_window.Get(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(item).c_str()));
}

int NativeControl::Selected() const {
    return m_window ? static_cast<int>(SendMessageW(m_window.Get(), CB_GETCURSEL, 0, 0)) : -1;
}

void NativeControl::Select(int index) {
    if (m_window) SendMessageW(m_window.Get(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void NativeControl::SetChecked(bool checked) {
    if (m_window) SendMessageW(m_window.Get(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

} // namespace kor
