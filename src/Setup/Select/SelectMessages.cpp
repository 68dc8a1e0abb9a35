#include "Setup/Select/SelectMessages.h"

#include "Setup/Messages/Htmlmsgform.h"
#include "Setup/Messages/Msgbox.h"

namespace kor {

bool AskSkinnedYesNo(HWND owner, const std::string& caption, const std::string& text) {
    // 0 is Yes in this box.
    return ShowSkinnedMessage(owner, caption, text, MB_YESNO | MB_ICONWARNING) == 0;
}

void ShowRichMessage(HWND owner, const std::string& caption, const std::string& html) {
    ShowHtmlMessage(owner, caption, html, 0);
}

} // namespace kor
