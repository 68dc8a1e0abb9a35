#pragma once
// Move-only owners of GDI objects and device contexts, and the GDI+ session of the process.
#include <cstdint>
#include <functional>
#include <utility>

#include <windows.h>

#include "Platform/Win32/WinHandles.h"

namespace kor {

template <typename T> struct GdiObjectTraits {
    using Type = T;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DeleteObject(h); }
};
using UniqueFont = UniqueResource<GdiObjectTraits<HFONT>>;
using UniqueBitmap = UniqueResource<GdiObjectTraits<HBITMAP>>;
using UniqueBrush = UniqueResource<GdiObjectTraits<HBRUSH>>;

// A memory DC made by CreateCompatibleDC.
struct MemoryDcTraits {
    using Type = HDC;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DeleteDC(h); }
};
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

// Selects an object into a DC for the scope and puts the previous one back.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectScope() {
        if (m_old) ::SelectObject(m_dc, m_old);
    }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// GDI+ started for the lifetime of the object (one per process, on the UI thread).
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool Started() const { return m_token != 0; }

private:
    uintptr_t m_token = 0;
};

// A top-down 32-bit DIB section of the given size; its bits are returned through bits.
UniqueBitmap CreateDib32(int width, int height, void** bits = nullptr);
// Size of a bitmap; (0, 0) for none.
SIZE BitmapSize(HBITMAP bitmap);

// Paints into a memory bitmap and copies it to the target in one BitBlt when it goes away, so
// a repaint never shows half-drawn states.
class BufferedPaint {
public:
    BufferedPaint(HDC target, int width, int height);
    ~BufferedPaint();
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;
    HDC Dc() const { return m_dc.Get(); }

private:
    HDC m_target;
    int m_width, m_height;
    UniqueMemoryDc m_dc;
    UniqueBitmap m_bitmap;
    HGDIOBJ m_old = nullptr;
};

// Answers WM_PAINT: paint draws the whole client area into a memory bitmap copied in one go.
void PaintBuffered(HWND hwnd, const std::function<void(HDC dc, const RECT& client)>& paint);

} // namespace kor
