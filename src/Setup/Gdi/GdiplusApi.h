#pragma once
// GDI+ with the pieces the lean Windows headers leave out.
#include <algorithm>

#include <windows.h>

#include <objidl.h>

namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus

#include <gdiplus.h>
