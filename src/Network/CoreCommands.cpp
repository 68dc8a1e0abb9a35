// The worker's commands other than the start-up initialisation, and the posting helpers that build
// their records.
#include <memory>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/IniFile.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Retrieveverthread.h"
#include "Enumeration/Scdenumengine.h"
#include "Install/ExecuteProgram.h"
#include "Install/FileCopy.h"
#include "Install/InstallItem.h"
#include "Module/Utility/Log.h"
#include "Network/Corethread.h"
#include "Network/Dockyardexecuter.h"
#include "Network/DownloadTrust.h"
#include "Network/Downloadfilethread.h"
#include "Network/Kornetbrowserxml.h"
#include "Network/Korzipfileprocthread.h"
#include "Platform/Machine.h"
#include "Survey/Korspec.h"

namespace kor {

namespace {

// This is the log tag under which each command writes its status text.
constexpr const char* kDispatcherLabel = "TKorNetCore Dispatcher";
// This is the current-user registry key holding the PassDownload debug value.
constexpr const char* kLiveUpdDbgKey = "Software\\Korvel\\LiveUpdDbg";
constexpr const char* kDockyardTitle = "Korvel Dockyard";

// Builds the configuration section for an item, e.g. item 7 gives "Item_7".
std::string ItemKey(int32_t item) {
    return "Item_" + std::to_string(item);
}

// Returns an empty title when there is no configuration reader or the section has no Title.
std::string ConfigTitle(int32_t item) {
    std::shared_ptr<TmiFile> config = ConfigReader();
    return config ? config->ReadString(ItemKey(item), "Title", "") : "";
}

uint32_t PassDownloadFlag() {
    uint32_t value = 0;
    // A missing or unreadable value counts as 0. A non-zero value is passed to the download job,
    // and it also keeps PostDownload from deleting an existing file.
    if (!RegReadDword(Registry(), Hive::CurrentUser, kLiveUpdDbgKey, "PassDownload", value)) return 0;
    return value;
}

std::string StringTableText(const char* key, const char* def) {
    std::shared_ptr<TmiFile> config = ConfigReader();
    // Without a configuration reader the built-in default text is used.
    return config ? config->ReadString("StringTable", key, def) : def;
}

// Item type codes that download to the command's own path.
// Where the download of a server item lands: the transfer folder beside the work folder, under
// the name the catalogue's address ends with.
std::string DownloadDestination(const std::string& source) {
    // Example: the source ".../files/pack.zip" gives GetDownloadFolder() + base name +
    // "_\pack.zip". A source without any '/' is used whole as the file name.
    const std::string folder = GetDownloadFolder() + GetProgramBaseName() + "_";
    const size_t slash = source.find_last_of('/');
    return folder + "\\" + source.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool IsDocumentType(int32_t type) {
    // Items of type 4 and 6 take their destination from DownloadedCommandDestination in
    // PostDownload. PostExtract gives them no source or destination.
    return type == 4 || type == 6;
}

} // namespace

void TKorNetCore::Download(const _CMD& cmd) {
    // The job receives pointers to m_LastResult, m_Downloaded and m_TotalSize, and it updates them
    // while it runs. The counters are zeroed first so GetProgressText starts from 0KB/0KB.
    SetBusy(kCoreDownloading, true);
    NotifySetupForm(WM_CORE_STATUS, UIMSG_STEP_BEGIN, 0);
    SetStatusText("Download " + ConfigTitle(cmd.m_nItem));
    LogTagged(kDispatcherLabel, StatusText());
    DownLoadStruct job;
    job.sURL = cmd.m_szSrc;
    job.sLocalPath = cmd.m_szDst;
    job.pnResult = &m_LastResult;
    m_Downloaded = 0;
    m_TotalSize = 0;
    job.pnDownloaded = &m_Downloaded;
    job.pnTotalSize = &m_TotalSize;
    job.nPassDownload = static_cast<int32_t>(PassDownloadFlag());
    job.sSha256 = ExpectedSha256(cmd.m_nItem);
    LogTagged("Pass Download Flag", std::to_string(job.nPassDownload));
    CoreDone onDone = cmd.m_OnDone;
    auto download = std::make_unique<TDownLoadFile>(
        job,
        [onDone](DownloadResult result) {
            if (onDone) onDone(static_cast<int32_t>(result));
        },
        m_options.completions);
    // m_jobLock covers both the replacement of the previous download object and the start of the
    // new one.
    std::lock_guard<std::mutex> lock(m_jobLock);
    m_download = std::move(download);
    if (!m_download->Start()) {
        LogLine("Download job could not start");
        // A job that cannot start still gives its callback a Failure. It is posted on the
        // completions queue, the same path a finished job's result takes, instead of being called
        // here.
        m_LastResult = static_cast<int32_t>(DownloadResult::Failure);
        if (onDone)
            m_options.completions->Post([onDone] { onDone(static_cast<int32_t>(DownloadResult::Failure)); });
    }
}

void TKorNetCore::Extract(const _CMD& cmd) {
    SetBusy(kCoreExtracting, true);
    NotifySetupForm(WM_CORE_STATUS, UIMSG_STEP_BEGIN, 0);
    SetStatusText("Extract " + ConfigTitle(cmd.m_nItem));
    LogTagged(kDispatcherLabel, StatusText());
    CompressFileStruct job;
    job.sSrcFile = cmd.m_szSrc;
    job.sDstFolder = cmd.m_szDst;
    job.pnResult = &m_LastResult;
    // The rest of this follows Download's pattern, except that the callback receives an
    // ExtractState.
    job.nMode = kExtractMode;
    CoreDone onDone = cmd.m_OnDone;
    auto extract = std::make_unique<ZipFileProc>(
        job,
        [onDone](ExtractState state) {
            if (onDone) onDone(static_cast<int32_t>(state));
        },
        m_options.completions);
    std::lock_guard<std::mutex> lock(m_jobLock);
    m_extract = std::move(extract);
    if (!m_extract->Start()) {
        LogLine("Extraction job could not start");
        if (onDone)
            m_options.completions->Post([onDone] { onDone(static_cast<int32_t>(ExtractState::Failed)); });
    }
}

void TKorNetCore::Install(const _CMD& cmd) {
    SetBusy(kCoreInstalling, true);
    // While start-up initialisation runs, every install is silent, whatever mode the command
    // carries.
    int32_t mode = (m_Status & CORE_INITIALIZING) ? kInstallSilent : cmd.m_nParam;
    InstallItem(*this, cmd.m_nItem, mode, cmd.m_OnDone);
}

void TKorNetCore::RetrieveVersion(const _CMD& cmd) {
    SetBusy(kCoreRetrievingVersion, true);
    NotifySetupForm(WM_CORE_STATUS, UIMSG_STEP_BEGIN, 0);
    SetStatusText("Retrieve version");
    LogTagged(kDispatcherLabel, StatusText());
    CoreDone onDone = cmd.m_OnDone;
    // The result slot is zeroed before StartRetrieveVersion gets a pointer to it. If the start
    // fails, the callback gets Failed through the completions queue.
    m_LastResult = 0;
    auto report = [onDone](RetrieveResult r) {
        if (onDone) onDone(static_cast<int32_t>(r));
    };
    bool started =
        StartRetrieveVersion(cmd.m_szSrc, BoardModelName(), &m_LastResult, report, m_options.completions);
    if (!started && onDone)
        m_options.completions->Post([onDone] { onDone(static_cast<int32_t>(RetrieveResult::Failed)); });
}

void TKorNetCore::ShowNetworkWarning() {
    PromptRequest box;
    // The text comes from the StringTable's NetworkWarning key, with this default. Nothing is
    // shown when the machine has no prompt service.
    box.text = StringTableText(
        "NetworkWarning", "Can not connect to Internet, please check the LAN driver or cable connection.");
    box.caption = "Warning";
    box.icon = kPromptWarning;
    box.ownedByApplication = true;
    if (IPrompts* prompts = CurrentMachine().Prompts()) prompts->Show(box);
}

void TKorNetCore::ChangeConfig(const _CMD& cmd) {
    // The parameter selects the mode. 0 only reports whether the file at m_szDst exists, 1 fetches
    // a new Setup.ini from the server, and any other value goes straight back to idle.
    m_Status = CORE_BUSY | kCoreChangingConfig;
    if (cmd.m_nParam == 0) {
        if (Files().FileExists(cmd.m_szDst)) {
            LogLine("Post UIMSG_CHANGE_CONFIG_SUCCESS to Setup form. LPARAM=" + cmd.m_szDst);
            NotifySetupForm(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_SUCCESS, 0, cmd.m_szDst);
        } else {
            LogLine("Post UIMSG_CHANGE_CONFIG_FAIL to Setup form.");
            NotifySetupForm(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_FAIL, 0);
        }
        Pause(100);
        m_Status = CORE_IDLE;
        return;
    }
    if (cmd.m_nParam != 1) {
        m_Status = CORE_IDLE;
        return;
    }
    // The LAN driver is checked first. The connection is tested only when the driver is ready.
    if (!CheckLANDriverReady() || !CheckNetworkConnection()) {
        ShowNetworkWarning();
        NotifySetupForm(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_FAIL, 0);
        Pause(100);
        ClearBusy();
        return;
    }
    std::string catalogue = GetBrowserXMLFromInternet();
    // Held here: the main thread's connection timer may free the process's catalogue meanwhile.
    std::shared_ptr<const TKorNetBrowserXML> browser = catalogue.empty() ? nullptr : GetBrowserXML(catalogue);
    // When the catalogue is missing or fails to load, only the busy state is cleared and no
    // change-config event is sent.
    if (!browser || !browser->IsLoaded()) {
        if (browser) FreeBrowserXML();
        ClearBusy();
        return;
    }
    // The download address is the command's source base followed by the catalogue's configuration
    // entry for this board. The catalogue is freed as soon as that entry has been read.
    std::string url = cmd.m_szSrc + browser->GetConfigEntry(BoardModelName());
    FreeBrowserXML();
    std::string local = cmd.m_szDst;
    // A destination that does not name Setup.ini is treated as a folder. For example, "C:\Cfg"
    // becomes "C:\Cfg\Setup.ini".
    if (local.find("Setup.ini") == std::string::npos) {
        if (local.empty() || local.back() != '\\') local += '\\';
        local += "Setup.ini";
    }
    // Success needs both a completed download and the file actually being present afterwards.
    if (UseURLDownloadToFile(url, local) && Files().FileExists(local)) {
        LogLine("Post UIMSG_CHANGE_CONFIG_SUCCESS to Setup form. LPARAM=" + local);
        NotifySetupForm(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_SUCCESS, 0, local);
    } else {
        LogLine("Post UIMSG_CHANGE_CONFIG_FAIL to Setup form.");
        NotifySetupForm(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_FAIL, 0);
    }
    Pause(100);
    m_Status = CORE_IDLE;
}

void TKorNetCore::LiveUpdate(const _CMD& cmd) {
    m_Status = CORE_BUSY | kCoreStartingAppStore;
    if (CheckNetworkConnection()) {
        int32_t item = 0;
        // break leaves only the inner loop. The first match in each tab is taken, so a later tab
        // with the same title replaces an earlier match.
        for (const TTabItemsData& tab : TabsItemsData())
            for (const _SetupItem& entry : tab)
                if (entry.m_szTitle == kDockyardTitle) {
                    item = entry.m_nItem;
                    break;
                }
        std::shared_ptr<TmiFile> config = ConfigReader();
        // With no matching item (item 0) or no configuration reader, the command is empty.
        std::string command = config && item ? config->ReadString(ItemKey(item), "InstallCmd", "") : "";
        if (!StartDockyardExecuter(FullPathOf(command), DownloadOriginOf(*this, item), cmd.m_OnDone,
                                   m_options.completions))
            LogLine("Dockyard launcher could not start");
    } else {
        ShowNetworkWarning();
        NotifySetupForm(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_FAIL, 0);
        Pause(100);
    }
    // Busy is cleared on both branches. The launcher reports its completion through cmd.m_OnDone
    // on the completions queue.
    ClearBusy();
}

void TKorNetCore::PostDownload(int32_t item, int32_t alreadyPresent, CoreDone onDone) {
    // A file that is already present completes at once. The result is 1, the callback runs
    // synchronously on this thread, and no command is queued.
    if (alreadyPresent) {
        m_LastResult = 1;
        if (onDone) onDone(1);
        return;
    }
    _CMD cmd;
    cmd.m_nCmd = CMD_DOWNLOAD;
    cmd.m_nItem = item;
    cmd.m_OnDone = std::move(onDone);
    std::shared_ptr<TmiFile> config = ConfigReader();
    if (!config) {
        // Without a configuration reader, the command is queued with empty source and destination.
        PostCommands(&cmd, 1);
        return;
    }
    int32_t type = ItemTypeOf(*config, item);
    std::string title = config->ReadString(ItemKey(item), "Title", "");
    TTabsItemsData tables = TabsItemsData();
    for (size_t t = 0; t < tables.size(); ++t) {
        for (size_t i = 0; i < tables[t].size(); ++i) {
            const _SetupItem& entry = tables[t][i];
            // Every entry visited is logged as table, index, item number and title until the match
            // is found.
            LogLine(std::to_string(t) + "," + std::to_string(i) + "," + std::to_string(entry.m_nItem) + "," +
                    entry.m_szTitle);
            // Only an entry with this item number and a non-empty title supplies the address. The
            // first such entry in table order wins.
            if (entry.m_nItem != item || entry.m_szTitle.empty()) continue;
            LogTagged("m_TabsItemsData[" + std::to_string(t) + "][" + std::to_string(i) + "]",
                      entry.m_szTitle);
            LogTagged(ItemKey(item), title);
            cmd.m_szSrc = ServerBase() + entry.m_szURL;
            if (IsDocumentType(type)) {
                // Where the document's step finds it once it is there.
                cmd.m_szDst = DownloadedCommandDestination(*this, *config, item, false);
                if (!cmd.m_szDst.empty()) ForceFolders(FolderOf(cmd.m_szDst));
            } else {
                std::string folder = GetDownloadFolder() + GetProgramBaseName() + "_";
                cmd.m_szDst = DownloadDestination(cmd.m_szSrc);
                // The name comes from the catalogue's URL; the job fails on the empty paths.
                if (!StaysInside(cmd.m_szDst, folder, "Download destination")) {
                    cmd.m_szSrc.clear();
                    cmd.m_szDst.clear();
                    PostCommands(&cmd, 1);
                    return;
                }
                ForceFolders(folder);
                // The destination is stored as the item's URL key, so PostExtract can later find
                // the archive there.
                config->WriteString(ItemKey(item), "URL", cmd.m_szDst);
            }
            // A file left from an earlier attempt is removed unless PassDownload is set or partial
            // files are kept.
            if (Files().FileExists(cmd.m_szDst) && PassDownloadFlag() == 0 && !m_bKeepPartial)
                Files().DeleteFile(cmd.m_szDst);
            PostCommands(&cmd, 1);
            return;
        }
    }
    // When no entry matches, the download is queued with empty paths.
    PostCommands(&cmd, 1);
}

void TKorNetCore::PostExtract(int32_t item, CoreDone onDone) {
    _CMD cmd;
    cmd.m_nCmd = CMD_EXTRACT;
    cmd.m_nItem = item;
    cmd.m_OnDone = std::move(onDone);
    std::shared_ptr<TmiFile> config = ConfigReader();
    for (const TTabItemsData& tab : TabsItemsData()) {
        for (const _SetupItem& entry : tab) {
            // Without a configuration reader every entry is skipped, and the command is queued
            // with empty paths.
            if (entry.m_nItem != item || entry.m_szTitle.empty() || !config) continue;
            std::string folder = WorkFolder() + "\\" + MakeValidFileName(entry.m_szTitle);
            // The folder is named by the catalogue's title; the job fails on the empty paths.
            if (!IsDocumentType(ItemTypeOf(*config, item)) &&
                StaysInside(folder, WorkFolder(), "Extraction folder")) {
                // The source is read from the URL key that PostDownload wrote.
                cmd.m_szSrc = config->ReadString(ItemKey(item), "URL", "");
                // A program started after the download (the machine went down in between) finds
                // the archive where the download put it.
                if (cmd.m_szSrc.empty() && !entry.m_szURL.empty())
                    cmd.m_szSrc = DownloadDestination(ServerBase() + entry.m_szURL);
                cmd.m_szDst = folder;
                // A leftover empty folder is removed and then recreated, while a folder that still
                // has content is kept as it is.
                RemoveEmptyFolder(cmd.m_szDst);
                ForceFolders(cmd.m_szDst);
            }
            // Document types, and folders outside the work folder, reach this point with empty
            // source and destination.
            PostCommands(&cmd, 1);
            return;
        }
    }
    PostCommands(&cmd, 1);
}

} // namespace kor
