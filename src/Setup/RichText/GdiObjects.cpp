/*
 * Implements the back buffer and the parent-background painting used by child controls that draw
 * without flicker. A BackBuffer makes a memory DC and a bitmap of at least 1x1, keeps the bitmap
 * selected for its lifetime, and copies it whole to a target.
 */
#include "Setup/RichText/GdiObjects.h"

#include <algorithm>

namespace kor {

BackBuffer::BackBuffer(HDC target, int width, int height)
    : m_dc(::CreateCompatibleDC(target)), m_width(std::max(width, 1)), m_height(std::max(height, 1)) {
    if (!m_dc) return;
    m_bitmap.Reset(::CreateCompatibleBitmap(target, m_width, m_height));
    if (m_bitmap) m_oldBitmap = ::SelectObject(m_dc.Get(), m_bitmap.Get());
}

BackBuffer::~BackBuffer() {
    // The old bitmap is put back before the members delete the bitmap and the DC, because a bitmap
    // still selected into a DC cannot be deleted.
    if (m_oldBitmap) ::SelectObject(m_dc.Get(), m_oldBitmap);
}

void BackBuffer::CopyTo(HDC target, int x, int y) const {
    ::BitBlt(target, x, y, m_width, m_height, m_dc.Get(), 0, 0, SRCCOPY);
}

void PaintParentBackground(HWND child, HDC dc) {
    HWND parent = ::GetParent(child);
    if (!parent) return;
    // This is the child's client origin in parent coordinates. Moving the viewport by its negative
    // makes the parent paint the area the child covers at the DC's origin.
    POINT origin{0, 0};
    ::MapWindowPoints(child, parent, &origin, 1);
    POINT old{};
    ::OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    ::SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ::SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
}

} // namespace kor
