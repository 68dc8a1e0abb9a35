/*
 * Handles paths, copies and deletes for the install copies and the COPYFILE command. FullPathOf
 * resolves a path by text alone against the current folder; IsInsideFolder builds on it both to
 * refuse a copy into its own source and to find protected folders. CopyFilesAt walks a folder tree
 * and copies files one by one through CopyOneFile, which skips excluded paths. ClearFolder and
 * RemoveFolder refuse roots, folders that hold the Windows folder or the user's profile, and
 * links, then delete depth first through ClearFolderAt and RemoveFolderAt, which call each other.
 * Each walk stops with failure beyond kMaxDepth levels.
 */
#include "Install/FileCopy.h"

#include <algorithm>
#include <vector>

#include "Config/CommandLine.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// The Windows file attribute bit for reparse points, which junctions and symbolic links carry.
constexpr uint32_t kAttributeReparsePoint = 0x400;
// Deeper than any installer's folder tree; a walk ends there whatever the folder holds.
constexpr int kMaxDepth = 64;

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

std::string WithoutSeparator(std::string path) {
    // Trailing separators go, except in a drive root: "D:\tmp\\" becomes "D:\tmp", while "C:\"
    // stays as it is.
    while (path.size() > 1 && IsSep(path.back()) && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

bool IsExcluded(const std::string& path, const std::string& exclusions) {
    if (exclusions.empty()) return false;
    // Each comma-separated item is compared, ignoring case, with the whole path as built by the
    // walk; no part or pattern of a path matches.
    for (const auto& item : SplitCommaText(exclusions))
        if (EqualsNoCase(item, path)) return true;
    return false;
}

bool IsLink(const std::string& path) {
    FileStamp stamp;
    // A file whose stamp cannot be read is taken as no link.
    return Files().GetFileStamp(path, stamp) && (stamp.attributes & kAttributeReparsePoint) != 0;
}

// The folder is a drive or share root, or holds the Windows folder or the user's profile.
bool IsProtectedFolder(const std::string& folder) {
    std::string full = FullPathOf(folder);
    // An empty result or a bare drive such as "C:\" is refused.
    if (full.empty() || (full.size() <= 3 && full[1] == ':')) return true;
    // "\\server\share" holds one backslash after the leading pair and is refused;
    // "\\server\share\x" holds two and is allowed.
    if (StartsWith(full, "\\\\") && std::count(full.begin() + 2, full.end(), '\\') < 2) return true;
    std::vector<std::string> guarded = {Shell().GetSpecialFolder(SpecialFolder::Windows),
                                        Shell().GetEnvironment("USERPROFILE")};
    std::string desktop = Shell().GetSpecialFolder(SpecialFolder::Desktop);
    // The folder holding the desktop folder is guarded too.
    if (!desktop.empty()) guarded.push_back(FolderOf(WithoutSeparator(desktop)));
    // A folder is refused when a guarded folder lies inside it: "C:\Users" is refused, while
    // "C:\Windows\Temp" is not, since "C:\Windows" does not lie inside it.
    for (const auto& g : guarded)
        if (!g.empty() && IsInsideFolder(g, full)) return true;
    return false;
}

// The second try follows clearing the bits that refuse a delete; the file's time is left alone,
// so a file that still cannot go (or that a name only leads to) keeps it.
bool DeleteWithRetry(const std::string& path) {
    if (Files().DeleteFile(path)) return true;
    if (!Files().ClearBlockingAttributes(path)) return false;
    return Files().DeleteFile(path);
}

bool ClearFolderAt(const std::string& folder, int depth);

bool RemoveFolderAt(const std::string& folder, int depth) {
    // A link goes by itself: what it points at belongs to someone else.
    if (!IsLink(folder) && !ClearFolderAt(folder, depth)) return false;
    // A folder already gone also counts as removed.
    return Files().DeleteFolderTree(folder) || !Files().FolderExists(folder);
}

bool ClearFolderAt(const std::string& folder, int depth) {
    // Beyond the limit the clear fails, so the caller keeps the folder rather than going on.
    if (depth > kMaxDepth) {
        LogLine("ClearFolder: too deep at " + folder);
        return false;
    }
    std::vector<DirEntry> entries;
    // A folder that cannot be listed counts as cleared.
    if (!Files().ListFolder(folder, entries)) return true;
    std::string base = WithoutSeparator(folder) + "\\";
    for (const auto& e : entries) {
        // The first entry that cannot be deleted stops the clear; entries before it are already
        // gone.
        if (e.name == "." || e.name == "..") continue;
        std::string path = base + e.name;
        if (e.isFolder) {
            if (!RemoveFolderAt(path, depth + 1)) return false;
        } else if (!DeleteWithRetry(path)) {
            return false;
        }
    }
    return true;
}

bool CopyFilesAt(const std::string& source, std::string destination, const std::string& options,
                 const std::string& exclusions, int depth) {
    // A single file is copied into an existing destination folder under its own name, otherwise to
    // the destination path.
    if (Files().FileExists(source)) {
        if (Files().FolderExists(destination))
            destination = WithoutSeparator(destination) + "\\" + FileNameOf(source);
        return CopyOneFile(source, destination, exclusions);
    }
    // The last component names nothing to match: every entry of the folder is copied. A folder
    // named whole is copied as that folder, not as its parent.
    std::string folder =
        depth == 0 && Files().FolderExists(source) ? WithoutSeparator(source) + "\\" : FolderOf(source);
    // A bare name such as "*.*" leaves no folder part, so the current folder is walked.
    if (folder.empty()) folder = Files().CurrentFolder();
    // A wildcard source makes the destination a folder, so the entries are created inside it.
    if (source.find('*') != std::string::npos && !destination.empty() && !IsSep(destination.back()))
        destination += "\\";
    // Checked only at the top: copying "D:\a" into "D:\a\b" would otherwise copy its own growing
    // copy. Deeper levels lie inside a tree already checked.
    if (depth == 0 && IsInsideFolder(destination, folder)) {
        LogLine("CopyFiles: " + destination + " lies inside " + folder + ", nothing copied");
        return false;
    }
    if (depth > kMaxDepth) {
        LogLine("CopyFiles: too deep at " + folder);
        return false;
    }
    ForceFolders(destination);
    std::vector<DirEntry> entries;
    if (!Files().ListFolder(folder, entries)) {
        LogLine("CopyFiles: cannot list " + folder);
        return false;
    }
    // Subfolders are copied only when "/E" appears anywhere in the options, in any case, e.g. "/h
    // /e".
    bool subFolders = UpperCase(options).find("/E") != std::string::npos;
    std::string target = WithoutSeparator(destination);
    for (const auto& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        std::string s = folder + e.name;
        std::string d = target + "\\" + e.name;
        if (e.isFolder) {
            if (!subFolders || IsExcluded(s, exclusions)) continue;
            // What a link points at is not part of the tree, and a link back into it would make
            // the copy endless.
            if (IsLink(s)) {
                LogLine("CopyFiles: " + s + " is a link, not followed");
                continue;
            }
            Files().CreateFolders(d);
            CopyFilesAt(s + "\\*.*", d, options, exclusions, depth + 1);
        } else if (!CopyOneFile(s, d, exclusions)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string FullPathOf(const std::string& path) {
    // An empty path stays empty, which IsInsideFolder and IsProtectedFolder treat as their special
    // case.
    if (path.empty()) return {};
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    std::string root;
    size_t pos = 0;
    if (p.size() >= 2 && p[1] == ':') {
        root = p.substr(0, 2);
        pos = 2;
        if (pos >= p.size() || p[pos] != '\\') {
            // "C:x" is relative to the current folder; taken as the drive's root here.
            p = root + "\\" + p.substr(pos);
        }
    } else if (StartsWith(p, "\\\\")) {
        // The root is "\\server\share"; a ".." can never climb above it.
        size_t server = p.find('\\', 2);
        size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
        root = p.substr(0, share);
        pos = root.size();
    } else if (p[0] == '\\') {
        // A path rooted without a drive takes the drive of the current folder.
        std::string current = Files().CurrentFolder();
        root = current.size() >= 2 && current[1] == ':' ? current.substr(0, 2) : "";
    } else {
        // A relative path is joined to the current folder and resolved again.
        return FullPathOf(Files().CurrentFolder() + "\\" + p);
    }
    std::vector<std::string> parts;
    size_t i = pos;
    // Components are walked in order: ".." drops the last kept one, "." and empty ones go.
    // "C:\a\.\b\..\c\" gives "C:\a\c".
    while (i <= p.size()) {
        size_t next = p.find('\\', i);
        if (next == std::string::npos) next = p.size();
        std::string part = p.substr(i, next - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = next + 1;
    }
    std::string out = root;
    for (const auto& part : parts)
        out += "\\" + part;
    // With no components left only the root remains, with its separator: "C:\..\" gives "C:\".
    if (parts.empty()) out += "\\";
    return out;
}

bool IsInsideFolder(const std::string& inner, const std::string& outer) {
    std::string in = UpperCase(FullPathOf(inner));
    std::string out = UpperCase(FullPathOf(outer));
    if (in.empty() || out.empty()) return false;
    if (in == out) return true;
    // The separator keeps "C:\AB" from counting as inside "C:\A".
    if (out.back() != '\\') out += '\\';
    return StartsWith(in, out);
}

bool CopyFiles(const std::string& source, const std::string& destination, const std::string& options,
               const std::string& exclusions) {
    return CopyFilesAt(source, destination, options, exclusions, 0);
}

bool CopyOneFile(const std::string& source, const std::string& destination, const std::string& exclusions) {
    if (IsExcluded(source, exclusions)) return true;
    // Source and destination are compared after normalising, ignoring case, so "C:\a\x.txt" and
    // "c:/A/X.TXT" are one file and nothing is copied.
    if (UpperCase(FullPathOf(source)) == UpperCase(FullPathOf(destination))) {
        LogLine("CopyFiles: " + source + " is its own target, not copied");
        return false;
    }
    if (Files().CopyFile(source, destination, false)) return true;
    LogLine("CopyFiles: cannot copy " + source + " -> " + destination);
    return false;
}

bool ForceFolders(const std::string& folder) {
    std::string f = WithoutSeparator(folder);
    // An empty path or a drive root needs no folder made and counts as present.
    if (f.empty() || (f.size() <= 3 && f.size() >= 2 && f[1] == ':')) return true;
    if (Files().FolderExists(f)) return true;
    return Files().CreateFolders(f);
}

bool ClearFolder(const std::string& folder) {
    if (IsProtectedFolder(folder)) {
        LogLine("ClearFolder refused: " + folder);
        return false;
    }
    // The folder itself must not be a link: clearing it would delete what the link points at.
    if (IsLink(WithoutSeparator(folder))) {
        LogLine("ClearFolder refused, a link: " + folder);
        return false;
    }
    return ClearFolderAt(folder, 0);
}

bool RemoveFolder(const std::string& folder) {
    if (IsProtectedFolder(folder)) {
        LogLine("RemoveFolder refused: " + folder);
        return false;
    }
    return RemoveFolderAt(WithoutSeparator(folder), 0);
}

bool IsCopyFileCommand(const std::string& installPath) {
    // Only the file name counts, in any case, so "D:\tools\copyfile" also selects the command.
    return EqualsNoCase(FileNameOf(installPath), "COPYFILE");
}

bool RunCopyFileCommand(const std::string& arguments) {
    // Items in order: source, destination, optional options and exclusions, e.g.
    // "D:\a\*.*,C:\t,/E".
    std::vector<std::string> items = SplitCommaText(arguments);
    if (items.size() < 2) {
        LogLine("COPYFILE needs a source and a destination: " + arguments);
        return false;
    }
    std::string options = items.size() >= 3 ? items[2] : std::string();
    std::string exclusions = items.size() >= 4 ? items[3] : std::string();
    return CopyFiles(items[0], items[1], options, exclusions);
}

} // namespace kor
