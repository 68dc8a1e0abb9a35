/*
 * Turns a Windows path, which may be relative, drive-relative, rooted, UNC or in "\\?\" form, into
 * a drive or a share plus a list of folded names, working only on the strings. The input is first
 * rewritten into one absolute text (a drive path or "\\server\share..."), and that text is then
 * split into its root and the names below it. Names are checked for ':' and NUL, and "." and ".."
 * are folded so that they never climb above the root.
 */
#include "Platform/Sim/SimPaths.h"

#include <cctype>

#include "Module/Utility/Text.h"

namespace kor {
namespace {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool IsDrivePath(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

bool IsShare(const std::string& p) {
    return p.size() >= 2 && IsSep(p[0]) && IsSep(p[1]);
}

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// A ':' would name a stream, or another drive to a Windows host.
bool Nameable(const std::string& name) {
    // The length-2 string is needed because a plain ":\0" literal would end at the NUL and never
    // search for it.
    return name.find_first_of(std::string(":\0", 2)) == std::string::npos;
}

// Splits at both separators and folds "." and ".." the way Windows does, so ".." stops at the root.
bool Fold(const std::string& rest, std::vector<std::string>& names) {
    if (!Nameable(rest)) return false;
    std::string cur;
    auto flush = [&] {
        // ".." at the root pops nothing. For example, "\a\.\b\..\..\..\c\" folds to just ["c"].
        if (cur == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!cur.empty() && cur != ".") {
            names.push_back(cur);
        }
        cur.clear();
    };
    for (char c : rest) {
        if (IsSep(c))
            flush();
        else
            cur += c;
    }
    flush();
    return true;
}

// "\\server\share\rest": the server and the share are never folded away.
bool SplitShare(const std::string& full, WindowsPlace& out, std::string& rest) {
    // Parsing starts after the leading two separators. "\\srv\sh\x\y" gives server "srv", share
    // "sh" and rest "x\y", while "\\srv\sh" gives an empty rest.
    size_t at = 2;
    auto next = [&](std::string& name) {
        size_t end = at;
        while (end < full.size() && !IsSep(full[end]))
            ++end;
        name = full.substr(at, end - at);
        at = end < full.size() ? end + 1 : end;
        return !name.empty() && name != "." && name != ".." && name != "?" && Nameable(name);
    };
    if (!next(out.server) || !next(out.share)) return false;
    rest = full.substr(at);
    return true;
}

// "C:" or "\\server\share" of an absolute folder.
std::string RootOf(const std::string& current) {
    if (!IsShare(current)) return current.substr(0, 2);
    WindowsPlace place;
    std::string rest;
    // A share folder that cannot be split falls back to the root "C:".
    if (!SplitShare(current, place, rest)) return "C:";
    return "\\\\" + place.server + "\\" + place.share;
}

} // namespace

std::string WindowsPlace::FolderText() const {
    std::string text = drive ? std::string(1, drive) + ":\\" : "\\\\" + server + "\\" + share + "\\";
    for (const std::string& name : names)
        text += name + "\\";
    return text;
}

bool AbsoluteWindowsPath(const std::string& path, const std::string& currentFolder, WindowsPlace& out) {
    out = WindowsPlace{};
    std::string p = path;
    // The "\\?\" prefix is stripped only when a drive path or "UNC\" follows. "\\?\UNC\" with
    // nothing after it is refused because rest must be longer than 4.
    if (p.size() >= 4 && IsShare(p) && (p[2] == '?' || p[2] == '.') && IsSep(p[3])) {
        if (p[2] == '.') return false; // devices are not files
        std::string rest = p.substr(4);
        if (IsDrivePath(rest) && (rest.size() == 2 || IsSep(rest[2])))
            p = rest;
        else if (rest.size() > 4 && EqualsNoCase(rest.substr(0, 3), "UNC") && IsSep(rest[3]))
            p = "\\\\" + rest.substr(4);
        else
            return false;
    }
    std::string full;
    if (IsShare(p)) {
        full = p;
    } else if (IsDrivePath(p)) {
        // "C:name" is relative to the current folder when that is on C:, else to C:'s root.
        if (p.size() > 2 && IsSep(p[2]))
            full = p;
        else if (IsDrivePath(currentFolder) && SameLetter(p[0], currentFolder[0]))
            full = currentFolder + p.substr(2);
        else
            full = p.substr(0, 2) + "\\" + p.substr(2);
    } else if (!p.empty() && IsSep(p[0])) {
        // A rooted path keeps only the current root. With the current folder "\\srv\sh\a\", the
        // path "\x" becomes "\\srv\sh\x".
        full = RootOf(currentFolder) + p;
    } else {
        // This relies on currentFolder ending in a separator, as FolderText guarantees. "x" with
        // "C:\w\" gives "C:\w\x".
        full = currentFolder + p;
    }
    std::string rest;
    if (IsShare(full)) {
        if (!SplitShare(full, out, rest)) return false;
    } else if (IsDrivePath(full)) {
        out.drive = full[0];
        rest = full.substr(2);
    } else {
        // This is reached when the path is empty and currentFolder is not absolute, so full.back()
        // below is never read on an empty string.
        return false;
    }
    if (!Fold(rest, out.names)) return false;
    // The check uses the unfolded text, so "C:\a\..\" still reports a trailing separator even
    // though its names are empty.
    out.trailingSeparator = IsSep(full.back());
    return true;
}

} // namespace kor
