/*
 * Implements the GDI helpers declared alongside: a GDI+ session that shuts down only what it
 * started, top-down 32-bit DIB sections, bitmap sizes and double-buffered painting. BufferedPaint
 * draws into a memory bitmap compatible with the target and copies it back in its destructor.
 * PaintBuffered wraps that between BeginPaint and EndPaint, so a WM_PAINT handler only has to
 * supply the drawing.
 */
#include "Setup/Gdi/GdiHandles.h"

#include "Setup/Gdi/GdiplusApi.h"

#include "Module/Utility/Log.h"

namespace kor {

GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        LogLine("GdiplusStartup failed");
        return;
    }
    // The token is stored only on success, so after a failed startup the destructor skips
    // GdiplusShutdown and Started reports false.
    m_token = token;
}

GdiplusSession::~GdiplusSession() {
    if (m_token) Gdiplus::GdiplusShutdown(m_token);
}

UniqueBitmap CreateDib32(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, with row 0 as the top line of the picture.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* data = nullptr;
    UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &data, nullptr, 0));
    if (bits) *bits = bitmap ? data : nullptr;
    return bitmap;
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return SIZE{0, 0};
    // A top-down bitmap reports a negative height, which is returned here as its magnitude.
    return SIZE{info.bmWidth, info.bmHeight < 0 ? -info.bmHeight : info.bmHeight};
}

BufferedPaint::BufferedPaint(HDC target, int width, int height)
    : m_target(target), m_width(width > 0 ? width : 1), m_height(height > 0 ? height : 1),
      m_dc(CreateCompatibleDC(target)), m_bitmap(CreateCompatibleBitmap(target, m_width, m_height)) {
    // m_old is set only when both the DC and the bitmap exist; the destructor takes it as the sign
    // that there is something to copy back.
    if (m_dc && m_bitmap) m_old = SelectObject(m_dc.Get(), m_bitmap.Get());
}

BufferedPaint::~BufferedPaint() {
    if (!m_old) return;
    BitBlt(m_target, 0, 0, m_width, m_height, m_dc.Get(), 0, 0, SRCCOPY);
    SelectObject(m_dc.Get(), m_old);
}

void PaintBuffered(HWND hwnd, const std::function<void(HDC dc, const RECT& client)>& paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    {
        // The inner scope runs the buffer's destructor, and so its BitBlt, before EndPaint
        // releases dc. The client rectangle starts at 0, so right and bottom are its width and
        // height.
        BufferedPaint buffer(dc, client.right, client.bottom);
        paint(buffer.Dc(), client);
    }
    EndPaint(hwnd, &ps);
}

} // namespace kor
