#pragma once
// Screenshots of a window under test: the screen's pixels under the window, saved as PNG.
#include <string>
#include <vector>

#include <windows.h>

namespace kortest {

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // top-down 0x00RRGGBB
    // True when every pixel has the same colour (a blank or unpainted window).
    bool Uniform() const;
};

// The screen under the window's rectangle (the window must be visible on top).
Shot CaptureWindow(HWND window);
// Writes the shot as a PNG (or a JPEG) through GDI+; false on failure.
bool SavePng(const Shot& shot, const std::wstring& path);
bool SaveJpeg(const Shot& shot, const std::wstring& path);

} // namespace kortest
