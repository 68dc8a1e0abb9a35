#pragma once
// Which links of a rich-text label a click may open: web pages and mail only. Anything else
// (script, file, relative or unknown schemes) is refused, so a text from a disc or a server
// cannot start programs or open local files through the shell.
#include <string>
#include <string_view>

namespace kor {

// The link to open ("http://host...", "https://host..." or "mailto:address", schemes in any case,
// surrounding blanks trimmed); empty when the link is refused.
std::string OpenableLink(std::string_view href);

} // namespace kor
