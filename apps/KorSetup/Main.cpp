// KorSetup.exe: the process entry. Single-instance rules, then the start-up of the hidden main
// window: console, configuration search, Setup.ini.
#include <windows.h>

#include <string>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "Config/Startup.h"
#include "CoreLoop.h"
#include "DumpProfile.h"
#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "StartupReport.h"

namespace {

void ShowInformation(const char* text, const char* caption) {
    MessageBoxW(nullptr, kor::ToWide(text).c_str(), kor::ToWide(caption).c_str(), MB_OK);
}

int RunProgram() {
    kor::InstallMachine(kor::MakeWin32Machine());
    if (kor::HandleDumpProfileSwitch()) return 0;

    kor::ProcessEntryHooks hooks;
    hooks.reactions.close = [] { PostQuitMessage(0); };
    kor::ProcessEntry entry = kor::DecideProcessEntry(hooks);
    if (entry.action == kor::EntryAction::ExitSilently) return 0;
    if (entry.action == kor::EntryAction::ShowLiveUpdateRunning) {
        ShowInformation(kor::kLiveUpdateRunningText, kor::kLiveUpdateRunningCaption);
        return 0;
    }
    if (kor::RunStartup()) kor::RunCoreInitialization();
    kor::ProcessObjects().ReleaseAll();
    return 0; // the process always ends with exit code 0
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return RunProgram();
    } catch (...) {
        MessageBoxW(nullptr, L"An unexpected error ended the program.", L"Error", MB_OK | MB_ICONERROR);
        return 0;
    }
}
