/*
 * Captures the screen area under a window into a 32-bit DIB section and writes such captures to
 * image files through the flat GDI+ API. CaptureWindow blits from the screen's device context into
 * a memory DC holding the DIB, then copies the DIB's bits into the shot. SaveAs wraps a copy of
 * the pixels in a GDI+ bitmap and saves it with the encoder id that SavePng or SaveJpeg passes.
 * Nothing here starts GDI+, so the caller must have started it before saving.
 */
#include "WindowShots.h"

#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Gdi/GdiplusApi.h"

namespace kortest {

namespace gp = Gdiplus::DllExports;

bool Shot::Uniform() const {
    for (uint32_t p : pixels)
        if ((p & 0xFFFFFF) != (pixels.front() & 0xFFFFFF)) return false;
    return true;
}

Shot CaptureWindow(HWND window) {
    Shot shot;
    RECT r;
    // On failure the shot stays 0 by 0 with no pixels, which SaveAs then refuses.
    if (!GetWindowRect(window, &r)) return shot;
    shot.width = r.right - r.left;
    shot.height = r.bottom - r.top;
    void* bits = nullptr;
    kor::UniqueBitmap bitmap = kor::CreateDib32(shot.width, shot.height, &bits);
    kor::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    HDC screen = GetDC(nullptr);
    if (bitmap && dc && screen) {
        kor::SelectScope select(dc.Get(), bitmap.Get());
        BitBlt(dc.Get(), 0, 0, shot.width, shot.height, screen, r.left, r.top, SRCCOPY);
        // GDI may batch drawing calls, so the blit is flushed before the DIB memory is read
        // directly.
        GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        // The product is taken in size_t so a large width times height cannot overflow int.
        shot.pixels.assign(p, p + static_cast<size_t>(shot.width) * shot.height);
    }
    // The screen DC is released whether or not the copy ran; the bitmap and memory DC are freed by
    // their owners on return.
    if (screen) ReleaseDC(nullptr, screen);
    return shot;
}

namespace {

bool SaveAs(const Shot& shot, const std::wstring& path, const CLSID& encoder) {
    if (shot.pixels.empty()) return false;
    Gdiplus::GpBitmap* bitmap = nullptr;
    // GDI+ takes a non-const buffer, so it gets a local copy that lives until the bitmap is
    // disposed below.
    std::vector<uint32_t> pixels = shot.pixels;
    // Stride is width * 4 bytes, and 32bppRGB ignores the fourth byte of each pixel.
    if (gp::GdipCreateBitmapFromScan0(shot.width, shot.height, shot.width * 4, PixelFormat32bppRGB,
                                      reinterpret_cast<BYTE*>(pixels.data()), &bitmap) != Gdiplus::Ok)
        return false;
    const bool saved = gp::GdipSaveImageToFile(bitmap, path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
    gp::GdipDisposeImage(bitmap);
    return saved;
}

} // namespace

// The encoders of GDI+ by their class ids.
bool SavePng(const Shot& shot, const std::wstring& path) {
    return SaveAs(shot, path, {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}});
}

bool SaveJpeg(const Shot& shot, const std::wstring& path) {
    return SaveAs(shot, path, {0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}});
}

} // namespace kortest
