#include "DumpProfile.h"

#include <string>

#include <windows.h>

#include "Config/CommandLine.h"
#include "Config/DebugConsole.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinText.h"
#include "Survey/ProfileDump.h"

namespace kor {

namespace {

// A script that started the program reads its standard error; a person who did not gets a box.
void TellFailure(const std::string& text) {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE) {
        const std::string line = text + "\r\n";
        DWORD written = 0;
        if (WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
            written == line.size())
            return;
    }
    MessageBoxW(nullptr, ToWide(text).c_str(), L"Profile dump", MB_OK | MB_ICONERROR);
}

} // namespace

int HandleDumpProfileSwitch() {
    const std::string raw = Shell().CommandLine();
    // Detected like every other switch; the file name is then taken from the raw text, in its case.
    std::string path;
    if (!HasSwitch(CommandLineText(raw), "/DUMPPROFILE=") || !ProfileDumpPath(raw, path)) return -1;
    GetDebugConsole(HasSwitch(CommandLineText(raw), "/DEBUG"));
    const ProfileDumpResult result = WriteProfileDump(path); // logs what was written or why not
    if (result.ok) return 0;
    TellFailure("Profile dump failed: " + result.summary);
    return 1;
}

} // namespace kor
