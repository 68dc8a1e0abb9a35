#pragma once
// Times for the window benches: 100-nanosecond units since 1601, comparable with the creation time
// GetProcessTimes reports for any process.
#include <windows.h>

namespace korbench {

using PreciseTimeFn = VOID(WINAPI*)(LPFILETIME);

inline ULONGLONG FileTimeValue(const FILETIME& ft) {
    return (ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
}

// As precise as the system offers.
inline ULONGLONG Now() {
    static const auto precise = reinterpret_cast<PreciseTimeFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    FILETIME ft;
    if (precise)
        precise(&ft);
    else
        ::GetSystemTimeAsFileTime(&ft);
    return FileTimeValue(ft);
}

// When the process was created; 0 when it cannot be read.
inline ULONGLONG ProcessCreated(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return FileTimeValue(created);
}

inline double Ms(ULONGLONG mark, ULONGLONG origin) {
    return mark >= origin ? static_cast<double>(mark - origin) / 10000.0 : -1.0;
}

} // namespace korbench
