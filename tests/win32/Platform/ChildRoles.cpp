// The roles a second process of this test program plays. They run from a static initializer,
// before GoogleTest starts, and end the process with their result as its exit code:
//   --kor-child=mutex <mutex> <ready-event> <quit-event>   hold the mutex until told to quit
//   --kor-child=listen <message> <ready-event>             exit with wParam * 1000 + lParam of the
//                                                          first broadcast of the message
//   --kor-child=console <text>                             write the text to the debug console
#include <sstream>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "WinTestSupport.h"

namespace {

constexpr unsigned kRoleTimeoutMs = 20000;

int HoldMutex(const std::string& mutex, const std::string& ready, const std::string& quit) {
    auto held = kor::MakeWin32Processes()->CreateMutex(mutex);
    kor::UniqueHandle readyEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, kor::ToWide(ready).c_str()));
    kor::UniqueHandle quitEvent(OpenEventW(SYNCHRONIZE, FALSE, kor::ToWide(quit).c_str()));
    if (!held || !readyEvent || !quitEvent) return 1;
    SetEvent(readyEvent.Get());
    return kortest::WaitFor(quitEvent.Get(), kRoleTimeoutMs) ? 0 : 2;
}

int Listen(const std::string& name, const std::string& ready) {
    auto messages = kor::MakeWin32Messages();
    uint32_t id = messages->RegisterMessage(name);
    long result = -1;
    auto window = messages->CreateNotifyWindow([&](uint32_t msg, uintptr_t w, intptr_t l) {
        if (msg == id && result < 0) result = static_cast<long>(w * 1000 + l);
    });
    kor::UniqueHandle readyEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, kor::ToWide(ready).c_str()));
    if (id == 0 || !window || !readyEvent) return 1;
    SetEvent(readyEvent.Get());
    ULONGLONG end = GetTickCount64() + kRoleTimeoutMs;
    while (result < 0 && GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    return result < 0 ? 2 : static_cast<int>(result);
}

int WriteConsoleText(const std::string& text) {
    auto console = kor::MakeWin32Console();
    if (!console->Open()) return 1;
    console->Write(text, 10);
    console->Write("\n", 7);
    console->Close();
    return 0;
}

int RunRole(const std::string& commandLine) {
    auto at = commandLine.find("--kor-child=");
    if (at == std::string::npos) return -1;
    std::istringstream in(commandLine.substr(at + 12));
    std::string role, a, b, c;
    in >> role >> a >> b >> c;
    if (role == "mutex") return HoldMutex(a, b, c);
    if (role == "listen") return Listen(a, b);
    if (role == "console") return WriteConsoleText(a);
    return 3;
}

struct ChildDispatch {
    ChildDispatch() {
        std::string line = kor::FromWide(GetCommandLineW());
        if (line.find("--kor-child=") != std::string::npos) ExitProcess(static_cast<UINT>(RunRole(line)));
    }
} g_childDispatch;

} // namespace
