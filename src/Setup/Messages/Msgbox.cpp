/*
 * Draws the skinned message box on MessageForm with GDI alone. OnPaint fills a vertical gradient,
 * adds a two-pixel light rule at the top, the icon picked from the style's icon bits and an
 * unpressed plate at each holder position. The label is a plain static control whose colours come
 * from OnCtlColor. The buttons are owner-drawn, so OnDrawItem paints a plate and the caption
 * whenever a button needs drawing.
 */
#include "Setup/Messages/Msgbox.h"

#include "Platform/Win32/WinText.h"

namespace kor {

namespace {

using L = SkinnedBoxLayout;

// The skin is drawn rather than loaded: a dark blue gradient with a light rule at the top, and
// rounded, lighter plates behind the buttons.
void FillVerticalGradient(HDC dc, const RECT& rc, COLORREF top, COLORREF bottom) {
    // Fills one-pixel rows, each with its own brush mixed linearly from top to bottom. For
    // example, a top red of 0, a bottom red of 100 and h = 11 give red 50 at y = 5. A height of 1
    // divides by 1 and gets the top colour.
    const int h = rc.bottom - rc.top;
    for (int y = 0; y < h; ++y) {
        const auto mix = [&](int a, int b) { return a + (b - a) * y / (h > 1 ? h - 1 : 1); };
        const COLORREF c = RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
                               mix(GetBValue(top), GetBValue(bottom)));
        UniqueGdiObject brush(::CreateSolidBrush(c));
        const RECT line{rc.left, rc.top + y, rc.right, rc.top + y + 1};
        ::FillRect(dc, &line, static_cast<HBRUSH>(brush.Get()));
    }
}

void DrawPlate(HDC dc, int x, int y, bool pressed) {
    const RECT rc{x, y, x + L::kButtonWidth, y + L::kButtonHeight};
    // A pressed plate swaps to a darker gradient that runs the other way.
    FillVerticalGradient(dc, rc, pressed ? RGB(40, 70, 120) : RGB(96, 136, 200),
                         pressed ? RGB(70, 110, 170) : RGB(44, 78, 140));
    UniqueGdiObject pen(::CreatePen(PS_SOLID, 1, RGB(170, 195, 235)));
    SelectedObject selPen(dc, pen.Get());
    // The null brush limits RoundRect to the outline, so the gradient beneath stays visible inside
    // the light border.
    SelectedObject selBrush(dc, ::GetStockObject(NULL_BRUSH));
    ::RoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, 6, 6);
}

LPCWSTR IconFor(unsigned style) {
    // Only the icon bits count; any value other than the three listed gets the warning icon.
    switch (style & kStyleIconMask) {
    case 0x10:
        return IDI_ERROR;
    case 0x20:
        return IDI_QUESTION;
    case 0x40:
        return IDI_INFORMATION;
    default:
        return IDI_WARNING; // the box serves warnings; its picture is a warning sign
    }
}

} // namespace

TfmMsgBox::TfmMsgBox(HWND owner, const std::string& caption, const std::string& text, unsigned style)
    : MessageForm(owner, caption, L"TfmMsgBox", L::kClientWidth, L::kClientHeight, kSkinnedBoxNoAnswer,
                  SkinnedBoxAnswer),
      m_text(text), m_style(style) {}

void TfmMsgBox::OnCreate() {
    m_labelFont.Reset(::CreateFontW(-L::kLabelFontPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                                    DEFAULT_QUALITY, 0, L"Tahoma"));
    m_buttonFont.Reset(::CreateFontW(-L::kButtonFontPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                                     0, DEFAULT_QUALITY, 0, L"Tahoma"));
    // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    HWND label = ::CreateWindowExW(
        0, L"STATIC", ToWide(m_text).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, L::kLabelX,
        L::kLabelY, L::kLabelWidth, L::kLabelHeight, Handle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kMsgBoxLabelId)), ::GetModuleHandleW(nullptr), nullptr);
    if (label) ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(m_labelFont.Get()), FALSE);
    for (const MsgButtonPlace& b : Buttons())
        AddButton(b.caption, b.id, b.x, b.y, b.width, b.height, BS_OWNERDRAW,
                  static_cast<HFONT>(m_buttonFont.Get()));
}

void TfmMsgBox::OnPaint(HDC dc) {
    RECT rc{};
    ::GetClientRect(Handle(), &rc);
    FillVerticalGradient(dc, rc, RGB(34, 62, 118), RGB(8, 22, 56));
    const RECT rule{0, 0, rc.right, 2};
    UniqueGdiObject ruleBrush(::CreateSolidBrush(RGB(120, 160, 220)));
    ::FillRect(dc, &rule, static_cast<HBRUSH>(ruleBrush.Get()));
    ::DrawIconEx(dc, L::kIconX, L::kIconY, ::LoadIconW(nullptr, IconFor(m_style)), L::kIconSize, L::kIconSize,
                 0, nullptr, DI_NORMAL);
    // The holder plates are painted at kButtonY, and the owner-drawn buttons then draw their own
    // plate over them.
    for (int x : SkinnedBoxHolders(m_style))
        DrawPlate(dc, x, L::kButtonY, false);
}

LRESULT TfmMsgBox::OnCtlColor(HDC dc, HWND child) {
    // Only the label gets white text on a transparent background; returning 0 for any other child
    // lets the system colour it.
    if (::GetDlgCtrlID(child) != kMsgBoxLabelId) return 0;
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    // The null brush leaves the static's background unpainted, so the gradient shows through
    // behind the text.
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
}

void TfmMsgBox::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) return;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    HDC dc = item.hDC;
    RECT rc = item.rcItem;
    DrawPlate(dc, rc.left, rc.top, pressed);
    // This buffer cuts the caption to 63 characters.
    wchar_t caption[64] = {};
    ::GetWindowTextW(item.hwndItem, caption, 64);
    SelectedObject font(dc, m_buttonFont.Get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    // Moving the caption one pixel right and down, together with the darker plate, makes the
    // button look pushed in.
    if (pressed) ::OffsetRect(&rc, 1, 1);
    ::DrawTextW(dc, caption, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

int ShowSkinnedMessage(HWND owner, const std::string& caption, const std::string& text, unsigned style) {
    TfmMsgBox box(owner, caption, text, style);
    box.ShowModal();
    // Result keeps kSkinnedBoxNoAnswer unless a button set it through SkinnedBoxAnswer.
    return box.Result;
}

} // namespace kor
