/*
 * Runs the message windows that both boxes share. Create registers the window class and creates a
 * popup centred on the work area, passing this so that Proc can bind the object to its HWND at
 * WM_NCCREATE; OnCreate then adds the derived form's controls. ShowModal disables the owner and
 * pumps messages until Close sets m_closed, the window is destroyed or WM_QUIT arrives. A click
 * arrives as WM_COMMAND, is matched by control ID against the form's Buttons, and Answer turns it
 * into Result through the form's answerOf function before closing.
 */
#include "Setup/Messages/MessageForm.h"

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinText.h"

namespace kor {

MessageForm::MessageForm(HWND owner, std::string caption, const wchar_t* className, int clientWidth,
                         int clientHeight, int noAnswer, AnswerOf answerOf)
    : Result(noAnswer), m_answerOf(answerOf), m_owner(owner), m_caption(std::move(caption)),
      m_className(className), m_clientWidth(clientWidth), m_clientHeight(clientHeight) {}

MessageForm::~MessageForm() {
    if (!m_hwnd) return;
    // The derived parts are gone: the window must not call back into them while it is destroyed.
    ::SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hwnd);
}

bool MessageForm::Create() {
    if (m_hwnd) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = m_className;
    // A class of the same name that an earlier form left registered is reused instead of failing.
    if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        LogApiError("RegisterClassExW", FromWide(m_className), ::GetLastError());
        return false;
    }
    const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS;
    RECT rc{0, 0, m_clientWidth, m_clientHeight};
    ::AdjustWindowRectEx(&rc, style, FALSE, 0);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // work starts as the whole screen, so it is still usable when the work area cannot be read.
    // For example, a work area from 0 to 1920 and a 406-wide window give x = 757.
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    // this travels as the creation parameter and is picked up by Proc at WM_NCCREATE, before any
    // handler needs the object.
    m_hwnd = ::CreateWindowExW(0, m_className, ToWide(m_caption).c_str(), style, x, y, width, height, m_owner,
                               nullptr, ::GetModuleHandleW(nullptr), this);
    if (!m_hwnd) {
        LogApiError("CreateWindowExW", FromWide(m_className), ::GetLastError());
        return false;
    }
    OnCreate();
    return true;
}

void MessageForm::ShowModal() {
    if (!Create()) return;
    m_closed = false;
    // The owner is enabled again afterwards only if this run disabled it, so an owner that was
    // already disabled stays disabled.
    const bool ownerWasEnabled = m_owner && ::IsWindowEnabled(m_owner);
    if (ownerWasEnabled) ::EnableWindow(m_owner, FALSE);
    ::ShowWindow(m_hwnd, SW_SHOW);
    ::SetForegroundWindow(m_hwnd);
    MSG msg;
    while (!m_closed && ::IsWindow(m_hwnd)) {
        // With no window filter, every window of the thread keeps receiving its messages during
        // the run. A result of 0 means WM_QUIT was taken off the queue, and -1 means GetMessageW
        // failed.
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop must see it too
            break;
        }
        if (got == -1) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // The owner is enabled and activated before this window is destroyed, so activation goes back
    // to it rather than to some other program's window.
    if (ownerWasEnabled) {
        ::EnableWindow(m_owner, TRUE);
        ::SetActiveWindow(m_owner);
    }
    // m_hwnd is already null here if the window was destroyed during the run, because WM_NCDESTROY
    // clears it.
    if (m_hwnd) ::DestroyWindow(m_hwnd);
}

void MessageForm::Answer(MsgButton button) {
    // The same button yields different numbers in different forms, because each form supplies its
    // own answerOf.
    Result = m_answerOf(button);
    Close();
}

void MessageForm::OnButton(MsgButton button) {
    switch (button) {
    case MsgButton::Ok:
        return btnOkClick();
    case MsgButton::Yes:
        return btnYesClick();
    case MsgButton::No:
        return btnNoClick();
    case MsgButton::Cancel:
        return btnCancelClick();
    }
}

void MessageForm::Close() {
    m_closed = true;
    // Only hides the window; it is destroyed after the loop in ShowModal or by the destructor.
    if (m_hwnd) ::ShowWindow(m_hwnd, SW_HIDE);
}

HWND MessageForm::AddButton(const std::string& caption, int id, int x, int y, int width, int height,
                            DWORD style, HFONT font) {
    HWND button = ::CreateWindowExW(
        0, L"BUTTON", ToWide(caption).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height, m_hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    if (!button) {
        LogApiError("CreateWindowExW", caption, ::GetLastError());
        return nullptr;
    }
    if (font) ::SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return button;
}

LRESULT CALLBACK MessageForm::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<MessageForm*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->m_hwnd = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    // Messages that arrive before WM_NCCREATE, after WM_NCDESTROY or after the destructor find no
    // object and get DefWindowProcW.
    auto* self = reinterpret_cast<MessageForm*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    // An exception must not leave the window procedure into system code, so it is logged and the
    // message gets default handling.
    try {
        return self->HandleMessage(hwnd, msg, wp, lp);
    } catch (...) {
        LogLine("Message window: failure while handling a message");
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT MessageForm::HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hwnd, &ps);
        OnPaint(dc);
        ::EndPaint(m_hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        OnPaint(reinterpret_cast<HDC>(wp));
        return 0;
    case WM_COMMAND:
        // A nonzero lParam marks a notification from a control; menu and accelerator commands
        // carry 0.
        if (HIWORD(wp) == BN_CLICKED && lp) {
            for (const MsgButtonPlace& b : Buttons())
                if (b.id == LOWORD(wp)) OnButton(b.button);
        }
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // A zero from the form falls through to DefWindowProcW, which picks the colours.
        if (const LRESULT brush = OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp)))
            return brush;
        break;
    case WM_DRAWITEM:
        OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_CLOSE:
        return 0; // no close box; the answer comes from a button
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // WM_NCDESTROY is the window's last message. Clearing m_hwnd keeps the destructor and
        // ShowModal from destroying the window again, and m_closed ends a running loop.
        m_hwnd = nullptr;
        m_closed = true;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace kor
