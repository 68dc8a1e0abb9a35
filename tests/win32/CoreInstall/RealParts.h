#pragma once
// The install tests' machine: simulated, but with the real processes, clock, files, shell and
// registry, so that the core starts real programs; and the folder fakesetup.exe is built in.
#include <windows.h>

#include <string>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "TestSupport.h"

namespace coreinstall {

inline void UseRealParts(kor::Machine& m) {
    m.processes = kor::MakeWin32Processes();
    m.clock = kor::MakeWin32Clock();
    m.files = kor::MakeWin32FileSystem();
    m.shell = kor::MakeWin32Shell();
    m.registry = kor::MakeWin32Registry();
}

inline std::string ProgramFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return kor::FromWide(path.substr(0, path.find_last_of(L'\\')));
}

} // namespace coreinstall
