#pragma once
// Small helpers of these window tests over the shared screenshot support: pumping messages,
// counting pixels in a rectangle, and where the PNG files go.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Screenshot.h"

namespace kortest {

// Runs the thread's pending messages a few times so that windows have painted.
inline void PumpMessages(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
}

// Pixels inside r (client coordinates of the captured window) that pass the test.
template <typename Pred> int CountPixels(const Capture& shot, const RECT& r, Pred pred) {
    int n = 0;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, shot.height); ++y)
        for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, shot.width); ++x)
            if (pred(shot.At(x, y))) ++n;
    return n;
}

// Within tol in each channel.
inline bool Near(uint32_t pixel, uint32_t rgb, int tol) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > tol) return false;
    }
    return true;
}

// <build folder>/screenshots/<name>.png; Wine's Z: drive is the host's root.
inline std::wstring ScreenshotPath(const std::string& name) {
    const std::string folder = std::string("Z:") + KOR_BINARY_DIR + "/screenshots";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string path = folder + "/" + name + ".png";
    return std::wstring(path.begin(), path.end());
}

} // namespace kortest
