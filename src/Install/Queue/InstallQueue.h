#pragma once
// The main window's install work: item activation, the install-all preparation, the three passes
// (download, extraction, install) chained through the core worker's completions, the restart and
// the resume at the next logon. The pending lists in the registry carry a run across restarts;
// the window only forwards its events here and draws what the host interface is told.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Install/ItemSource.h"
#include "Install/Queue/InstallHost.h"
#include "Install/Queue/InstallJournal.h"
#include "Install/Queue/PendingLists.h"
#include "Network/Corethread.h"
#include "Platform/Prompts.h"

namespace kor {

// Item type codes the queue acts on.
enum QueueItemType : int32_t {
    kQueueTypeDocument = 4,
    kQueueTypeSystem = 5,
    kQueueTypePdfReader = 6,
    kQueueTypeInstallAll = 9,
    kQueueTypeHotfix = 12,
};
inline constexpr const char* kDownloadNoteDefault =
    "The following items do not exist on the local computer. They will be downloaded through network, so "
    "please do NOT pull your cable line out before the installation finished.";
inline constexpr const char* kRestartNotArrangedDefault =
    "The installer has asked Windows to restart, but this program could not arrange to start again "
    "after it. Restart Windows to finish the installation, then start this program again.";
// Waits of the restart path and of the firmware variable service's first use.
inline constexpr uint32_t kRestartPauseMs = 2000;
// A download the job reports as not finished is started again at most this often.
inline constexpr int kMaxDownloadRepeats = 3;

// What StartInstallAll would do, worked out without storing or running anything.
struct InstallAllPlan {
    int32_t item = 0;
    std::vector<int32_t> items;   // the order, without the end marker
    std::vector<int32_t> sources; // parallel to items
    int32_t marker = 0;           // -1, -2, or 0 when nothing would run
    int restarts = 0;
    bool runAtLogon = false;
    std::vector<int32_t> transfers;    // downloaded and unpacked, in order
    std::vector<std::string> messages; // the boxes, by string-table key
    bool runs = false;                 // the run would be stored and started
};
// The plan in the dry run's JSON form.
std::string PlanJson(const InstallAllPlan& plan);

// One tick of the busy animation: the texts for the splash and the status line.
struct BusyFrame {
    bool shown = false; // false: the core is neither busy nor initialising; nothing changes
    std::string splash;
    std::string status;
};

class TInstallQueue {
public:
    // config: the shared configuration (ConfigReader) unless one is given.
    TInstallQueue(IInstallHost& host, TKorNetCore& core, std::shared_ptr<TmiFile> config = nullptr);

    // The window's item tables: tab by tab, position by position (0: empty).
    void SetTabsItems(std::vector<std::vector<int32_t>> tabs) { m_tabsItems = std::move(tabs); }
    void SetPdfReaderItem(int32_t item) { PdfReaderItem = item; }
    // The dry run: boxes answer OK or Yes and are only recorded, nothing is stored or started.
    void SetDryRun(bool dry) { m_dryRun = dry; }

    // Item activation.
    void Item1Click(int32_t item);
    bool StartSingleItem(int32_t item);
    bool StartItemList(const std::vector<int32_t>& items);
    void RunQueuedItem(int32_t item, int32_t mode, bool document);
    // The status line after a job; install: the job was an install, whose unusual exit code shows.
    void ShowResultStatus(bool install = false);
    void InstallFinished();
    void ReaderInstallFinished();
    // InstallDriverTimerTimer.
    BusyFrame InstallDriverTimerTimer();

    // The install-all run.
    void StartInstallAll(int32_t item);
    InstallAllPlan PlanInstallAll(int32_t item);
    int32_t PrepareSilentInstallList(int32_t item);
    int32_t SelectSilentInstallItems(int32_t item);
    void DropUndownloadable();
    void ApplyPreItemOrder();
    int32_t CurrentFileSource();
    void ContinueRun();
    bool DownloadPass();
    void DownloadFinished();
    bool ExtractPass();
    void ExtractFinished();
    bool InstallPass();
    void FinishInstallAll();
    bool SetRestartVariable();
    void DisableItemButtons() { m_host.DisableItemButtons(); }
    void EnableItemButtons() { m_host.EnableItemButtons(); }
    void ResumePendingRun();
    // WM_QUERYENDSESSION; always lets Windows go on.
    bool EndSessionQuery();
    // Part of the window's initialisation end: the next resize runs the resume check again.
    void ClearResumeCheck() { m_resumeChecked = false; }

    // State the window and the tests read.
    std::vector<int32_t> PendingItems;
    std::vector<int32_t> PendingSources;
    int32_t ItemSource = kSourceDisc;
    int32_t SavedItemSource = 0;
    int32_t NextPendingEntry = 0;
    int32_t PdfReaderItem = -1;
    std::string PendingDocument = "-1";
    std::string CurrentAction;
    int AnimationStep = 0;

    PendingLists& Lists() { return m_lists; }
    // The configuration given at construction (null: the shared one).
    const std::shared_ptr<TmiFile>& ConfigFile() const { return m_config; }
    // The boxes shown so far, by string-table key.
    const std::vector<std::string>& MessagesShown() const { return m_messages; }
    // The machine restart was asked for (or the installer started it); nothing more runs.
    bool Restarting() const { return m_restarting; }
    InstallJournal& Journal() { return m_journal; }

private:
    friend struct QueueAccess;
    // Boxes: the string-table text under key, with its built-in default.
    std::string Text(const char* key, const char* def);
    int32_t Ask(const char* key, const std::string& text, const std::string& caption, uint32_t buttons,
                uint32_t icon);
    void Note(const std::string& line);
    TmiFile& Config();
    std::string ItemString(int32_t item, const char* key, const char* def = "");
    bool ItemExists(int32_t item);
    int32_t TypeOf(int32_t item);
    bool ItemReboot(int32_t item);

    // Shared by the starts: the transfer list of the entries, stored with the item lists.
    std::vector<int32_t> TransferList(const std::vector<int32_t>& items, const std::vector<int32_t>& sources);
    bool StoreRun(std::vector<int32_t> items, std::vector<int32_t> sources);
    bool NetworkReady(const char*& warningKey, std::string& warning);
    bool FileOnDisc(int32_t item);
    void WriteLogEntry(int32_t item, bool done);
    // The item's own entry of the stored source list (the journal's source of a transfer); 0 when
    // the run does not name it.
    int32_t StoredSourceOf(int32_t item);
    void RestartPath(int32_t item);
    void StopUpdateService();
    void CopyLoader();
    // False when the list could not be stored: the run stops.
    bool DropHead(const char* list, int32_t item, const char* why);
    bool StoredStep(bool stored);
    bool ValidItem(int32_t item);
    void RepairStoredRun();
    bool PrepareRun(int32_t item);

    IInstallHost& m_host;
    TKorNetCore& m_core;
    std::shared_ptr<TmiFile> m_config;
    PendingLists m_lists;
    InstallJournal m_journal;
    std::vector<std::vector<int32_t>> m_tabsItems;
    std::vector<std::string> m_messages;
    // Items the current run installed in this process: a head that could not be taken off the
    // stored list is not installed again. A user's click starts a new run and clears it.
    std::set<int32_t> m_installedInRun;
    int32_t m_downloadItem = 0; // the download being repeated
    int m_downloadRepeats = 0;
    int32_t m_runningItem = 0; // the install the core runs for the queue; 0 when none
    int32_t m_resumedHead = 0; // the head of a run resumed at this start, until it is installed
    bool m_resumeChecked = false;
    bool m_restarting = false;
    bool m_dryRun = false;
    bool m_registeredAtLogon = false; // the preparation made the logon registration
};

} // namespace kor
