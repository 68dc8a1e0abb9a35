#pragma once
// Screenshots for the window tests: what a window shows on the screen, as pixels a test can check
// and a PNG a person can look at. A blank or one-colour capture is the usual sign that nothing
// was drawn, so the checks for it live here too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Win32/WinApi.h"

namespace kortest {

// Pixels top-down, row by row, each 0x00RRGGBB.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

enum class CaptureArea { Window, Client };
enum class CaptureMethod { None, Screen, PrintWindow };

// The window's rectangle as the screen shows it (BitBlt from the screen's device context). When
// the window is hidden, minimised or covered at its centre, or the copy fails, the window is asked
// to draw itself (PrintWindow) instead. Empty when both fail; used tells which way worked.
Capture CaptureWindow(HWND window, CaptureArea area = CaptureArea::Client, CaptureMethod* used = nullptr);
// The same, forcing one method.
Capture CaptureWindowWith(HWND window, CaptureArea area, CaptureMethod method);

// Writes the capture as a PNG through GDI+'s encoder; false when it cannot be written.
bool SavePng(const Capture& capture, const std::wstring& path);
bool SaveJpeg(const Capture& capture, const std::wstring& path);
// Reads a picture file through GDI+ (any format it decodes); empty on failure.
Capture LoadPicture(const std::wstring& path);

// True when every pixel has the same colour (also for an empty capture).
bool IsUniform(const Capture& capture);
// How many different colours the capture holds, counting no further than limit.
size_t DistinctColours(const Capture& capture, size_t limit = SIZE_MAX);

} // namespace kortest
