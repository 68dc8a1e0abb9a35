#pragma once
// Move-only owners of the GDI objects the rich-text label and the message windows create.
#include "Platform/Win32/WinHandles.h"

namespace kor {

struct GdiObjectTraits {
    using Type = HGDIOBJ;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DeleteObject(h); }
};

struct MemoryDcTraits {
    using Type = HDC;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DeleteDC(h); }
};

using UniqueGdiObject = UniqueResource<GdiObjectTraits>;
using UniqueMemoryDc = UniqueResource<MemoryDcTraits>;

// Selects an object into a DC for one scope and puts the previous one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(::SelectObject(dc, object)) {}
    ~SelectedObject() { ::SelectObject(m_dc, m_old); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A memory DC with a bitmap compatible with a window's DC, for drawing without flicker.
class BackBuffer {
public:
    BackBuffer(HDC target, int width, int height);
    ~BackBuffer();
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    HDC Dc() const { return m_dc.Get(); }
    bool Valid() const { return m_dc.Valid() && m_bitmap.Valid(); }
    void CopyTo(HDC target, int x, int y) const;

private:
    UniqueMemoryDc m_dc;
    UniqueGdiObject m_bitmap;
    HGDIOBJ m_oldBitmap = nullptr;
    int m_width, m_height;
};

// Paints what the parent shows under a child window into dc (whose origin is the child's client
// origin): the parent's erase and its client painting through WM_PRINTCLIENT.
void PaintParentBackground(HWND child, HDC dc);

} // namespace kor
