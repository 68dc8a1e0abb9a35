// Where a downloaded item's program landed: the download folder's sub-folder named by the item's
// title, with the version folder of the command replaced by the server's version.
#include <algorithm>

#include "Config/IniFile.h"
#include "Config/TextExpansion.h"
#include "Install/InstallItem.h"
#include "Module/Utility/Text.h"
#include "Network/DownloadTrust.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

size_t FirstSeparator(const std::string& text) {
    return text.find_first_of("\\/");
}

// The first entry of the folder, in the order of a file system that sorts names (NTFS), when it is
// a sub-folder; empty when the first entry is a file or there is none.
std::string FirstSubFolder(const std::string& folder) {
    std::vector<DirEntry> entries;
    if (!Files().ListFolder(folder, entries)) return "";
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const DirEntry& e) { return e.name == "." || e.name == ".."; }),
                  entries.end());
    if (entries.empty()) return "";
    auto first = std::min_element(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        return UpperCase(a.name) < UpperCase(b.name);
    });
    return first->isFolder ? first->name : "";
}

} // namespace

namespace {

// The resolution's places in order; the first that holds a file is the result. found is false
// when none does, and the path is then the last place formed.
struct Resolution {
    std::string path;
    bool found = false;
};

Resolution Resolve(const TKorNetCore& core, TCustomIniFile& config, int32_t item, bool silent) {
    const std::string section = "Item_" + std::to_string(item);
    std::string cmd = config.ReadString(section, silent ? "SilentCmd" : "InstallCmd", "");
    cmd = Trim(cmd.substr(0, cmd.find("%%")));
    std::string name = config.ReadString(section, "Title", "");
    std::string ver, tag, sub;
    const _SetupItem entry = core.ServerItem(item, true);
    if (!entry.m_szTitle.empty()) {
        name = entry.m_szTitle;
        ver = "(v" + entry.m_szServerVersion + ")";
        size_t open = entry.m_szURL.find('(');
        size_t close = open == std::string::npos ? open : entry.m_szURL.find(')', open);
        tag = close == std::string::npos ? "" : entry.m_szURL.substr(open, close - open + 1);
    }
    const int32_t depth = config.ReadInteger(section, "WD_Depth", 0);
    for (int32_t pass = 1; pass <= depth; ++pass) {
        size_t at = FirstSeparator(cmd);
        if (pass == 2) sub = at == std::string::npos ? "" : cmd.substr(0, at);
        if (at != std::string::npos) cmd = cmd.substr(at + 1);
    }
    // The version folder of the command becomes the version of the downloaded entry.
    size_t open = cmd.find('(');
    if (cmd.find("(v") != std::string::npos && cmd.find(')') != std::string::npos)
        cmd = cmd.substr(0, open) + ver + cmd.substr(cmd.find(')') + 1);

    const std::string base = GetDownloadFolder() + GetProgramBaseName() + "\\";
    const std::string folder = MakeValidFileName(name);
    const std::string inFolder = folder.empty() ? "" : base + folder + "\\";
    std::string candidate = inFolder + (sub.empty() ? "" : sub + tag + "\\") + cmd;
    if (Files().FileExists(candidate)) return {candidate, true};
    std::string versionFolder = FirstSubFolder(base + folder + "\\");
    if (!versionFolder.empty()) {
        candidate = base + folder + "\\" + versionFolder + "\\" + cmd;
    } else {
        candidate = base + (folder.empty() ? "" : folder + "\\") + cmd;
        if (Files().FileExists(candidate)) return {candidate, true};
        candidate = inFolder + (sub.empty() ? "" : sub + ver + "\\") + cmd;
    }
    return {candidate, Files().FileExists(candidate)};
}

// The command and the folder names may come from a server's configuration and catalogue.
std::string InsideWorkFolder(const std::string& path) {
    return StaysInside(path, WorkFolder(), "Downloaded program") ? path : std::string();
}

} // namespace

std::string ResolveDownloadedCommand(const TKorNetCore& core, TCustomIniFile& config, int32_t item,
                                     bool silent) {
    const Resolution r = Resolve(core, config, item, silent);
    return r.found ? InsideWorkFolder(r.path) : "";
}

std::string DownloadedCommandDestination(const TKorNetCore& core, TCustomIniFile& config, int32_t item,
                                         bool silent) {
    return InsideWorkFolder(Resolve(core, config, item, silent).path);
}

} // namespace kor
