/*
 * Converts between UTF-8 and UTF-16 in two passes: the first call measures the output, the second
 * fills a string of exactly that size.
 */
#include "Platform/Win32/WinText.h"

#include <climits>

#include "Module/Utility/Log.h"

#include "Platform/Win32/WinApi.h"

namespace kor {

std::wstring ToWide(std::string_view utf8) {
    // Empty input, and input too long for the API's int length, give an empty string. Passing the
    // length instead of -1 keeps embedded zeros and adds no terminator.
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    int inLen = static_cast<int>(utf8.size());
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLen, out.data(), n);
    return out;
}

std::string FromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    int inLen = static_cast<int>(wide.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLen, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLen, out.data(), n, nullptr, nullptr);
    return out;
}

void LogApiError(std::string_view call, std::string_view subject, unsigned long error) {
    LogLine(std::string(call) + " failed for " + std::string(subject) + ": error " + std::to_string(error));
}

} // namespace kor
