#include "Setup/Select/SelectPaint.h"

#include <algorithm>

namespace kor {

void DrawCheckBox(HDC dc, const RECT& into, HBITMAP checkedPicture, HBITMAP uncheckedPicture, bool checked,
                  COLORREF mask, bool halftone) {
    const SIZE on = BitmapSize(checkedPicture), off = BitmapSize(uncheckedPicture);
    if (on.cx > 0 && on.cy > 0 && off.cx > 0 && off.cy > 0) {
        DrawMaskedBitmap(dc, into, checked ? checkedPicture : uncheckedPicture, mask, halftone);
        return;
    }
    const int side = std::min(into.right - into.left, into.bottom - into.top);
    if (side <= 0) return;
    const int x = into.left + (into.right - into.left - side) / 2,
              y = into.top + (into.bottom - into.top - side) / 2;
    RECT box{x, y, x + side, y + side};
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? DFCS_CHECKED : 0));
}

void DrawMaskedBitmap(HDC dc, const RECT& into, HBITMAP source, COLORREF mask, bool halftone) {
    const SIZE size = BitmapSize(source);
    const int w = into.right - into.left, h = into.bottom - into.top;
    if (!source || size.cx <= 0 || size.cy <= 0 || w <= 0 || h <= 0) return;
    // The picture scaled into a bitmap of our own, then copied pixel by pixel over what is behind
    // wherever it is not the transparent colour (compared without the alpha byte, which decoders
    // fill in different ways).
    UniqueMemoryDc from(CreateCompatibleDC(dc));
    SelectScope selectFrom(from.Get(), source);
    void* imageBits = nullptr;
    UniqueBitmap scaled(CreateDib32(w, h, &imageBits));
    void* behindBits = nullptr;
    UniqueBitmap behind(CreateDib32(w, h, &behindBits));
    if (!scaled || !behind || !imageBits || !behindBits) return;
    UniqueMemoryDc image(CreateCompatibleDC(dc));
    SelectScope selectImage(image.Get(), scaled.Get());
    SetStretchBltMode(image.Get(), halftone ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(image.Get(), 0, 0, nullptr);
    StretchBlt(image.Get(), 0, 0, w, h, from.Get(), 0, 0, size.cx, size.cy, SRCCOPY);
    UniqueMemoryDc back(CreateCompatibleDC(dc));
    SelectScope selectBack(back.Get(), behind.Get());
    BitBlt(back.Get(), 0, 0, w, h, dc, into.left, into.top, SRCCOPY);
    GdiFlush();
    const uint32_t key = static_cast<uint32_t>(GetRValue(mask)) << 16 |
                         static_cast<uint32_t>(GetGValue(mask)) << 8 | GetBValue(mask);
    const auto* src = static_cast<const uint32_t*>(imageBits);
    auto* dst = static_cast<uint32_t*>(behindBits);
    for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i)
        if ((src[i] & 0xFFFFFF) != key) dst[i] = src[i] & 0xFFFFFF;
    BitBlt(dc, into.left, into.top, w, h, back.Get(), 0, 0, SRCCOPY);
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
        px[i] = ((pr * keep + r * a) / 255) << 16 | ((pg * keep + g * a) / 255) << 8 |
                ((pb * keep + b * a) / 255);
    }
    BitBlt(dc, rect.left, rect.top, w, h, mem.Get(), 0, 0, SRCCOPY);
}

} // namespace kor
