#include "WindowLoop.h"

#include "Module/Utility/Log.h"
#include "Platform/MainThreadQueue.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Gdi/GdiHandles.h"

namespace kor {

namespace {

// Wakes the loop for work posted to the main-thread queue.
constexpr UINT kRunPendingMessage = WM_APP + 1;
constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kApplicationTitle[] = L"Korvel Internet Setup";

HWND g_mainForm = nullptr;

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRunPendingMessage) {
        MainThread().RunPending();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The hidden application window: a restarted program waits for it to go, and the core's boxes
// take it as their owner. The main thread's posted work is woken through it, so the work also
// runs while a message box has its own loop.
UniqueWindow CreateApplicationWindow() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ApplicationProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kApplicationClass;
    RegisterClassExW(&wc);
    return UniqueWindow(CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, kApplicationTitle, WS_POPUP, 0,
                                        0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

// Ctrl+Tab (with Shift: backwards) pressed in the main window or one of its controls.
bool IsTabSwitchKey(const MSG& msg, HWND form) {
    return msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && form &&
           (msg.hwnd == form || IsChild(form, msg.hwnd));
}

} // namespace

HWND MainFormHandle() {
    return g_mainForm;
}

void RunMainWindow() {
    GdiplusSession gdiplus;
    MSG msg;
    UniqueWindow application = CreateApplicationWindow();
    if (!application) {
        LogTagged("Application window", "cannot be created", kColourRed);
        return;
    }
    HWND wake = application.Get();
    MainThread().SetWaker([wake] { PostMessageW(wake, kRunPendingMessage, 0, 0); });
    {
        TSetupForm form;
        if (form.Create()) {
            g_mainForm = form.Hwnd();
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (IsTabSwitchKey(msg, g_mainForm)) {
                    SendMessageW(GetDlgItem(g_mainForm, kIdTabControl), kTabStep,
                                 static_cast<WPARAM>(GetKeyState(VK_SHIFT) < 0 ? -1 : 1), 0);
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
