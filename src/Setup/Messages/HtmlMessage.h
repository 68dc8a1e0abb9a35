#pragma once
// The rich-text message window for callers that draw with the window's own GDI helpers: only the
// entry point, without the rich-text label's drawing types.
#include <string>

#include "Platform/Win32/WinApi.h"

namespace kor {

// Creates the window, shows it modally and returns its result: 1 Yes or OK, 0 No. owner may be
// null; style 4 shows Yes and No, 0 OK only, anything else no button.
int ShowHtmlMessage(HWND owner, const std::string& caption, const std::string& text, int style);

} // namespace kor
