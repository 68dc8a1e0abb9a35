#pragma once
// The main window's message boxes go through the machine's prompts, so a machine profile's
// answers serve them in tests as they serve the core's own boxes.
#include <string>

#include "Platform/Prompts.h"

namespace kor {

// One OK box without owner; iconAndFlags takes the PromptIcon bits.
void ShowMessage(const std::string& text, const std::string& caption, unsigned iconAndFlags = 0);
// The system-modal Yes/No question with the information icon; true for Yes.
bool AskYesNo(const std::string& text, const std::string& caption);

} // namespace kor
