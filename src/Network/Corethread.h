#pragma once
// The core worker: one thread that takes batches of commands from a queue and runs them one
// after another (start-up network initialisation, download, extraction, install, version query,
// configuration source change, app-store launch). Long work runs on job threads; a command keeps
// the worker busy until its completion, on the main thread, calls ClearBusy. The main window
// hears about progress through notices delivered on the main thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Install/ExeParameter.h"
#include "Platform/MainThreadQueue.h"

namespace kor {

class TCustomIniFile;
class ExecuteProgram;
class TDownLoadFile;
class ZipFileProc;

// Status word: bit 31 busy, bit 28 initialising, the low bits the state code.
inline constexpr uint32_t CORE_BUSY = 0x80000000u;
inline constexpr uint32_t CORE_INITIALIZING = 0x10000000u;
inline constexpr uint32_t CORE_IDLE = 2;
enum CoreStateCode : uint32_t {
    kCoreDownloading = 4,
    kCoreExtracting = 5,
    kCoreInstalling = 6,
    kCoreRetrievingVersion = 7,
    kCoreChangingConfig = 8,
    kCoreStartingAppStore = 9,
};

enum CoreCommandCode : int32_t {
    CMD_INITIALIZE = 1,
    CMD_DOWNLOAD = 3,
    CMD_EXTRACT = 4,
    CMD_INSTALL = 5,
    CMD_RETRIEVE_VERSION = 6,
    CMD_CHANGE_CONFIG = 7,
    CMD_LIVE_UPDATE = 8,
};

// The two messages of the main window and their codes (WPARAM).
inline constexpr uint32_t WM_CORE_EVENT = 0x8259;  // WM_APP + 0x259
inline constexpr uint32_t WM_CORE_STATUS = 0x825A; // WM_APP + 0x25A
enum CoreEventCode : uint32_t {
    UIMSG_LAN_DRIVER_NOT_READY = 1,
    UIMSG_CONFIG_NOT_FOUND = 2,
    UIMSG_LAN_DEVICE_NOT_READY = 4,
    UIMSG_CHANGE_CONFIG_SUCCESS = 5,
    UIMSG_CHANGE_CONFIG_FAIL = 6,
};
enum CoreStatusCode : uint32_t {
    UIMSG_STEP_DONE = 1,
    UIMSG_STEP_BEGIN = 2,
    UIMSG_STEP_ERROR = 3,
    UIMSG_INIT_DONE = 4,
};

// A command's completion: runs on the main thread once the command's job has ended and must call
// ClearBusy. result is the job's own outcome: a DownloadResult, an ExtractState, the install's
// start report (1 started, 0 not), a RetrieveResult, or 1 when the app store runs.
using CoreDone = std::function<void(int32_t result)>;

struct _CMD {
    int32_t m_nCmd = 0;
    int32_t m_nItem = 0;
    std::string m_szSrc;
    std::string m_szDst;
    int32_t m_nParam = 0;
    CoreDone m_OnDone;
};

// One item the servers offer, as the tabs list it.
struct _SetupItem {
    int32_t m_nItem = 0;
    std::string m_szTitle;
    std::string m_szInstalledVersion;
    std::string m_szServerVersion;
    std::string m_szURL; // relative to the download mirror
    float m_fSize = 0;   // megabytes
    std::string m_szFileExecute;
    std::string m_szFileParameter;
    uint8_t m_bFlag = 0;
    std::string m_szSha256; // the catalogue's hash of the download, hex; empty when it gives none
};
using TSetupTabs = std::vector<int>;
using TTabsItems = std::vector<std::vector<int>>;
using TTabItemsData = std::vector<_SetupItem>;
using TTabsItemsData = std::vector<TTabItemsData>;

// A message for the main window. path is the new Setup.ini of UIMSG_CHANGE_CONFIG_SUCCESS; the
// notice owns it, so a notice nobody handles leaks nothing. text, on a UIMSG_INIT_DONE that shows
// the window, is why the start-up could not go online (empty when it could).
struct CoreNotice {
    uint32_t message = 0;
    uint32_t code = 0; // WPARAM
    intptr_t lParam = 0;
    std::string path;
    std::string text;
};
using CoreNoticeHandler = std::function<void(const CoreNotice&)>;

// The maker's three servers and the download rule, from the program's settings file.
struct CoreServers {
    std::string downloadMirror;   // base of item downloads
    std::string configServer;     // support-model catalogue, per-model configuration and resources
    std::string supportSite;      // live-update catalogue query
    bool allowUnverified = false; // run downloaded programs whose hash and signature do not check out
};
inline constexpr const char* kServersSection = "Servers";
// [Servers] DownloadMirror, ConfigServer, SupportSite, AllowUnverifiedDownloads of the settings
// file; defaults for what is missing. Trailing slashes are dropped.
CoreServers ReadCoreServers(const std::string& settingsPath);

// The largest file the core fetches whole: the catalogues, configurations and language files are
// small texts, the CD resources an archive of the window's pictures. A larger answer is refused
// before anything is written, so a wrong server cannot fill the disk or the INI reader's memory.
inline constexpr int64_t kCoreTextFileLimit = 4 * 1024 * 1024;
inline constexpr int64_t kCoreResourceLimit = 256 * 1024 * 1024;

struct CoreOptions {
    CoreServers servers;
    MainThreadQueue* completions = &MainThread(); // where completions and notices run
    uint32_t exitWaitMs = 30;                     // the loop's wait for the exit event
    uint32_t addressWaitMs = 100;                 // the idle wait for an address change
    // This process is the program's own restart ("/SECOND"): the disc's LAN driver was installed
    // by the start before it, so an offline start-up opens the window instead of installing again.
    bool restartedStart = false;
};

class TKorNetCore {
public:
    explicit TKorNetCore(CoreOptions options);
    // Stops the worker and the jobs it holds and waits for them.
    ~TKorNetCore();
    TKorNetCore(const TKorNetCore&) = delete;
    TKorNetCore& operator=(const TKorNetCore&) = delete;

    // Receives every notice on the main thread; without one, notices are logged and dropped.
    void SetNoticeHandler(CoreNoticeHandler handler);
    void SignalExit();

    // Posting, from the main thread.
    void PostCommands(const _CMD* records, size_t count);
    void PostInitialize();
    void PostDownload(int32_t item, int32_t alreadyPresent, CoreDone onDone);
    void PostExtract(int32_t item, CoreDone onDone);
    void PostInstall(int32_t item, int32_t param, CoreDone onDone);
    void PostRetrieveVersion(const std::string& text, CoreDone onDone);
    size_t QueuedBatches() const;

    // From any thread.
    void ClearBusy();
    bool CheckNetworkConnection();
    bool CheckLANDriverReady();
    std::string GetProgressText() const;
    bool UseURLDownloadToFile(const std::string& url, const std::string& path,
                              int64_t limit = kCoreTextFileLimit);
    std::string GetBrowserXMLFromInternet();
    std::string GetModelFileFromInternet(const std::string& folder, const std::string& kind,
                                         const std::string& name);
    std::string GetLanguageFileFromInternet(TCustomIniFile* config);
    std::string GetLiveUpdXMLFromInternet(const std::string& model);
    std::string GetItemTitle(int32_t item) const;
    // The item's entry in the server-side tables: within a tab its first entry, and a later tab's
    // overrides; titled passes over entries without a title. An empty record when none matches.
    _SetupItem ServerItem(int32_t item, bool titled) const;
    int32_t FindItemByTitle(const std::string& title);
    // Queues the notice for the main thread, then pauses 10 ms.
    void NotifySetupForm(uint32_t message, uint32_t code, intptr_t lParam, std::string path = {},
                         std::string text = {});

    // Main thread: the server-side item tables for the tabs.
    void CollectMBInfomation();

    std::string StatusText() const;
    void SetStatusText(const std::string& text);
    std::string ServerBase() const;
    void SetServerBase(const std::string& base);
    const CoreServers& Servers() const { return m_options.servers; }
    TTabsItemsData TabsItemsData() const;
    void SetTabsItemsData(TTabsItemsData tables);
    TSetupTabs SetupTabs() const;
    TTabsItems TabsItems() const;
    std::string LiveUpdXmlPath() const;
    std::string ConfigPath() const;
    // The window's configuration change and connection timer replace them from the main thread.
    void SetLiveUpdXmlPath(const std::string& path);
    void SetConfigPath(const std::string& path);
    // The running install, for a stop request from the main thread; null when none.
    ExecuteProgram* CurrentInstall();

    // Shared with the main thread and the job threads.
    std::atomic<uint32_t> m_Status{0};
    std::atomic<int32_t> m_bConnected{0};
    std::atomic<int32_t> m_LastResult{0};
    std::atomic<int64_t> m_Downloaded{0};
    std::atomic<int64_t> m_TotalSize{0};
    std::atomic<int32_t> m_nCurItem{0};
    std::atomic<bool> m_bResumeMode{false};
    std::atomic<bool> m_bKeepPartial{false};
    // The last install's exit code (kNoExitCode when it did not start or is unknown).
    std::atomic<int64_t> m_LastExitCode{-1};
    // The wait rule of the running install; re-filled by every install command.
    InstallMethodParams m_InstallMethodParams;

    // For the install procedure and the commands (worker thread).
    void SetRunningInstall(std::unique_ptr<ExecuteProgram> engine);
    MainThreadQueue* Completions() const { return m_options.completions; }
    bool ExitRequested() const { return m_exit.load(); }
    // Sleeps up to ms; false when the exit was requested meanwhile.
    bool Pause(uint32_t ms);

private:
    void ThreadLoop();
    bool WaitForExit(uint32_t ms);
    // Waits up to ms for the exit, a batch to take or a cleared busy bit; true on exit.
    bool WaitForWork(uint32_t ms);
    void Wake();
    void WatchAddressChange();
    bool TakeBatch(std::vector<_CMD>& batch);
    void Dispatch(const _CMD& cmd);
    // Sets the word to CORE_BUSY | code, keeping CORE_INITIALIZING when keepInit and it is set.
    void SetBusy(uint32_t code, bool keepInit);

    void Initialize();
    bool InitializeOffline();
    void QueueLanDriverBatches();
    void QueueLanDriverInstall();
    // Ends the start-up offline: the window opens and tells the user the string-table text.
    void FinishOffline(const std::string& reason);
    void Download(const _CMD& cmd);
    void Extract(const _CMD& cmd);
    void Install(const _CMD& cmd);
    void RetrieveVersion(const _CMD& cmd);
    void ChangeConfig(const _CMD& cmd);
    void LiveUpdate(const _CMD& cmd);
    void OnLanExtractDone(int32_t state);
    void OnLanInstallDone(int32_t started);
    void FinishInitialization(intptr_t showWindow);
    bool ExtractAndWait(const std::string& archive, const std::string& folder);
    void ShowNetworkWarning();
    // The catalogue's hash of the item's download; empty when it gives none.
    std::string ExpectedSha256(int32_t item) const;

    CoreOptions m_options;
    std::atomic<bool> m_exit{false};
    std::mutex m_exitLock;
    std::condition_variable m_exitSignal;

    mutable std::mutex m_QueueLock;
    std::deque<std::vector<_CMD>> m_CmdQueue;

    mutable std::mutex m_dataLock; // texts and tables the main thread and the worker share
    std::string m_StatusText;
    std::string m_ServerBase;
    std::string m_LiveUpdXmlPath;
    std::string m_ConfigPath;
    TSetupTabs m_SetupTabs;
    TTabsItems m_TabsItems;
    TTabsItemsData m_TabsItemsData;

    struct NoticeSink;
    std::shared_ptr<NoticeSink> m_notices;

    std::mutex m_jobLock; // the jobs below, replaced by the worker, stopped by the destructor
    std::unique_ptr<TDownLoadFile> m_download;
    std::unique_ptr<ZipFileProc> m_extract;
    std::unique_ptr<ExecuteProgram> m_install;
    std::atomic<int32_t> m_extractSlot{0};
    int32_t m_lanItem = 0; // the disc's LAN driver item while the start-up installs it
    bool m_addressArmed = false;

    std::thread m_thread; // last: started when everything above exists
};

// The process-wide core: created on first use with the settings file's servers; FreeCore stops
// and destroys it.
TKorNetCore* GetCore();
void FreeCore();

// The running program's folder (no trailing separator) and its file name without extension.
std::string GetProgramFolder();
std::string GetProgramBaseName();
// The download folder + the program's base name, where downloaded items are unpacked.
std::string WorkFolder();
// Removes the folder when it exists and is empty.
void RemoveEmptyFolder(const std::string& folder);

// Every "/", ":", "*", "?", "\"", "<", ">" and "|" as "_"; backslashes stay.
std::string MakeValidFileName(const std::string& name);
// downloaded and total as "<n>KB/<n>KB" (three decimals below 1000 bytes).
std::string ProgressText(int64_t downloaded, int64_t total);

} // namespace kor
