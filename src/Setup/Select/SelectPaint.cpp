#include "Setup/Select/SelectPaint.h"

#include <algorithm>

namespace kor {

void DrawMaskedBitmap(HDC dc, const RECT& into, HBITMAP source, COLORREF mask, bool halftone) {
    const SIZE size = BitmapSize(source);
    const int w = into.right - into.left, h = into.bottom - into.top;
    if (!source || size.cx <= 0 || size.cy <= 0 || w <= 0 || h <= 0) return;
    // The picture scaled, then a one-bit mask of its transparent colour: the mask cuts the place
    // out of what is behind, the picture with black where it is transparent fills it in.
    UniqueMemoryDc from(CreateCompatibleDC(dc));
    SelectScope selectFrom(from.Get(), source);
    UniqueBitmap scaled(CreateDib32(w, h));
    UniqueMemoryDc image(CreateCompatibleDC(dc));
    SelectScope selectImage(image.Get(), scaled.Get());
    SetStretchBltMode(image.Get(), halftone ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(image.Get(), 0, 0, nullptr);
    StretchBlt(image.Get(), 0, 0, w, h, from.Get(), 0, 0, size.cx, size.cy, SRCCOPY);
    UniqueBitmap maskBitmap(CreateBitmap(w, h, 1, 1, nullptr));
    UniqueMemoryDc maskDc(CreateCompatibleDC(dc));
    SelectScope selectMask(maskDc.Get(), maskBitmap.Get());
    SetBkColor(image.Get(), mask);
    BitBlt(maskDc.Get(), 0, 0, w, h, image.Get(), 0, 0, SRCCOPY);
    SetBkColor(image.Get(), RGB(0, 0, 0));
    SetTextColor(image.Get(), RGB(255, 255, 255));
    BitBlt(image.Get(), 0, 0, w, h, maskDc.Get(), 0, 0, SRCAND);
    const COLORREF oldBk = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    BitBlt(dc, into.left, into.top, w, h, maskDc.Get(), 0, 0, SRCAND);
    BitBlt(dc, into.left, into.top, w, h, image.Get(), 0, 0, SRCPAINT);
    SetBkColor(dc, oldBk);
    SetTextColor(dc, oldText);
}

void FillTranslucent(HDC dc, const RECT& rect, COLORREF colour, int opacity) {
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (w <= 0 || h <= 0 || opacity <= 0) return;
    opacity = std::min(opacity, 255);
    // Blended by hand over a copy of what is there: no extra system library needed.
    void* bits = nullptr;
    UniqueBitmap copy(CreateDib32(w, h, &bits));
    if (!copy || !bits) return;
    UniqueMemoryDc mem(CreateCompatibleDC(dc));
    SelectScope select(mem.Get(), copy.Get());
    BitBlt(mem.Get(), 0, 0, w, h, dc, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    auto* px = static_cast<uint32_t*>(bits);
    const uint32_t r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    const uint32_t a = static_cast<uint32_t>(opacity), keep = 255 - a;
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) {
        const uint32_t p = px[i];
        const uint32_t pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
        px[i] = ((pr * keep + r * a) / 255) << 16 | ((pg * keep + g * a) / 255) << 8 | ((pb * keep + b * a) / 255);
    }
    BitBlt(dc, rect.left, rect.top, w, h, mem.Get(), 0, 0, SRCCOPY);
}

} // namespace kor
