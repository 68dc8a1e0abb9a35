#pragma once
// Drawing helpers of the selection window: a picture scaled into a square with one colour left
// transparent, and a translucent fill over the skin.
#include "Setup/Gdi/GdiHandles.h"

namespace kor {

// halftone: the smoother stretch mode; mask: the colour that shows what lies behind.
void DrawMaskedBitmap(HDC dc, const RECT& into, HBITMAP source, COLORREF mask, bool halftone);
// colour over rect at opacity 0..255.
void FillTranslucent(HDC dc, const RECT& rect, COLORREF colour, int opacity);

} // namespace kor
