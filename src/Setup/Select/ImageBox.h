#pragma once
// A picture over the skin that takes clicks: the quick-selection buttons' check images.
#include "Setup/Controls/Control.h"

namespace kor {

class ImageBox : public Control {
public:
    // Borrowed pictures for the two states; mask is the transparent colour.
    void SetPictures(HBITMAP checked, HBITMAP unchecked, COLORREF mask, bool halftone);
    void SetChecked(bool checked);
    bool Checked() const { return m_checked; }

protected:
    void Paint(HDC dc, const RECT& client) override;

private:
    HBITMAP m_checkedPicture = nullptr;
    HBITMAP m_uncheckedPicture = nullptr;
    COLORREF m_mask = 0;
    bool m_halftone = false;
    bool m_checked = false;
};

} // namespace kor
