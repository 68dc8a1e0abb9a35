/*
 * Copies what is to be started into the temporary folder and tells the caller where the copy
 * lives. PlanTempCopy turns the copy mode into a source, a folder name under the temporary folder
 * and the path to start, and refuses names that would not land strictly inside that folder.
 * PrepareTempCopy then clears or creates the folder, copies the source, patches a boot-option
 * response file to BootOption=0 and, in one-file mode, renames the copied file to its manual-copy
 * name. An empty tempDir tells the caller that no copy was made.
 */
#include "Install/TempCopy.h"

#include <vector>

#include "Config/CommandLine.h"
#include "Install/FileCopy.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// Setting this replaces every other attribute, which clears read-only before the rewrite.
constexpr uint32_t kAttributeNormal = 0x80;
// Response files are a few lines; anything larger is not one.
constexpr uint64_t kMaxResponseFile = 1 << 20;
const char kOneFileMode[] = "CopyOneFileOnly";

std::string LastComponent(const std::string& path) {
    std::string p = path;
    while (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    return FileNameOf(p);
}

// A name relative to the copy that stays inside it.
bool StaysInside(const std::string& relative) {
    // Absolute, rooted and drive-qualified names are refused outright.
    if (relative.empty() || relative[0] == '\\' || relative[0] == '/' ||
        relative.find(':') != std::string::npos)
        return false;
    std::string p = "\\" + relative + "\\";
    for (char& c : p)
        if (c == '/') c = '\\';
    return p.find("\\..\\") == std::string::npos;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    // CR, LF and CRLF each end one line; empty lines between breaks are kept, but nothing is added
    // after a final break.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

} // namespace

std::string ManualCopyName(const std::string& path) {
    // The first .pdf anywhere in the path, matched case as written, marks the PDF case; the head
    // is everything before it.
    size_t pdf = path.find(".pdf");
    std::string head = path.substr(0, pdf);
    std::string kind = ".pdf";
    if (pdf == std::string::npos) {
        // A document that is no PDF (a package, a text) keeps its own extension, or the shell would
        // hand it to the PDF reader.
        size_t dot = path.rfind('.');
        size_t slash = path.find_last_of("\\/");
        // A dot in a folder name does not count as an extension.
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            head = path.substr(0, dot);
            kind = path.substr(dot);
        } else {
            kind.clear();
        }
    }
    std::string language;
    // The language is the folder right after Manual\, and without one the name ends in a bare
    // underscore. Example: D:\Manual\EN\Guide.pdf gives D:\Manual\EN\Guide_EN.pdf.
    size_t manual = path.find("Manual\\");
    if (manual != std::string::npos) {
        size_t from = manual + 7;
        size_t to = path.find('\\', from);
        if (to != std::string::npos) language = path.substr(from, to - from);
    }
    return head + "_" + language + kind;
}

bool PatchBootOption(const std::string& file) {
    int64_t size = Files().FileSize(file);
    // Files over 1 MB are refused before reading, and the read itself is capped at the same limit.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxResponseFile) {
        LogLine("BootOption file not patched, missing or larger than 1 MB: " + file);
        return false;
    }
    std::string text;
    if (!Files().ReadFile(file, text, kMaxResponseFile)) {
        LogLine("BootOption file not patched, unreadable: " + file);
        return false;
    }
    // A NUL byte marks binary content, which line splitting and rewriting would alter.
    if (text.find('\0') != std::string::npos) {
        LogLine("BootOption file not patched, not a text file: " + file);
        return false;
    }
    std::vector<std::string> lines = SplitLines(text);
    bool changed = false;
    for (auto& line : lines) {
        // Any line naming BOOTOPTION in any case counts, whatever its key; a value already exactly
        // 0 is left alone.
        if (UpperCase(line).find("BOOTOPTION") == std::string::npos) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.substr(eq + 1) == "0") continue;
        // The whole line is replaced, so its key spelling and spacing become BootOption=0 as well.
        line = "BootOption=0";
        changed = true;
    }
    // An untouched file is neither rewritten nor has its attributes changed.
    if (!changed) return true;
    FileStamp stamp;
    if (!Files().GetFileStamp(file, stamp)) return false;
    stamp.attributes = kAttributeNormal;
    if (!Files().SetFileStamp(file, stamp)) {
        LogLine("BootOption file not patched, attributes stay: " + file);
        return false;
    }
    std::string out;
    // Every line is written back with CRLF, so an LF-only file comes out converted.
    for (const auto& line : lines)
        out += line + "\r\n";
    if (Files().WriteFile(file, out)) return true;
    LogLine("BootOption file not patched, cannot write: " + file);
    return false;
}

TempCopy PlanTempCopy(const std::string& path, const std::string& copyMode) {
    TempCopy result;
    // Mode 0 starts in place, and neither source nor tempDir is set.
    if (copyMode == "0") {
        result.path = path;
        return result;
    }
    std::string expanded = FullPathOf(path);
    bool oneFile = copyMode == kOneFileMode;
    std::string source;
    // Modes 1 and 2 copy the file's folder, one-file mode copies the file alone, and any other
    // mode is itself taken as the source folder.
    if (copyMode == "1" || copyMode == "2")
        source = FolderOf(expanded);
    else if (oneFile)
        source = expanded;
    else
        source = copyMode;
    result.source = source;
    std::string tempRoot = Shell().GetSpecialFolder(SpecialFolder::Temp);
    std::string name = LastComponent(FullPathOf(source));
    if (copyMode == "2") {
        // A name without a part in parentheses is kept whole, so the copy never becomes the
        // temporary folder itself.
        size_t open = name.find('(');
        size_t close = open == std::string::npos ? std::string::npos : name.find(')', open + 1);
        // Example: Setup (Driver) gives Driver, while a name with an empty () or no closing
        // parenthesis stays whole.
        if (close != std::string::npos && close > open + 1) name = name.substr(open + 1, close - open - 1);
    }
    // In one-file mode the folder and the file inside it both take the manual-copy name.
    if (oneFile) name = FileNameOf(ManualCopyName(expanded));
    std::string tempDir = tempRoot + "\\" + name;
    // A drive root has no name of its own ("D:"), and ".." would climb out of the temporary folder.
    if (tempRoot.empty() || name.empty() || name.find(':') != std::string::npos ||
        !IsInsideFolder(tempDir, tempRoot) ||
        UpperCase(FullPathOf(tempDir)) == UpperCase(FullPathOf(tempRoot))) {
        // A refusal leaves tempDir and path unset but keeps source for the log.
        LogLine("Temporary copy refused: " + source + " -> " + tempDir);
        return result;
    }
    result.tempDir = tempDir;
    result.path = tempDir + "\\" + (oneFile ? name : FileNameOf(path));
    return result;
}

TempCopy PrepareTempCopy(const std::string& path, const std::string& copyMode,
                         const std::string& bootOptionFile) {
    TempCopy result = PlanTempCopy(path, copyMode);
    if (result.tempDir.empty()) return result;
    const std::string& tempDir = result.tempDir;
    const std::string& source = result.source;
    // An earlier copy is cleared rather than merged; a clear that fails is logged and the copy
    // still goes into that folder.
    if (Files().FolderExists(tempDir)) {
        if (!ClearFolder(tempDir)) LogLine("Temporary copy: the old copy is not cleared: " + tempDir);
    } else {
        ForceFolders(tempDir);
    }
    LogLine(source + " -> " + tempDir);
    // The start goes on: a program that did not arrive is not started.
    if (!CopyFiles(source, tempDir, "/E", "")) LogLine("Temporary copy incomplete: " + tempDir);
    if (!bootOptionFile.empty()) {
        // The file name is relative to the copy and must stay inside it; a file that is not there
        // is skipped without a log line.
        if (!StaysInside(bootOptionFile))
            LogLine("BootOption file outside the copy, not patched: " + bootOptionFile);
        else if (Files().FileExists(tempDir + "\\" + bootOptionFile))
            PatchBootOption(tempDir + "\\" + bootOptionFile);
    }
    if (copyMode == kOneFileMode) {
        // The copy arrives under the source's own name and is then moved to result.path by copying
        // and deleting. The first file stays when the names match case-insensitively or the copy
        // fails.
        std::string copied = tempDir + "\\" + FileNameOf(FullPathOf(path));
        if (Files().FileExists(copied) && !EqualsNoCase(copied, result.path) &&
            Files().CopyFile(copied, result.path, false))
            Files().DeleteFile(copied);
    }
    return result;
}

} // namespace kor
