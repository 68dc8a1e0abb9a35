#pragma once
// Windows path names made absolute, without touching any file: the simulated file system decides
// from them which private host folder a name stands for.
#include <string>
#include <vector>

namespace kor {

struct WindowsPlace {
    char drive = 0;                 // as written; 0 for a share
    std::string server, share;      // a UNC share
    std::vector<std::string> names; // below the drive's or the share's root, "." and ".." folded
    bool trailingSeparator = false;
    // "C:\a\b\" or "\\server\share\a\", always with a trailing backslash.
    std::string FolderText() const;
};

// Resolves path against currentFolder (absolute, as FolderText gives it) the way Windows does: a
// rooted path takes the current drive or share, "C:name" the current folder when it is on C:,
// "\\?\C:\x" is "C:\x" and "\\?\UNC\s\sh" is "\\s\sh". False for device names ("\\.\x"), a share
// without a server or share name, and names no Windows file can have (with ':' or a NUL).
bool AbsoluteWindowsPath(const std::string& path, const std::string& currentFolder, WindowsPlace& out);

} // namespace kor
