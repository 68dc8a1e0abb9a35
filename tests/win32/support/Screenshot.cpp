/*
 * Captures a window's area either by copying it from the screen or by having the window draw
 * itself with PrintWindow, and converts image files to and from the same pixel vectors through
 * GDI+. Both capture ways go through Render, which makes a screen-compatible memory bitmap, lets a
 * callback draw into it, deselects it and reads it back as top-down 32-bit pixels with the fourth
 * byte cleared. CaptureWindow tries the screen copy only when ScreenShowsIt says the area is
 * visible and on top, and otherwise falls back to PrintWindow. GdiPlusReady starts GDI+ once, on
 * the first save or load.
 */
#include "Screenshot.h"

#include <algorithm>
#include <unordered_set>

#include "GdiHandles.h"

#include <objidl.h>

#include <gdiplus.h>

namespace kortest {
namespace {

// Clearing the fourth byte lets IsUniform and DistinctColours compare pixels by colour alone.
constexpr uint32_t kColourMask = 0x00FFFFFF;

// A client rectangle starts at 0,0, so it is shifted by the client origin in screen coordinates:
// client 0,0,200,100 with its origin at 50,80 becomes 50,80,250,180.
RECT AreaOnScreen(HWND window, CaptureArea area) {
    RECT r{};
    if (area == CaptureArea::Window) {
        ::GetWindowRect(window, &r);
        return r;
    }
    ::GetClientRect(window, &r);
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    ::OffsetRect(&r, origin.x, origin.y);
    return r;
}

// Keeps the colour bytes of 32-bit pixels whose fourth byte is unused or alpha.
Capture FromPixels(int width, int height, std::vector<uint32_t> pixels) {
    for (uint32_t& p : pixels)
        p &= kColourMask;
    return Capture{width, height, std::move(pixels)};
}

// Reads a bitmap that is selected into no device context.
Capture ReadBitmap(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes GetDIBits return rows top-down, so row 0 is the top line that
    // Capture::At expects.
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // GetDIBits returns the number of scan lines it copied; anything short of height gives an
    // empty capture.
    if (::GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) != height) return {};
    return FromPixels(width, height, std::move(pixels));
}

// Draws into a screen-compatible bitmap of the given size with draw(memoryDc) and reads it back.
template <typename Draw> Capture Render(int width, int height, Draw draw) {
    // A failed or empty rectangle gives zero size and returns before any GDI object is made.
    if (width <= 0 || height <= 0) return {};
    WindowDc screen(nullptr);
    if (!screen.Get()) return {};
    UniqueMemoryDc memory(::CreateCompatibleDC(screen.Get()));
    UniqueGdiObject bitmap(::CreateCompatibleBitmap(screen.Get(), width, height));
    if (!memory || !bitmap) return {};
    {
        // The scope puts the old bitmap back before ReadBitmap, because GetDIBits needs the bitmap
        // selected into no DC. On a failed draw the owners free the DC and the bitmap.
        Selected selected(memory.Get(), bitmap.Get());
        if (!draw(memory.Get(), screen.Get())) return {};
    }
    return ReadBitmap(memory.Get(), static_cast<HBITMAP>(bitmap.Get()), width, height);
}

Capture CopyFromScreen(HWND window, CaptureArea area) {
    const RECT r = AreaOnScreen(window, area);
    return Render(r.right - r.left, r.bottom - r.top, [&](HDC memory, HDC screen) {
        // CAPTUREBLT also copies layered windows lying over the area.
        return ::BitBlt(memory, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top,
                        SRCCOPY | CAPTUREBLT) != FALSE;
    });
}

Capture AskWindowToDraw(HWND window, CaptureArea area) {
    RECT r{};
    if (area == CaptureArea::Window)
        ::GetWindowRect(window, &r);
    else
        ::GetClientRect(window, &r);
    // PW_CLIENTONLY makes the drawing match the client-sized bitmap chosen above.
    const UINT flags = area == CaptureArea::Client ? PW_CLIENTONLY : 0;
    return Render(r.right - r.left, r.bottom - r.top,
                  [&](HDC memory, HDC) { return ::PrintWindow(window, memory, flags) != FALSE; });
}

// The screen shows the area only when the window is visible, not minimised, inside the screen and
// the topmost window at the area's centre.
bool ScreenShowsIt(HWND window, CaptureArea area) {
    if (!::IsWindowVisible(window) || ::IsIconic(window)) return false;
    const RECT r = AreaOnScreen(window, area);
    const RECT screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                      ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                      ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // The area must lie wholly inside the virtual screen spanning all monitors; a window partly
    // off-screen falls back to PrintWindow.
    if (r.left < screen.left || r.top < screen.top || r.right > screen.right || r.bottom > screen.bottom)
        return false;
    // Only the centre is tested, so a window covered elsewhere still passes: 100,100,300,200
    // samples 200,150.
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    const HWND there = ::WindowFromPoint(centre);
    // Root ancestors are compared so that a child control at the centre counts as the window
    // itself.
    return there != nullptr && ::GetAncestor(there, GA_ROOT) == ::GetAncestor(window, GA_ROOT);
}

// GDI+ is started once for the process and left running: shutting it down from a static
// destructor races the DLLs' own teardown.
bool GdiPlusReady() {
    // The static is initialised once; a failed startup stays false for the whole process, and the
    // token is kept nowhere because shutdown is never called.
    static const bool ready = [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return ready;
}

bool EncoderFor(const wchar_t* mime, CLSID& clsid) {
    UINT count = 0, bytes = 0;
    // The byte size covers the codec array plus the strings it points into, so the buffer is sized
    // by bytes, not by count.
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<uint8_t> buffer(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i)
        if (codecs[i].MimeType && std::wstring(codecs[i].MimeType) == mime) {
            clsid = codecs[i].Clsid;
            return true;
        }
    return false;
}

} // namespace

Capture CaptureWindowWith(HWND window, CaptureArea area, CaptureMethod method) {
    if (!::IsWindow(window)) return {};
    switch (method) {
    case CaptureMethod::Screen:
        return CopyFromScreen(window, area);
    case CaptureMethod::PrintWindow:
        return AskWindowToDraw(window, area);
    case CaptureMethod::None:
        break;
    }
    return {};
}

Capture CaptureWindow(HWND window, CaptureArea area, CaptureMethod* used) {
    // Reset first, so that when both methods fail the caller reads None.
    if (used) *used = CaptureMethod::None;
    for (CaptureMethod method : {CaptureMethod::Screen, CaptureMethod::PrintWindow}) {
        // An empty screen copy also falls through to PrintWindow.
        if (method == CaptureMethod::Screen && !ScreenShowsIt(window, area)) continue;
        Capture capture = CaptureWindowWith(window, area, method);
        if (!capture.Empty()) {
            if (used) *used = method;
            return capture;
        }
    }
    return {};
}

namespace {

bool SaveAs(const Capture& capture, const std::wstring& path, const wchar_t* mime) {
    CLSID encoder{};
    // The encoder is looked up again on every save.
    if (capture.Empty() || !GdiPlusReady() || !EncoderFor(mime, encoder)) return false;
    // 32bppRGB is the same layout as 0x00RRGGBB words in memory.
    Gdiplus::Bitmap bitmap(capture.width, capture.height, capture.width * 4, PixelFormat32bppRGB,
                           reinterpret_cast<BYTE*>(const_cast<uint32_t*>(capture.pixels.data())));
    // GetLastStatus catches a failed construction before Save is tried.
    return bitmap.GetLastStatus() == Gdiplus::Ok &&
           bitmap.Save(path.c_str(), &encoder, nullptr) == Gdiplus::Ok;
}

} // namespace

bool SavePng(const Capture& capture, const std::wstring& path) {
    return SaveAs(capture, path, L"image/png");
}

bool SaveJpeg(const Capture& capture, const std::wstring& path) {
    return SaveAs(capture, path, L"image/jpeg");
}

Capture LoadPicture(const std::wstring& path) {
    if (!GdiPlusReady()) return {};
    Gdiplus::Bitmap bitmap(path.c_str());
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return {};
    const int width = static_cast<int>(bitmap.GetWidth()), height = static_cast<int>(bitmap.GetHeight());
    if (width <= 0 || height <= 0) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    Gdiplus::BitmapData data{};
    data.Width = static_cast<UINT>(width);
    data.Height = static_cast<UINT>(height);
    data.Stride = width * 4;
    data.PixelFormat = PixelFormat32bppRGB;
    data.Scan0 = pixels.data();
    Gdiplus::Rect all(0, 0, width, height);
    // With ImageLockModeUserInputBuf, LockBits converts the picture to 32bppRGB directly into the
    // vector at Scan0 with the stride set above.
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppRGB, &data) != Gdiplus::Ok)
        return {};
    bitmap.UnlockBits(&data);
    // FromPixels clears the fourth byte that the conversion may leave.
    return FromPixels(width, height, std::move(pixels));
}

bool IsUniform(const Capture& capture) {
    // adjacent_find reports the first neighbouring pair that differs; finding none, as with empty
    // or one-pixel captures, means the capture is uniform.
    return std::adjacent_find(capture.pixels.begin(), capture.pixels.end(), std::not_equal_to<>()) ==
           capture.pixels.end();
}

size_t DistinctColours(const Capture& capture, size_t limit) {
    std::unordered_set<uint32_t> seen;
    for (uint32_t p : capture.pixels) {
        // The check comes before insert, so the result never exceeds limit: limit 2 over red,
        // green and blue returns 2, and limit 0 returns 0.
        if (seen.size() >= limit) break;
        seen.insert(p);
    }
    return seen.size();
}

} // namespace kortest
