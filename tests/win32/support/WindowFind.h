#pragma once
// Finding another program's top-level window from outside, as a person would see it.
#include "Platform/Win32/WinApi.h"

namespace kortest {

// The first top-level window of the class that is visible and, when it is a layered window with
// an alpha value, fully opaque (a window kept transparent during its start is not shown yet).
// processId 0 takes a window of any process. Null when there is none.
HWND FindOpaqueWindow(DWORD processId, const wchar_t* className);
// The same, transparent or not.
HWND FindVisibleWindow(DWORD processId, const wchar_t* className);

} // namespace kortest
