#pragma once
// Drawing helpers of the selection window: a picture scaled into a square with one colour left
// transparent, and a translucent fill over the skin.
#include "Setup/Gdi/GdiHandles.h"

namespace kor {

// halftone: the smoother stretch mode; mask: the colour that shows what lies behind.
void DrawMaskedBitmap(HDC dc, const RECT& into, HBITMAP source, COLORREF mask, bool halftone);
// The check picture of the state; when either picture is missing or empty (a refused file), the
// system's own check box drawn in a square centred in into, so the state can always be seen.
void DrawCheckBox(HDC dc, const RECT& into, HBITMAP checkedPicture, HBITMAP uncheckedPicture, bool checked,
                  COLORREF mask, bool halftone);
// colour over rect at opacity 0..255.
void FillTranslucent(HDC dc, const RECT& rect, COLORREF colour, int opacity);

} // namespace kor
