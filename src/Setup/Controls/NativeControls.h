#pragma once
// The system's own combo box and radio buttons as children of the skinned window; they report
// through WM_COMMAND to the parent.
#include <string>
#include <vector>

#include <windows.h>

#include "Platform/Win32/WinHandles.h"

namespace kor {

class NativeControl {
public:
    // className: L"COMBOBOX" or L"BUTTON"; created hidden.
    bool Create(HWND parent, const wchar_t* className, int id, const std::string& text, DWORD style,
                const RECT& bounds);
    HWND Hwnd() const { return m_window.Get(); }
    void SetVisible(bool visible);
    void MoveTo(int x, int y);
    void SetText(const std::string& text);
    void SetFont(HFONT font);
    // Combo boxes.
    void SetItems(const std::vector<std::string>& items);
    int Selected() const;
    void Select(int index);
    // Radio buttons.
    void SetChecked(bool checked);

private:
    UniqueWindow m_window;
};

} // namespace kor
