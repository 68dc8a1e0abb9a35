// windowshot.exe <window class> <file.png> [seconds, default 120]
// Waits until a top-level window of the class is shown and opaque and its picture has stopped
// changing, then saves it, frame included, as a PNG and prints the file's name. Exit code 0 when
// saved, 1 when no window showed in time, 2 for a wrong command line, 3 when the file cannot be
// written.
#include <cstdio>
#include <cwchar>
#include <string>

#include <objidl.h>

#include <gdiplus.h>

#include "Screenshot.h"
#include "WindowFind.h"

namespace {

// Two captures in a row that agree: the program has finished drawing.
kortest::Capture SettledCapture(HWND window) {
    kortest::Capture shot = kortest::CaptureWindow(window, kortest::CaptureArea::Window);
    for (int i = 0; i < 40; ++i) {
        ::Sleep(250);
        kortest::Capture next = kortest::CaptureWindow(window, kortest::CaptureArea::Window);
        const bool stable = !next.Empty() && next.pixels == shot.pixels;
        shot = std::move(next);
        if (stable) break;
    }
    return shot;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: windowshot.exe <window class> <file.png> [seconds]\n");
        return 2;
    }
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 120;
    HWND window = nullptr;
    for (int i = 0; i < seconds * 10 && !window; ++i) {
        window = kortest::FindOpaqueWindow(0, argv[1]);
        if (!window) ::Sleep(100);
    }
    if (!window) {
        std::fprintf(stderr, "windowshot: no window of class %ls showed in %d s\n", argv[1], seconds);
        return 1;
    }
    // Nothing else may cover it.
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 3;
    const kortest::Capture shot = SettledCapture(window);
    const bool saved = !shot.Empty() && kortest::SavePng(shot, argv[2]);
    Gdiplus::GdiplusShutdown(token);
    if (!saved) {
        std::fprintf(stderr, "windowshot: %ls cannot be written\n", argv[2]);
        return 3;
    }
    std::printf("%ls\n", argv[2]);
    return 0;
}
