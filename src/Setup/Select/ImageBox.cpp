/*
 * Keeps the two borrowed check pictures, the mask colour, the halftone flag and the checked state,
 * repainting after each change; Paint hands them all to DrawCheckBox, which draws the picture for
 * m_checked.
 */
#include "Setup/Select/ImageBox.h"

#include "Setup/Select/SelectPaint.h"

namespace kor {

void ImageBox::SetPictures(HBITMAP checked, HBITMAP unchecked, COLORREF mask, bool halftone) {
    m_checkedPicture = checked;
    m_uncheckedPicture = unchecked;
    m_mask = mask;
    m_halftone = halftone;
    Invalidate();
}

void ImageBox::SetChecked(bool checked) {
    m_checked = checked;
    Invalidate();
}

void ImageBox::Paint(HDC dc, const RECT& client) {
    DrawCheckBox(dc, client, m_checkedPicture, m_uncheckedPicture, m_checked, m_mask, m_halftone);
}

} // namespace kor
