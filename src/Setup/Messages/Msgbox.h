#pragma once
// The skinned message box: a drawn background, an icon, the message in white word-wrapped Tahoma
// and flat picture buttons by style. Its answer codes are the opposite of the rich-text box's.
#include <string>

#include "Setup/Messages/MessageForm.h"
#include "Setup/Model/MessageWindows.h"
#include "Setup/RichText/GdiObjects.h"

namespace kor {

inline constexpr int kMsgBoxLabelId = 100;

class TfmMsgBox : public MessageForm {
public:
    // style: the system's message box values (button bits and icon bits).
    // Result: 0 Yes or OK, 1 No, 2 Cancel.
    TfmMsgBox(HWND owner, const std::string& caption, const std::string& text, unsigned style);

private:
    void OnCreate() override;
    void OnPaint(HDC dc) override;
    std::vector<MsgButtonPlace> Buttons() const override { return SkinnedBoxButtons(m_style); }
    LRESULT OnCtlColor(HDC dc, HWND child) override;
    void OnDrawItem(const DRAWITEMSTRUCT& item) override;

    std::string m_text;
    unsigned m_style;
    UniqueGdiObject m_labelFont;
    UniqueGdiObject m_buttonFont;
};

// Creates the box, shows it modally and returns its Result.
int ShowSkinnedMessage(HWND owner, const std::string& caption, const std::string& text, unsigned style);

} // namespace kor
