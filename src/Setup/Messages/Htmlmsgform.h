#pragma once
// The message window with rich text: the system's warning icon, the text in a self-sizing
// rich-text label (links open in the browser or mail program) and buttons by style.
#include <string>
#include <vector>

#include "Setup/Messages/HtmlMessage.h"
#include "Setup/Messages/MessageForm.h"
#include "Setup/Model/MessageWindows.h"
#include "Setup/RichText/GdiObjects.h"

namespace kor {

inline constexpr int kHtmlMsgLabelId = 100;

class TfrmHtmlMsg : public MessageForm {
public:
    // owner may be null; style 4 shows Yes and No, 0 OK only, anything else no button.
    TfrmHtmlMsg(HWND owner, const std::string& caption, const std::string& text, int style);

    // Result: 1 Yes or OK, 0 No.
    std::vector<std::string> Lines;

private:
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    std::vector<MsgButtonPlace> Buttons() const override { return HtmlBoxButtons(m_style); }

    int m_style;
    UniqueGdiObject m_font;
};

} // namespace kor
