// A second process of this test program can be a Windows service: started by the service control
// manager as "<program> --kor-service=<name>", it reports running until it is told to stop, then
// goes through stop pending (with a rising checkpoint) to stopped.
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <string>

namespace {

std::wstring g_name;
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;

void Report(DWORD state, DWORD checkpoint, DWORD waitHint) {
    SERVICE_STATUS s{};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    s.dwCheckPoint = checkpoint;
    s.dwWaitHint = waitHint;
    SetServiceStatus(g_status, &s);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING, 1, 3000);
        SetEvent(g_stop);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
    g_status = RegisterServiceCtrlHandlerExW(g_name.c_str(), Handler, nullptr);
    if (!g_status) return;
    Report(SERVICE_RUNNING, 0, 0);
    WaitForSingleObject(g_stop, 60000);
    for (DWORD checkpoint = 2; checkpoint < 4; ++checkpoint) {
        Sleep(200);
        Report(SERVICE_STOP_PENDING, checkpoint, 3000);
    }
    Report(SERVICE_STOPPED, 0, 0);
}

struct ServiceDispatch {
    ServiceDispatch() {
        const std::string line = kor::FromWide(GetCommandLineW());
        const size_t at = line.find("--kor-service=");
        if (at == std::string::npos) return;
        g_name = kor::ToWide(line.substr(at + 14, line.find(' ', at) - at - 14));
        g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), ServiceMain}, {nullptr, nullptr}};
        ExitProcess(StartServiceCtrlDispatcherW(table) ? 0 : 1);
    }
} g_serviceDispatch;

} // namespace
