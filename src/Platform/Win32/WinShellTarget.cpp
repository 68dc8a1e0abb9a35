/*
 * Decides whether a text may go to the shell's execute call, checking its length against a limit
 * chosen by whether it looks like a drive or network path.
 */
#include "Platform/Win32/WinShellTarget.h"

#include <string>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinText.h"

namespace kor {

namespace {

// A letter and a colon, such as C: or c:x, or a leading double backslash counts as a path; URLs
// and relative names do not.
bool IsPath(std::wstring_view target) {
    const bool drive = target.size() >= 2 && target[1] == L':' &&
                       ((target[0] >= L'A' && target[0] <= L'Z') || (target[0] >= L'a' && target[0] <= L'z'));
    return drive || target.starts_with(L"\\\\");
}

} // namespace

bool ShellTargetFits(std::wstring_view target, std::string_view caller) {
    const size_t limit = IsPath(target) ? kMaxShellPathChars : kMaxShellTargetChars;
    if (target.size() <= limit) return true;
    // Only the first 60 characters of the refused target go into the log line.
    LogTagged("Shell target refused",
              std::string(caller) + ": " + std::to_string(target.size()) + " characters, more than " +
                  std::to_string(limit) + ": " + FromWide(std::wstring(target.substr(0, 60))) + "...",
              kColourRed);
    return false;
}

} // namespace kor
