// bench_window.exe: opens one empty 632 x 453 window and prints, in milliseconds since the process
// was created (GetProcessTimes), when its code started, when the window was shown and painted the
// first time, and when its message queue first ran dry after that. Then it closes.
//   bench_window.exe [--hold=<ms>]   keeps the window open that long after it is painted
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "BenchClock.h"

#include <cstdio>
#include <cwchar>

namespace {

constexpr int kClientWidth = 632;
constexpr int kClientHeight = 453;

using korbench::Ms;
using korbench::Now;

struct Marks {
    ULONGLONG entry = 0, shown = 0, painted = 0, idle = 0;
};
Marks g_marks;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        ::FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::EndPaint(window, &ps);
        ::GdiFlush();
        if (g_marks.painted == 0) g_marks.painted = Now();
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    g_marks.entry = Now();
    const ULONGLONG created = korbench::ProcessCreated(::GetCurrentProcess());
    DWORD holdMs = 0;
    if (const wchar_t* hold = std::wcsstr(commandLine, L"--hold="))
        holdMs = std::wcstoul(hold + 7, nullptr, 10);

    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"KorvelWindowBench";
    if (!::RegisterClassW(&wc)) return 1;
    // The installer's frame: single border, minimise and system menu; sized by its client area.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, kClientWidth, kClientHeight};
    ::AdjustWindowRect(&frame, style, FALSE);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    HWND window = ::CreateWindowExW(
        0, wc.lpszClassName, L"Window bench", style, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
        (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    g_marks.shown = Now();

    // Until painted and the queue is empty once; then hold, then close.
    MSG msg;
    ULONGLONG closeAt = 0;
    for (;;) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                std::printf("window_bench: entry %.1f ms, shown %.1f ms, painted %.1f ms, idle %.1f ms\n",
                            Ms(g_marks.entry, created), Ms(g_marks.shown, created),
                            Ms(g_marks.painted, created), Ms(g_marks.idle, created));
                std::fflush(stdout);
                return g_marks.painted != 0 ? 0 : 2;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (g_marks.painted != 0 && g_marks.idle == 0) {
            g_marks.idle = Now();
            closeAt = g_marks.idle + ULONGLONG{holdMs} * 10000;
        }
        if (closeAt != 0 && Now() >= closeAt) {
            ::DestroyWindow(window);
            closeAt = 0;
            continue;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, g_marks.idle == 0 ? INFINITE : 10, QS_ALLINPUT);
    }
}
