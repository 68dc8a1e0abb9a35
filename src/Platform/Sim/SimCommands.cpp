/*
 * Carries out an xcopy command line on the simulated file system. RunSimCommand strips the outer
 * quotes, splits the line into words and trims the source and target folders. It then hands them
 * to CopyTree, which copies the files and, with /E or /S, recurses into subfolders; any other
 * command returns 0 and touches nothing.
 */
#include "Platform/Sim/SimCommands.h"

#include <vector>

#include "Module/Utility/Text.h"

namespace kor {

namespace {

// xcopy's own codes.
constexpr int kCopyCannotRead = 4;
constexpr int kCopyWriteFailed = 5;

// The words of a command line: blanks separate, double quotes group and are dropped.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    // Quotes toggle grouping and count as content, so "" yields an empty word. For example, xcopy
    // "C:\My Files\*.*" D:\Out /E gives the words xcopy, C:\My Files\*.*, D:\Out and /E.
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

int CopyTree(IFileSystem& files, const std::string& from, const std::string& to, bool subFolders) {
    std::vector<DirEntry> entries;
    if (!files.ListFolder(from, entries)) return kCopyCannotRead;
    if (!files.CreateFolders(to)) return kCopyWriteFailed;
    // The first failure ends the copy and its code is returned; files already copied stay in
    // place. Without subFolders, subfolders are neither created nor copied.
    for (const DirEntry& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        const std::string source = from + "\\" + e.name;
        const std::string target = to + "\\" + e.name;
        if (!e.isFolder) {
            if (!files.CopyFile(source, target, false)) return kCopyWriteFailed;
        } else if (subFolders) {
            if (const int code = CopyTree(files, source, target, true)) return code;
        }
    }
    return 0;
}

} // namespace

int RunSimCommand(IFileSystem& files, const std::string& command) {
    // The C library's call hands "/c" and the whole line to the interpreter, which drops the outer
    // pair of quotes.
    std::string line = Trim(command);
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    const std::vector<std::string> words = Words(line);
    if (words.size() < 3 || !EqualsNoCase(words[0], "xcopy")) return 0;
    std::string source = words[1];
    // C:\Src\*.* becomes C:\Src: the trailing *.* and any trailing separators are dropped.
    if (EndsWith(source, "*.*")) source.resize(source.size() - 3);
    while (!source.empty() && (source.back() == '\\' || source.back() == '/'))
        source.pop_back();
    std::string target = words[2];
    while (!target.empty() && (target.back() == '\\' || target.back() == '/'))
        target.pop_back();
    bool subFolders = false;
    // Switches are matched without regard to case, and any other switch is ignored.
    for (size_t i = 3; i < words.size(); ++i)
        if (EqualsNoCase(words[i], "/E") || EqualsNoCase(words[i], "/S")) subFolders = true;
    return CopyTree(files, source, target, subFolders);
}

} // namespace kor
