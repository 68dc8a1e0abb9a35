#pragma once
// The message windows the selection window shows, behind plain functions: their headers and the
// window's GDI helpers do not mix in one file.
#include <string>

#include "Platform/Win32/WinApi.h"

namespace kor {

// The skinned Yes/No box with the warning icon; true for Yes.
bool AskSkinnedYesNo(HWND owner, const std::string& caption, const std::string& text);
// The rich-text box with an OK button.
void ShowRichMessage(HWND owner, const std::string& caption, const std::string& html);

} // namespace kor
