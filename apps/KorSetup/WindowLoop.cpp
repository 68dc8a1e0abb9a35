#include "WindowLoop.h"

#include "Module/Utility/Log.h"
#include "Platform/MainThreadQueue.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Gdi/GdiHandles.h"

namespace kor {

namespace {

// Wakes the loop for work posted to the main-thread queue.
constexpr UINT kRunPendingMessage = WM_APP + 1;
constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kApplicationTitle[] = L"Korvel Internet Setup";

HWND g_mainForm = nullptr;

// The hidden application window: a restarted program waits for it to go, and the core's boxes
// take it as their owner.
UniqueWindow CreateApplicationWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kApplicationClass;
    RegisterClassExW(&wc);
    return UniqueWindow(CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, kApplicationTitle, WS_POPUP, 0,
                                        0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

} // namespace

HWND MainFormHandle() {
    return g_mainForm;
}

void RunMainWindow() {
    GdiplusSession gdiplus;
    MSG msg;
    // The thread's message queue must exist before the first post reaches it.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD thread = GetCurrentThreadId();
    MainThread().SetWaker([thread] { PostThreadMessageW(thread, kRunPendingMessage, 0, 0); });
    UniqueWindow application = CreateApplicationWindow();
    {
        TSetupForm form;
        if (form.Create()) {
            g_mainForm = form.Hwnd();
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (msg.message == kRunPendingMessage && msg.hwnd == nullptr) {
                    MainThread().RunPending();
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        } else {
            LogTagged("Main window", "cannot be created", kColourRed);
        }
        g_mainForm = nullptr;
        MainThread().RunPending();
    }
    MainThread().SetWaker(nullptr);
}

} // namespace kor
