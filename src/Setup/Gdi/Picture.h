#pragma once
// Pictures of the skin, loaded into 32-bit bitmaps through GDI+.
#include <string>

#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

// The picture at path as the kind asks (".JPG" JPEG, ".PNG" PNG, bitmap/icon/metafile for the
// general loader, bitmap only for tab titles). A missing, empty, truncated, mismatched or
// enormous file is refused with one log line and gives an empty bitmap, so callers keep what
// they show.
UniqueBitmap LoadPicture(const std::string& path, PictureKind kind);

// Copies the source bitmap scaled into the rectangle of dc.
void DrawBitmapScaled(HDC dc, const RECT& into, HBITMAP source);

} // namespace kor
