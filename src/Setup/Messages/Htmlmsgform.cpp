/*
 * Builds the rich-text message window on MessageForm. The constructor splits the text into Lines,
 * and OnCreate joins them back with CRLF into a rich-text label and adds plain push buttons for
 * the style. OnPaint draws the face colour and a warning icon around them.
 */
#include "Setup/Messages/Htmlmsgform.h"

#include "Setup/RichText/RichTextLabel.h"

namespace kor {

TfrmHtmlMsg::TfrmHtmlMsg(HWND owner, const std::string& caption, const std::string& text, int style)
    : MessageForm(owner, caption, L"TfrmHtmlMsg", HtmlBoxLayout::kClientWidth, HtmlBoxLayout::kClientHeight,
                  kHtmlBoxNoAnswer, HtmlBoxAnswer),
      Lines(SplitMessageLines(text)), m_style(style) {}

void TfrmHtmlMsg::OnCreate() {
    using L = HtmlBoxLayout;
    // The negative height asks for kLabelFontPixels as the character height in pixels. The font is
    // kept in m_font for the buttons it is given to.
    m_font.Reset(::CreateFontW(-L::kLabelFontPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                               DEFAULT_QUALITY, 0, L"Tahoma"));
    FontSpec font;
    font.name = "Tahoma";
    // The same negative pixel size is passed to the label, so its text matches the buttons' font.
    font.size = -L::kLabelFontPixels;
    font.color = static_cast<ColorRef>(::GetSysColor(COLOR_WINDOWTEXT));
    const RECT bounds{L::kLabelX, L::kLabelY, L::kLabelX + L::kLabelWidth, L::kLabelY + 1};
    HWND label = CreateRichTextLabel(Handle(), kHtmlMsgLabelId, bounds, font);
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i)
        text += (i ? "\r\n" : "") + Lines[i];
    // Without a label the buttons are still added, so the window can still be answered.
    if (label) SetRichText(label, text);
    for (const MsgButtonPlace& b : Buttons())
        AddButton(b.caption, b.id, b.x, b.y, b.width, b.height, BS_PUSHBUTTON | WS_TABSTOP,
                  static_cast<HFONT>(m_font.Get()));
}

void TfrmHtmlMsg::OnPaint(HDC dc) {
    using L = HtmlBoxLayout;
    RECT rc{};
    ::GetClientRect(Handle(), &rc);
    ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawIconEx(dc, L::kIconX, L::kIconY, ::LoadIconW(nullptr, IDI_WARNING), L::kIconSize, L::kIconSize, 0,
                 nullptr, DI_NORMAL);
}

int ShowHtmlMessage(HWND owner, const std::string& caption, const std::string& text, int style) {
    TfrmHtmlMsg form(owner, caption, text, style);
    form.ShowModal();
    // Result keeps kHtmlBoxNoAnswer unless a button set it through HtmlBoxAnswer.
    return form.Result;
}

} // namespace kor
