// The main window and the Windows Update service: on Windows 8 the desktop is brought forward
// while the service is stopped, and the window comes back on top a few seconds later; on close the
// service is started again.
#include "Install/Servicemanager.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Model/UpdateServiceModel.h"

namespace kor {

namespace {

// Turns the state number into text, or "not readable" when the query gave nothing.
std::string StateText(std::optional<uint32_t> state) {
    return state ? std::to_string(*state) : std::string("not readable");
}

} // namespace

// If the OS version cannot be read, the function returns without logging. The Show Desktop button
// is found by walking taskbar, notification area, then button, and any missing step stops the
// walk. The desktop is put in front, and a button press and release are sent synchronously. The
// timer later returns the window to the front.
void TSetupForm::BringDesktopForward() {
    OsVersionRecord os;
    if (!CurrentMachine().OsInfo().GetVersion(os)) return;
    const std::optional<uint32_t> state = QueryServiceState(kUpdateServiceName);
    LogTagged("Desktop step", "OS " + std::to_string(os.major) + "." + std::to_string(os.minor) + " type " +
                                  std::to_string(os.productType) + ", " + kUpdateServiceName + " state " +
                                  StateText(state));
    if (!NeedsDesktopStep(os, state)) return;
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    HWND tray = taskbar ? FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
    HWND button = tray ? FindWindowExW(tray, nullptr, L"TrayShowDesktopButtonWClass", nullptr) : nullptr;
    LogTagged("Desktop step", std::string("Shell_TrayWnd ") + (taskbar ? "found" : "missing") +
                                  ", TrayNotifyWnd " + (tray ? "found" : "missing") +
                                  ", TrayShowDesktopButtonWClass " + (button ? "found" : "missing"));
    if (!button) return;
    SetForegroundWindow(GetDesktopWindow());
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    SendMessageW(button, WM_LBUTTONUP, 0, 0);
    SetTimer(m_hwnd, kTimerBringToFront, kBringToFrontDelayMs, nullptr);
}

// The timer is killed first, so this runs once for each time it is set.
void TSetupForm::BringToFrontTimer() {
    KillTimer(m_hwnd, kTimerBringToFront);
    SetForegroundWindow(m_hwnd);
    ShowWindow(m_hwnd, SW_SHOWNORMAL);
    LogTagged("Desktop step", "window brought to the front");
}

// The service is started, with a wait, only when its queried state calls for it; an unreadable
// state is passed on as well.
void TSetupForm::RestartUpdateService() {
    const std::optional<uint32_t> state = QueryServiceState(kUpdateServiceName);
    LogTagged("Close", std::string(kUpdateServiceName) + " state " + StateText(state));
    if (NeedsUpdateServiceStart(state)) StartServiceAndWait(kUpdateServiceName);
}

} // namespace kor
