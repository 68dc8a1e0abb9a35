// Registered messages between instances. The notify window is a hidden top-level window:
// a message-only window (HWND_MESSAGE) would never see a broadcast.
#include <mutex>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

using Handler = std::function<void(uint32_t, uintptr_t, intptr_t)>;

// The one class name used both to register the class and to create the window; CreateWindowExW
// finds the class only through it.
constexpr wchar_t kClassName[] = L"KorvelNotifyWindow";

// On WM_NCCREATE the window keeps lpCreateParams, the Handler address given to CreateWindowExW, in
// GWLP_USERDATA. Each later message goes to that handler and then still to DefWindowProcW, so the
// handler only observes and never replaces default processing.
LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Messages sent before WM_NCCREATE find no handler yet.
    if (auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
        (*handler)(msg, wParam, lParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterNotifyClass() {
    static std::once_flag once;
    static bool registered = false;
    // Registration is attempted once per process and its outcome cached, so a failed registration
    // is not retried by later windows.
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = NotifyProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kClassName;
        // ERROR_CLASS_ALREADY_EXISTS counts as success, since a class of this name already in the
        // module serves just as well.
        registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!registered) LogApiError("RegisterClassExW", "notify window", GetLastError());
    });
    return registered;
}

class Win32NotifyWindow final : public INotifyWindow {
public:
    // The handler sits in its own heap block so the address handed to the window stays fixed for
    // the life of this object.
    explicit Win32NotifyWindow(Handler handler) : m_handler(std::make_unique<Handler>(std::move(handler))) {}
    ~Win32NotifyWindow() override {
        // The handler's owner is going away; the messages of destruction must not reach it.
        if (m_window) SetWindowLongPtrW(m_window.Get(), GWLP_USERDATA, 0);
    }

    bool Create() {
        // WS_POPUP without WS_VISIBLE at zero size keeps the window hidden, and WS_EX_TOOLWINDOW
        // keeps it off the taskbar; the last argument becomes lpCreateParams for NotifyProc.
        m_window.Reset(CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), m_handler.get()));
        if (!m_window) LogApiError("CreateWindowExW", "notify window", GetLastError());
        return m_window.Valid();
    }

private:
    std::unique_ptr<Handler> m_handler; // its address is stored in the window
    UniqueWindow m_window;
};

class Win32Messages final : public IMessages {
public:
    uint32_t RegisterMessage(const std::string& name) override {
        // The same name yields the same id in every process of the session, which is what lets
        // instances agree on a message; 0 on failure is passed back as is.
        UINT id = RegisterWindowMessageW(ToWide(name).c_str());
        if (id == 0) LogApiError("RegisterWindowMessageW", name, GetLastError());
        return id;
    }

    bool Broadcast(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        // Posting to HWND_BROADCAST queues the message for top-level windows and returns without
        // waiting for any of them.
        if (PostMessageW(HWND_BROADCAST, message, wParam, lParam)) return true;
        LogApiError("PostMessageW", "broadcast " + std::to_string(message), GetLastError());
        return false;
    }

    std::unique_ptr<INotifyWindow> CreateNotifyWindow(Handler handler) override {
        // An empty handler or a class that could not be registered gives nullptr before any window
        // is made.
        if (!handler || !RegisterNotifyClass()) return nullptr;
        auto window = std::make_unique<Win32NotifyWindow>(std::move(handler));
        if (!window->Create()) return nullptr;
        return window;
    }
};

} // namespace

std::unique_ptr<IMessages> MakeWin32Messages() {
    return std::make_unique<Win32Messages>();
}

} // namespace kor
