/*
 * Implements the capture helpers that the window tests use. Messages are pumped so that windows
 * get painted. A window's client area is copied into a Capture of 0x00RRGGBB pixels. A Capture is
 * written to a PNG through GDI+. Screenshot paths are built under the build folder. Colours are
 * compared channel by channel within a tolerance. A capture of a window with an empty client area
 * holds no pixels, and SavePng refuses it.
 */
#include "WindowCapture.h"

#include <algorithm>
#include <filesystem>

#include <objidl.h> // left out by WIN32_LEAN_AND_MEAN, needed by GDI+

namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

namespace kortest {

void PumpMessages(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Each round empties the queue and then waits 20 ms so that timers and paints can arrive.
        // The default of five rounds takes about 100 ms.
        Sleep(20);
    }
}

Capture CaptureClient(HWND hwnd) {
    Capture out;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    out.width = rc.right;
    out.height = rc.bottom;
    // An empty client area returns its size with no pixels.
    if (out.width <= 0 || out.height <= 0) return out;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = out.width;
    info.bmiHeader.biHeight = -out.height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC windowDc = GetDC(hwnd);
    HDC memDc = CreateCompatibleDC(windowDc);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memDc && dib && bits) {
        HGDIOBJ old = SelectObject(memDc, dib);
        BitBlt(memDc, 0, 0, out.width, out.height, windowDc, 0, 0, SRCCOPY);
        // Pending GDI drawing is flushed before the bits are read.
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        out.pixels.assign(p, p + static_cast<size_t>(out.width) * out.height);
        for (uint32_t& px : out.pixels)
            px &= 0x00FFFFFF;
        SelectObject(memDc, old);
    }
    if (dib) DeleteObject(dib);
    if (memDc) DeleteDC(memDc);
    ReleaseDC(hwnd, windowDc);
    return out;
}

bool SavePng(const Capture& capture, const std::string& path) {
    if (capture.pixels.empty()) return false;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    bool saved = false;
    {
        UINT count = 0, size = 0;
        Gdiplus::GetImageEncodersSize(&count, &size);
        std::vector<unsigned char> buffer(size);
        auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
        CLSID png{};
        bool found = false;
        if (size && Gdiplus::GetImageEncoders(count, size, encoders) == Gdiplus::Ok) {
            for (UINT i = 0; i < count && !found; ++i) {
                if (std::wstring(encoders[i].MimeType) == L"image/png") {
                    png = encoders[i].Clsid;
                    found = true;
                }
            }
        }
        // The Bitmap constructor takes a non-const scan0 pointer over a stride of width × 4. The
        // copy lives until the bitmap is gone.
        std::vector<uint32_t> copy = capture.pixels;
        Gdiplus::Bitmap bitmap(capture.width, capture.height, capture.width * 4, PixelFormat32bppRGB,
                               reinterpret_cast<BYTE*>(copy.data()));
        // Creates the screenshots folder on first use.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::wstring wide = std::filesystem::path(path).wstring();
        // Fails when no encoder reports the MIME type image/png.
        saved = found && bitmap.Save(wide.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

std::string ScreenshotPath(const std::string& name) {
    // Wine's Z: drive is the host's root.
    return std::string("Z:") + KOR_BINARY_DIR + "/screenshots/" + name + ".png";
}

bool Near(uint32_t pixel, uint32_t rgb, int tol) {
    // Example: Near(0x00F01010, 0x00FF0000, 40) differs by 15, 16 and 16, so it is true. With tol
    // 10 it is false.
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > tol) return false;
    }
    return true;
}

} // namespace kortest
