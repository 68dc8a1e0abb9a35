#pragma once
// A child window that shows rich text (see Setup/Model/RichTextMarkup.h) over its parent: it
// paints the parent's background under the text, wraps at its width, can size its height to the
// text, shows a hand over links and opens a clicked web or mail link with the shell.
// The window text is the markup: WM_SETTEXT / SetWindowTextW lay the label out anew.
#include <functional>
#include <string>

#include "Platform/Win32/WinApi.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

inline constexpr const wchar_t* kRichTextLabelClass = L"KorRichTextLabel";

// Height follows the text after every change of text or width.
inline constexpr unsigned kRichTextAutoHeight = 1;

// font.color is the text colour; links without a colour of their own take linkColor.
HWND CreateRichTextLabel(HWND parent, int id, const RECT& bounds, const FontSpec& font,
                         COLORREF linkColor = RGB(0, 0, 255), unsigned flags = kRichTextAutoHeight);
bool SetRichText(HWND label, const std::string& utf8);
// Height of the laid-out text (0 when label is not a rich-text label).
int RichTextHeight(HWND label);
// The link at a point of the label's client area, empty for none.
std::string RichTextLinkAt(HWND label, POINT pt);

// What a click on an allowed link does: ShellExecuteW "open" by default. Tests put an observer in
// its place; an empty function restores the default.
using RichTextLinkOpener = std::function<void(const std::string& url)>;
void SetRichTextLinkOpener(RichTextLinkOpener opener);

} // namespace kor
