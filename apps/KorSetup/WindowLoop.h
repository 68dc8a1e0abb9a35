#pragma once
#include <windows.h>

namespace kor {

// The application window, the main window and the message loop, which also runs the work posted
// to the main thread. Returns when the program ends.
void RunMainWindow();
// The main window while the loop runs; null before and after.
HWND MainFormHandle();

} // namespace kor
