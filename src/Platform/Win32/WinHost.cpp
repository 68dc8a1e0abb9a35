/*
 * Detects Wine once per process by looking for an export that only Wine's ntdll has.
 */
#include "Platform/Win32/WinHost.h"

#include "Platform/Win32/WinApi.h"

namespace kor {

bool RunningUnderWine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

} // namespace kor
