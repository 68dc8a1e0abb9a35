// What the core fetches from the maker's servers (the support-model catalogue, per-model files,
// the language file, the live-update catalogue), its folders and small text helpers.
#include <cctype>
#include <cstdio>
#include <memory>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/IniFile.h"
#include "Config/TextExpansion.h"
#include "Install/FileCopy.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Network/Corethread.h"
#include "Network/DownloadTrust.h"
#include "Network/Downloadfilethread.h"
#include "Network/Kornetbrowserxml.h"
#include "Platform/Machine.h"
#include "Survey/Devicemgr.h"
#include "Survey/Korspec.h"

namespace kor {

namespace {

// There are up to four attempts, with a 500 ms pause before each retry.
constexpr int kDownloadAttempts = 4;
constexpr uint32_t kAttemptPauseMs = 500;
constexpr const char* kSetupSite = "/downloadsite/setup";

std::string SizeText(int64_t bytes) {
    char text[48];
    // Values of 1000 and above are shown in whole KB using integer division: 2500 gives "2KB".
    // Smaller values keep three decimals: 999 gives "0.999KB". 0 gives "0KB".
    if (bytes == 0 || bytes >= 1000)
        std::snprintf(text, sizeof text, "%lldKB", static_cast<long long>(bytes / 1000));
    else
        std::snprintf(text, sizeof text, "%.3fKB", static_cast<double>(bytes) * 0.001);
    return text;
}

// The model name as a query value: a name holding "&", "#" or spaces must not change the query.
std::string QueryEncoded(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Letters, digits and "-_.~" pass unchanged, and every other byte becomes %XX in
        // upper-case hex. Example: "A B&C" becomes "A%20B%26C".
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string GetProgramFolder() {
    std::string folder = ExecutableFolder();
    // Trailing backslashes are removed so callers can append "\" + name. For example, "C:\App\"
    // becomes "C:\App".
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return folder;
}

std::string GetProgramBaseName() {
    std::string name = ExecutableFileName();
    size_t dot = name.rfind('.');
    // Everything after the last dot is dropped: "Setup.exe" gives "Setup", and a name without a
    // dot is kept whole.
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string WorkFolder() {
    // The base name is appended directly, with no separator added between the two parts.
    return GetDownloadFolder() + GetProgramBaseName();
}

void RemoveEmptyFolder(const std::string& folder) {
    std::vector<DirEntry> entries;
    if (!Files().FolderExists(folder) || !Files().ListFolder(folder, entries)) return;
    // Only "." and ".." may be listed. Any other entry keeps the folder. A folder that is missing
    // or cannot be listed is left alone.
    for (const DirEntry& e : entries)
        if (e.name != "." && e.name != "..") return;
    Files().DeleteFolderTree(folder);
}

std::string MakeValidFileName(const std::string& name) {
    std::string out = name;
    // Only these eight characters become '_'. Backslashes and control characters stay in the name.
    for (char& c : out)
        if (c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
            c = '_';
    return out;
}

std::string ProgressText(int64_t downloaded, int64_t total) {
    return SizeText(downloaded) + "/" + SizeText(total);
}

std::string TKorNetCore::GetProgressText() const {
    // Both counters are read from the atomics that the running download job updates.
    return ProgressText(m_Downloaded.load(), m_TotalSize.load());
}

_SetupItem TKorNetCore::ServerItem(int32_t item, bool titled) const {
    _SetupItem found;
    for (const TTabItemsData& tab : TabsItemsData())
        for (const _SetupItem& entry : tab)
            if (entry.m_nItem == item && (!titled || !entry.m_szTitle.empty())) {
                found = entry;
                break;
            }
    return found;
}

std::string TKorNetCore::GetItemTitle(int32_t item) const {
    return ServerItem(item, false).m_szTitle;
}

std::string TKorNetCore::ExpectedSha256(int32_t item) const {
    return ServerItem(item, true).m_szSha256;
}

bool TKorNetCore::CheckNetworkConnection() {
    uint32_t flags = 0;
    INetworkState* network = CurrentMachine().Network();
    // Without a network service the machine counts as offline, with flags 0. m_bConnected keeps
    // the answer for Initialize to read later.
    bool connected = network && network->IsConnected(flags);
    m_bConnected = connected ? 1 : 0;
    LogTagged("InternetGetConnectedState Return: ", std::to_string(m_bConnected.load()));
    LogTagged("Flag: ", HexText32(flags));
    return connected;
}

bool TKorNetCore::CheckLANDriverReady() {
    return kor::CheckLANDriverReady(); // logs its own markers
}

bool TKorNetCore::UseURLDownloadToFile(const std::string& url, const std::string& path, int64_t limit) {
    // The target is deleted before the first attempt and again before every retry, so a partial
    // file from a failed attempt never remains.
    Files().DeleteFile(path);
    LogLine("UseURLDownloadToFile " + url);
    for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
        if (attempt > 0) {
            // When Pause reports false, the retries stop and the call fails.
            if (!Pause(kAttemptPauseMs)) return false;
            Files().DeleteFile(path);
        }
        bool tooLarge = false;
        if (DownloadWholeFile(url, path, limit, &tooLarge)) return true;
        // The same answer again would only be refused again (and under WinINet read to its end).
        if (tooLarge || ExitRequested()) return false;
    }
    return false;
}

std::string TKorNetCore::GetBrowserXMLFromInternet() {
    std::string path = WorkFolder() + "\\KorBrowser.xml";
    // A catalogue already in the work folder is reused. After a download, only the file's
    // existence decides the result, and an empty string means no catalogue.
    if (!Files().FileExists(path)) {
        ForceFolders(WorkFolder());
        UseURLDownloadToFile(Servers().configServer + kSetupSite + "/Browser.xml", path);
        if (!Files().FileExists(path)) return "";
    }
    return path;
}

std::string TKorNetCore::GetModelFileFromInternet(const std::string& folder, const std::string& kind,
                                                  const std::string& name) {
    std::string local = folder + name;
    // A local copy is returned without asking the server.
    if (Files().FileExists(local)) return local;
    std::string catalogue = GetBrowserXMLFromInternet();
    if (catalogue.empty()) return "";
    TKorNetBrowserXML& browser = GetBrowserXML(catalogue);
    std::string entry = browser.IsLoaded() ? browser.GetModelEntry(BoardModelName(), kind) : "";
    FreeBrowserXML();
    if (entry.empty()) {
        LogLine("No " + kind + " entry for the model in " + catalogue);
        return "";
    }
    ForceFolders(FolderOf(local));
    // "CD_Res" downloads use kCoreResourceLimit, and every other kind uses kCoreTextFileLimit.
    const int64_t limit = kind == "CD_Res" ? kCoreResourceLimit : kCoreTextFileLimit;
    if (UseURLDownloadToFile(Servers().configServer + kSetupSite + entry, local, limit) &&
        Files().FileExists(local))
        return local;
    return "";
}

std::string TKorNetCore::GetLanguageFileFromInternet(TCustomIniFile* config) {
    if (!config) return "";
    std::string value = config->ReadString("OSLanguage", UserLanguageId(), "");
    // The language value must contain '=', and the file name is the text after it. For example,
    // "x=German.ini" gives "German.ini".
    size_t eq = value.find('=');
    if (eq == std::string::npos) return "";
    std::string name = value.substr(eq + 1);
    if (name.empty()) return ""; // the disc's own language: no file
    std::string local = GetProgramFolder() + "\\" + name;
    // The name may come from a server's Setup.ini: like every downloaded name it stays inside.
    if (!StaysInside(local, GetProgramFolder(), "Language file")) return "";
    if (Files().FileExists(local)) return local;
    std::string catalogue = GetBrowserXMLFromInternet();
    if (!catalogue.empty()) {
        TKorNetBrowserXML& browser = GetBrowserXML(catalogue);
        std::string entry = browser.IsLoaded() ? browser.GetConfigEntry(BoardModelName()) : "";
        FreeBrowserXML();
        size_t slash = entry.find_last_of('/');
        // Without a configuration entry there is no folder on the server to look in.
        if (slash != std::string::npos)
            UseURLDownloadToFile(Servers().configServer + kSetupSite + entry.substr(0, slash + 1) +
                                     ReplaceFirst(name, ".ini", ".txt"),
                                 local);
    }
    return Files().FileExists(local) ? local : "";
}

std::string TKorNetCore::GetLiveUpdXMLFromInternet(const std::string& model) {
    ForceFolders(WorkFolder());
    // Each '/' in the model becomes '_', so the model name is used as a single file name.
    std::string local = WorkFolder() + "\\" + ReplaceAll(model, "/", "_") + ".xml";
    // In resume mode, whatever file is already there is used. Otherwise it is deleted, and it is
    // fetched again only when SupportLive is 1; the default is 2 when the key is absent.
    if (!m_bResumeMode) {
        Files().DeleteFile(local);
        std::shared_ptr<TmiFile> config = ConfigReader();
        if (config && config->ReadInteger("KORInfo", "SupportLive", 2) == 1)
            UseURLDownloadToFile(
                Servers().supportSite + "/support/LiveUpdate.asp?Model=" + QueryEncoded(model), local);
    }
    return Files().FileExists(local) ? local : "";
}

} // namespace kor
