#pragma once
// Pictures of windows for the UI tests: the client area copied with BitBlt into a 32-bit DIB,
// pixel counts, and PNG files (GDI+) to look at.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kortest {

struct Capture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Pixels inside r (client coordinates of the captured window) that pass the test.
    template <typename Pred> int Count(const RECT& r, Pred pred) const {
        int n = 0;
        for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, height); ++y)
            for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, width); ++x)
                if (pred(At(x, y))) ++n;
        return n;
    }
};

// Pumps the thread's pending messages so that windows have painted.
void PumpMessages(int rounds = 5);
Capture CaptureClient(HWND hwnd);
bool SavePng(const Capture& capture, const std::string& path);
// <build folder>/screenshots/<name>.png
std::string ScreenshotPath(const std::string& name);

inline uint32_t Rgb(int r, int g, int b) {
    return (r << 16) | (g << 8) | b;
}
// Within tol of each channel.
bool Near(uint32_t pixel, uint32_t rgb, int tol);

} // namespace kortest
