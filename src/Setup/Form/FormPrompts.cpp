#include "Setup/Form/FormPrompts.h"

#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {

namespace {

int32_t Show(const std::string& text, const std::string& caption, uint32_t buttons, uint32_t icon) {
    LogTagged("Message", caption + ": " + text);
    IPrompts* prompts = CurrentMachine().Prompts();
    if (!prompts) return kAnswerNone;
    PromptRequest request;
    request.text = text;
    request.caption = caption;
    request.buttons = buttons;
    // The Win32 prompts pass the icon bits to the box as they are, the modal flag with them.
    request.icon = icon;
    const int32_t answer = prompts->Show(request);
    LogTagged("Message answer", std::to_string(answer));
    return answer;
}

} // namespace

void ShowMessage(const std::string& text, const std::string& caption, unsigned iconAndFlags) {
    Show(text, caption, kPromptOk, iconAndFlags);
}

bool AskYesNo(const std::string& text, const std::string& caption) {
    return Show(text, caption, kPromptYesNo, kPromptInformation | kPromptSystemModal) == kAnswerYes;
}

} // namespace kor
