/*
 * Implements the tab strip. SetTabs measures each caption once into m_widths and shrinks the
 * widest tabs until the row fits the client width; TabRect lays the tabs out left to right from
 * those widths. Handle turns clicks, arrow keys and the strip's own messages into UserSelect,
 * which reports a real change through onChange, while Select changes the selection and window text
 * silently. Paint draws each tab's picture or caption, then a sunken edge for the selected tab or
 * a raised one for the hot tab. After SetTabs, m_captions, m_pictures and m_widths have the same
 * length, and TabRect and Paint index them by the same tab number.
 */
#include "Setup/Controls/TabStrip.h"

#include "Platform/Win32/WinText.h"
#include "Setup/Gdi/Picture.h"
#include "Setup/Model/WindowLook.h"

#include <algorithm>

namespace kor {

namespace {

// Added to the measured caption width: a 40 px caption gives 56, which is below kMinTabWidth, so
// the tab is 64 px wide.
constexpr int kTabPadding = 16;
constexpr int kMinTabWidth = 64;
constexpr int kTabGap = 2;
// Captions are measured and drawn from their start only: a tab never shows more.
constexpr size_t kMaxCaptionChars = 256;

// The cut happens after the wide conversion, so SetTabs measures exactly the characters that Paint
// draws.
std::wstring CaptionText(const std::string& caption) {
    std::wstring text = ToWide(caption);
    if (text.size() > kMaxCaptionChars) text.resize(kMaxCaptionChars);
    return text;
}

} // namespace

void TabStrip::SetFont(HFONT font, COLORREF color) {
    m_font = font;
    m_color = color;
    Invalidate();
}

void TabStrip::SetTabs(const std::vector<std::string>& captions, const std::vector<HBITMAP>& pictures) {
    m_captions = captions;
    m_pictures = pictures;
    // Pads with null, or drops extra pictures, so Paint can read m_pictures[i] for every tab.
    m_pictures.resize(m_captions.size(), nullptr);
    m_widths.clear();
    HDC dc = GetDC(Hwnd());
    for (const std::string& caption : m_captions) {
        const std::wstring text = CaptionText(caption);
        RECT r{0, 0, 0, 0};
        // With no DC the rectangle stays empty and the tab falls back to kMinTabWidth.
        if (dc) {
            SelectScope font(dc, m_font);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
                      DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        }
        m_widths.push_back(std::max(kMinTabWidth, static_cast<int>(r.right - r.left) + kTabPadding));
    }
    if (dc) ReleaseDC(Hwnd(), dc);
    // Every tab stays inside the strip: when the captions need more room than there is, the widest
    // tabs give way to an equal share (their captions end in an ellipsis).
    RECT client{};
    GetClientRect(Hwnd(), &client);
    // Before the window has a width, the design width is used; the first gap is taken off because
    // TabRect starts at x = kTabGap.
    const int room = (client.right > 0 ? client.right : kMainClientWidth) - kTabGap;
    int needed = 0;
    for (int w : m_widths)
        needed += w + kTabGap;
    if (!m_widths.empty() && needed > room) {
        // Example: room 598 with widths 64, 200, 300, 64 and 100 needs 738. The share is 598 / 5 -
        // 2 = 117. The three narrow tabs use 232, leaving 366 for the two wide ones.
        const int share = std::max(8, room / static_cast<int>(m_widths.size()) - kTabGap);
        int left = room, wider = 0;
        for (int w : m_widths)
            if (w <= share)
                left -= w + kTabGap;
            else
                ++wider;
        // Continuing the example: cap = max(117, 366 / 2 - 2) = 181, so 200 and 300 both become
        // 181. The tabs then fill 590 of the 598.
        const int cap = wider ? std::max(share, left / wider - kTabGap) : share;
        for (int& w : m_widths)
            w = std::min(w, cap);
    }
    // Old indices mean nothing for the new tabs, so the selection and window text are cleared
    // without reporting.
    m_selected = -1;
    SetText("");
    Invalidate();
}

void TabStrip::Select(int index) {
    // Any out-of-range index, including -1, clears the selection.
    m_selected = index >= 0 && index < Count() ? index : -1;
    SetText(m_selected >= 0 ? m_captions[m_selected] : std::string());
    Invalidate();
}

void TabStrip::UserSelect(int index) {
    // changed is read before Select, so clicking the tab that is already selected does not fire
    // onChange.
    if (index < 0 || index >= Count() || !IsWindowEnabled(Hwnd())) return;
    const bool changed = index != m_selected;
    Select(index);
    if (changed && onChange) onChange(index);
}

RECT TabStrip::TabRect(int index) const {
    int x = kTabGap;
    // Sums the widths and gaps of the tabs before index; an index past the end gets a zero-width
    // rectangle after the last tab.
    for (int i = 0; i < index && i < static_cast<int>(m_widths.size()); ++i)
        x += m_widths[i] + kTabGap;
    const int w = index >= 0 && index < static_cast<int>(m_widths.size()) ? m_widths[index] : 0;
    return RECT{x, 2, x + w, kHeight};
}

LRESULT TabStrip::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kTabGetCount:
        return Count();
    case kTabGetSelection:
        return m_selected;
    case kTabSelect:
        UserSelect(static_cast<int>(wParam));
        return m_selected;
    case kTabStep:
        // Wraps at both ends, and with no selection it counts from tab 0. Example: Count 4,
        // selection 0, wParam -1 gives (0 - 1 + 4) % 4 = 3.
        if (Count() > 0) UserSelect((std::max(m_selected, 0) + static_cast<int>(wParam) + Count()) % Count());
        return m_selected;
    case WM_GETDLGCODE:
        // Without this code the dialog navigation would take the arrow keys before WM_KEYDOWN
        // reaches the strip.
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
        // The arrows stop at the first and last tab instead of wrapping, unlike kTabStep.
        if (wParam == VK_LEFT && m_selected > 0) UserSelect(m_selected - 1);
        if (wParam == VK_RIGHT && m_selected + 1 < Count()) UserSelect(m_selected + 1);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(Hwnd());
        // The short casts keep negative client coordinates negative.
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        for (int i = 0; i < Count(); ++i) {
            RECT r = TabRect(i);
            if (PtInRect(&r, p)) UserSelect(i);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        int hot = -1;
        for (int i = 0; i < Count(); ++i) {
            RECT r = TabRect(i);
            if (PtInRect(&r, p)) hot = i;
        }
        // Repaints only when the tab under the mouse changes, not on every move.
        if (hot != m_hot) {
            m_hot = hot;
            Invalidate();
        }
        // Breaks instead of returning, so Control::Handle also sees the move and the leave.
        break;
    }
    case WM_MOUSELEAVE:
        m_hot = -1;
        Invalidate();
        break;
    default:
        break;
    }
    return Control::Handle(message, wParam, lParam);
}

void TabStrip::Paint(HDC dc, const RECT& client) {
    SetBkMode(dc, TRANSPARENT);
    // A disabled strip draws its captions in the system grey.
    SetTextColor(dc, IsWindowEnabled(Hwnd()) ? m_color : GetSysColor(COLOR_GRAYTEXT));
    SelectScope font(dc, m_font);
    for (int i = 0; i < Count(); ++i) {
        RECT r = TabRect(i);
        // A picture takes the whole tab, and the caption is not drawn.
        const bool picture = m_pictures[i] != nullptr;
        if (picture) {
            DrawBitmapScaled(dc, r, m_pictures[i]);
        } else {
            const std::wstring text = CaptionText(m_captions[i]);
            // The 2 px inset keeps the text and its ellipsis off the edge drawn below.
            RECT inside{r.left + 2, r.top, r.right - 2, r.bottom};
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inside,
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        // The flat-button look: the selected tab sunk, the hot one raised.
        if (i == m_selected)
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (i == m_hot)
            DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    }
}

} // namespace kor
