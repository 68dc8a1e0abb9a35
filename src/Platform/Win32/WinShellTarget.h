#pragma once
// Texts handed to the shell's execute call as its target (a file, folder or URL). The call takes
// them only up to a length: Wine 8 ends the whole process with a page fault once the target passes
// about 995 characters, and Windows opens no path past MAX_PATH (without long-path support) nor a
// URL past 2,083 characters. Longer targets are refused before the call.
#include <cstddef>
#include <string_view>

namespace kor {

// A drive or network path: what the shell resolves as a file.
inline constexpr size_t kMaxShellPathChars = 259;
// Anything else (URLs, relative names): under Wine's limit with room for its own additions.
inline constexpr size_t kMaxShellTargetChars = 900;

// True when the target may be handed to the shell; otherwise one log line naming the caller.
bool ShellTargetFits(std::wstring_view target, std::string_view caller);

} // namespace kor
