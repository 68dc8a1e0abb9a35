#pragma once
// The owner-drawn strip of flat tabs across the top of the window. Each tab shows its title
// picture scaled into the tab, or its caption centred in the tab font. The window text is the
// selected tab's caption; other programs read the count and selection through the messages below.
#include <string>
#include <vector>

#include "Setup/Controls/Control.h"

namespace kor {

// wParam, lParam 0: the number of tabs.
inline constexpr UINT kTabGetCount = WM_APP + 0x301;
// The selected index, -1 for none.
inline constexpr UINT kTabGetSelection = WM_APP + 0x302;
// wParam: the index to select as a click does (the change is reported); returns the selection.
inline constexpr UINT kTabSelect = WM_APP + 0x303;
// wParam 1 (next) or -1 (previous), round the ends, as a click does: Ctrl+Tab and Ctrl+Shift+Tab
// anywhere in the window. Left and right arrows move the same way, without going round, while the
// strip has the focus (a click gives it).
inline constexpr UINT kTabStep = WM_APP + 0x304;

class TabStrip : public Control {
public:
    static constexpr int kHeight = 24;

    void SetFont(HFONT font, COLORREF color);
    // Replaces the tabs; pictures are borrowed (null: draw the caption). Selection becomes -1.
    void SetTabs(const std::vector<std::string>& captions, const std::vector<HBITMAP>& pictures);
    int Count() const { return static_cast<int>(m_captions.size()); }
    int Selected() const { return m_selected; }
    // Selects without reporting the change.
    void Select(int index);
    RECT TabRect(int index) const;

    // A click (or kTabSelect) changed the selection.
    std::function<void(int index)> onChange;

protected:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& client) override;

private:
    void UserSelect(int index);

    HFONT m_font = nullptr;
    COLORREF m_color = RGB(0, 0, 0);
    std::vector<std::string> m_captions;
    std::vector<HBITMAP> m_pictures;
    std::vector<int> m_widths;
    int m_selected = -1;
    int m_hot = -1;
};

} // namespace kor
