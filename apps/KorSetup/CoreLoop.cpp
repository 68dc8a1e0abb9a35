/*
 * Runs the core's start-up initialisation on the main thread with a message loop of its own. A
 * waker posts kRunPendingMessage to this thread, so work queued for the main thread runs inside
 * the loop. Each core notice is logged, and an event or the init-done status ends the loop.
 * Afterwards leftover queued work runs, the core is freed and the waker is cleared, and a restart
 * with /SECOND follows if the ending notice asked for one.
 */
#include "CoreLoop.h"

#include <windows.h>

#include <string>

#include "Module/Utility/Log.h"
#include "Network/Corethread.h"
#include "Platform/Machine.h"
#include "Platform/MainThreadQueue.h"

namespace kor {

namespace {

// Wakes the loop for work posted to the main-thread queue.
constexpr UINT kRunPendingMessage = WM_APP + 1;

// True whenever the DriverList value can be read at all, whatever it holds; that puts the core
// into resume mode.
bool PendingInstallAll() {
    std::string value;
    return RegReadString(Registry(), Hive::CurrentUser, "Software\\Korvel\\Setup", "DriverList", value);
}

void RestartSecond() {
    ShellStartRequest request;
    request.file = Shell().ExecutablePath();
    request.parameters = "/SECOND";
    LogTagged("Restart", request.file + " " + request.parameters);
    if (!CurrentMachine().Processes().ShellStart(request))
        LogLine("Cannot start the program again with /SECOND");
}

} // namespace

void RunCoreInitialization() {
    MSG msg;
    // The thread's message queue must exist before the first post reaches it.
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    const DWORD thread = GetCurrentThreadId();
    MainThread().SetWaker([thread] { PostThreadMessageW(thread, kRunPendingMessage, 0, 0); });
    TKorNetCore* core = GetCore();
    core->m_bResumeMode = PendingInstallAll();
    bool restart = false;
    core->SetNoticeHandler([&restart](const CoreNotice& n) {
        LogTagged(n.message == WM_CORE_EVENT ? "WM_CORE_EVENT" : "WM_CORE_STATUS",
                  std::to_string(n.code) + "," + std::to_string(n.lParam));
        if (n.message == WM_CORE_EVENT || n.code == UIMSG_INIT_DONE) {
            // Only a status notice with lParam 0 asks for a restart; an event never does. For
            // example, UIMSG_INIT_DONE with lParam 0 sets restart, and with lParam 1 it does not.
            restart = n.message == WM_CORE_STATUS && n.lParam == 0;
            PostQuitMessage(0);
        }
    });
    core->PostInitialize();
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kRunPendingMessage) {
            MainThread().RunPending();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Work posted after the quit still runs here, before the core is freed and the waker removed.
    MainThread().RunPending();
    FreeCore();
    MainThread().SetWaker(nullptr);
    if (restart) RestartSecond();
}

} // namespace kor
