#pragma once
// KorSetup.exe run by the window tests: a copy in a test folder with a machine profile whose
// prompts answer OK, its visible main window, and stable pictures of it.
#include <string>

#include <windows.h>

#include "Platform/Win32/WinHandles.h"
#include "Screenshot.h"

namespace kortest {

// Z:\ + the POSIX path with backslashes.
std::string WinPath(std::string posix);
std::string ReadFileBytes(const std::string& path);
std::string WindowText(HWND window);
bool Shown(HWND window);

struct SetupProcess {
    kor::UniqueHandle process;
    DWORD pid = 0;
};

// Copies KorSetup.exe into the folder with samples/e2e-profiles/<profile> as profile.ini, its
// message boxes answered with OK; the program's path, empty when the copy failed.
std::string PlaceProgram(const std::string& folder, const std::string& profile);
// Starts the program in the folder; output (inheritable, or null) takes its standard output.
bool Launch(const std::string& commandLine, const std::string& folder, HANDLE output,
            kor::UniqueHandle& process, DWORD& pid);

// Copies the built program into outDir with the K7-Z690 offline profile and starts it with
// arguments; logPath (when not empty) receives its standard output and error.
bool StartSetup(const std::string& outDir, const std::string& arguments, SetupProcess& started,
                const std::string& logPath = {});

// The process's visible TSetupForm; null when there is none yet.
HWND FindSetupForm(DWORD pid);

// Waits up to 90 s for that form; null (with a test failure) when the program ends first or
// never shows it.
HWND WaitForSetupForm(HANDLE process, DWORD pid);

// The form on top, redrawn, captured once two pictures in a row agree; saved as path.
Capture StableCapture(HWND form, CaptureArea area, const std::string& path);

} // namespace kortest
