// KorSetup.exe: the process entry. Single-instance rules, the start-up (console, hardware layer,
// configuration search), then the main window and its message loop.
#include <windows.h>

#include <string>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "Config/Startup.h"
#include "DumpProfile.h"
#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "StartupReport.h"
#include "WindowLoop.h"

namespace {

void ShowInformation(const char* text, const char* caption) {
    MessageBoxW(nullptr, kor::ToWide(text).c_str(), kor::ToWide(caption).c_str(), MB_OK);
}

int RunProgram() {
    kor::InstallMachine(kor::MakeWin32Machine());
    // A profile dump ends the program before any single-instance rule runs; -1 means the switch
    // was absent.
    if (const int dumped = kor::HandleDumpProfileSwitch(); dumped >= 0) return dumped;

    kor::ProcessEntryHooks hooks;
    // While the main window exists it gets WM_CLOSE, so it closes through its own handling;
    // otherwise the current message loop is ended directly.
    hooks.reactions.close = [] {
        if (HWND form = kor::MainFormHandle())
            PostMessageW(form, WM_CLOSE, 0, 0);
        else
            PostQuitMessage(0);
    };
    hooks.reactions.bringToFront = [] {
        if (HWND form = kor::MainFormHandle()) {
            if (IsIconic(form)) ShowWindow(form, SW_RESTORE);
            SetForegroundWindow(form);
        }
    };
    // Polls every 50 ms until no window with the hidden application window's class and title is
    // left, which is the window an earlier instance shows while it runs.
    hooks.waitForPreviousInstance = [] {
        while (FindWindowW(L"TApplication", L"Korvel Internet Setup"))
            Sleep(50);
    };
    kor::ProcessEntry entry = kor::DecideProcessEntry(hooks);
    if (entry.action == kor::EntryAction::ExitSilently) return 0;
    if (entry.action == kor::EntryAction::ShowLiveUpdateRunning) {
        ShowInformation(kor::kLiveUpdateRunningText, kor::kLiveUpdateRunningCaption);
        return 0;
    }
    // ReleaseAll runs whether start-up failed or the window ran and closed.
    if (kor::RunStartup()) kor::RunMainWindow();
    kor::ProcessObjects().ReleaseAll();
    return 0; // a start of the window always ends with exit code 0
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Any exception that escapes is reported in a box, and the program still exits with 0.
    try {
        return RunProgram();
    } catch (...) {
        MessageBoxW(nullptr, L"An unexpected error ended the program.", L"Error", MB_OK | MB_ICONERROR);
        return 0;
    }
}
