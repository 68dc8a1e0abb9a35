#pragma once
// The main window's message boxes go through the machine's prompts, so a machine profile's
// answers serve them in tests as they serve the core's own boxes.
#include <string>

namespace kor {

inline constexpr unsigned kBoxErrorIcon = 0x10;     // MB_ICONERROR
inline constexpr unsigned kBoxSystemModal = 0x1000; // MB_SYSTEMMODAL

// One OK box without owner.
void ShowMessage(const std::string& text, const std::string& caption, unsigned iconAndFlags = 0);
// The system-modal Yes/No question with the information icon; true for Yes.
bool AskYesNo(const std::string& text, const std::string& caption);

} // namespace kor
