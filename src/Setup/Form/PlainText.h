#pragma once
// Rich-text descriptions shown as plain text: tags taken out, line breaks and paragraph ends
// kept as line breaks, the common character entities decoded.
#include <string>
#include <string_view>

namespace kor {

std::string RichTextToPlain(std::string_view html);
// Only web and mail addresses are handed to the shell ("http:", "https:", "mailto:").
bool IsOpenableLink(std::string_view target);

} // namespace kor
