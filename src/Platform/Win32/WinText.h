#pragma once
// UTF-8 inside the program, UTF-16 at the Win32 boundary.
#include <string>
#include <string_view>

namespace kor {

// Invalid sequences become U+FFFD; embedded zeros are kept.
std::wstring ToWide(std::string_view utf8);
std::string FromWide(std::wstring_view wide);

// One diagnostic-log line for a failed call: "<call> failed for <subject>: error <code>".
void LogApiError(std::string_view call, std::string_view subject, unsigned long error);

} // namespace kor
