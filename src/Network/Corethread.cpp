/*
 * Runs the core's single worker thread. Post calls append a batch to m_CmdQueue and wake the
 * worker, which takes the oldest batch and dispatches its commands in order, each waiting until
 * CORE_BUSY clears. m_exitLock with its condition variable carries exit and wake-ups, m_QueueLock
 * guards the queue, m_dataLock the shared texts and tables, and m_jobLock the job objects. Notices
 * reach the main thread through a shared sink that holds the handler. GetCore and FreeCore own the
 * process-wide instance.
 */
#include "Network/Corethread.h"

#include <chrono>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Hardware/HardwareSettings.h"
#include "Install/ExecuteProgram.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/ProcessObjects.h"
#include "Network/Dockyardexecuter.h"
#include "Network/Downloadfilethread.h"
#include "Network/Korzipfileprocthread.h"
#include "Platform/Machine.h"

namespace kor {

// Notices go through the main-thread queue; the sink outlives the core while tasks hold it.
struct TKorNetCore::NoticeSink {
    // SetNoticeHandler writes the handler under this lock, and each posted notice copies it under
    // the same lock.
    std::mutex lock;
    CoreNoticeHandler handler;
};

namespace {

// Strips every trailing '/' or '\\': "a//" becomes "a" and "///" becomes "".
std::string WithoutTrailingSlash(std::string text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

// Any message other than WM_CORE_EVENT is logged under the status name.
const char* MessageName(uint32_t message) {
    return message == WM_CORE_EVENT ? "WM_CORE_EVENT" : "WM_CORE_STATUS";
}

} // namespace

CoreServers ReadCoreServers(const std::string& settingsPath) {
    CoreServers servers;
    TiFile ini(settingsPath);
    // Both the stored value and the default are stripped of trailing slashes, so the server bases
    // never end in a separator.
    auto read = [&](const char* key, const char* def) {
        return WithoutTrailingSlash(ini.ReadString(kServersSection, key, def));
    };
    servers.downloadMirror = read("DownloadMirror", "https://download.korvel.example");
    servers.configServer = read("ConfigServer", "https://config.korvel.example");
    servers.supportSite = read("SupportSite", "https://www.korvel.example");
    servers.allowUnverified = ini.ReadBool(kServersSection, "AllowUnverifiedDownloads", false);
    return servers;
}

// m_ServerBase starts at the download mirror. m_addressArmed records whether arming address-change
// notification succeeded, and WatchAddressChange polls only while it is true.
TKorNetCore::TKorNetCore(CoreOptions options)
    : m_options(std::move(options)), m_notices(std::make_shared<NoticeSink>()) {
    m_ServerBase = m_options.servers.downloadMirror;
    if (INetworkState* network = CurrentMachine().Network()) m_addressArmed = network->ArmAddressChange();
    LogLine("TKorNetCore constructor");
    LogLine("Create core thread");
    m_thread = std::thread([this] { ThreadLoop(); });
}

// The exit is signalled first so the loop takes no new batch. Running jobs are told to stop, and
// the worker is joined before the job objects are released, so no command is mid-dispatch while
// they are destroyed.
TKorNetCore::~TKorNetCore() {
    SignalExit();
    {
        // A job that still runs is asked to stop; its completion will find no one to tell.
        std::lock_guard<std::mutex> lock(m_jobLock);
        if (m_download) m_download->Terminate();
        if (m_extract) m_extract->Terminate();
        if (m_install) m_install->RequestStop();
    }
    if (m_thread.joinable()) m_thread.join();
    StopDockyardExecuters(m_options.completions);
    if (INetworkState* network = CurrentMachine().Network()) network->CancelAddressChange();
    std::lock_guard<std::mutex> lock(m_jobLock);
    m_install.reset();
    m_extract.reset();
    m_download.reset();
}

void TKorNetCore::SetNoticeHandler(CoreNoticeHandler handler) {
    std::lock_guard<std::mutex> lock(m_notices->lock);
    m_notices->handler = std::move(handler);
}

void TKorNetCore::SignalExit() {
    {
        // m_exit is set under the lock before notify_all, so a waiter evaluating its predicate
        // cannot miss the change.
        std::lock_guard<std::mutex> lock(m_exitLock);
        m_exit = true;
    }
    m_exitSignal.notify_all();
}

bool TKorNetCore::WaitForExit(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_exitLock);
    // The predicate also absorbs spurious wake-ups; the result is true when the exit was requested
    // within ms.
    return m_exitSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_exit.load(); });
}

bool TKorNetCore::WaitForWork(uint32_t ms) {
    std::unique_lock<std::mutex> lock(m_exitLock);
    m_exitSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] {
        // QueuedBatches takes m_QueueLock while m_exitLock is held. PostCommands releases
        // m_QueueLock before Wake takes m_exitLock, so that path never holds the two in the
        // reverse order.
        return m_exit.load() || (!(m_Status & CORE_BUSY) && QueuedBatches() > 0);
    });
    return m_exit.load();
}

void TKorNetCore::Wake() {
    // Notifying under the lock keeps a waiter that is between its predicate check and its sleep
    // from missing the wake-up.
    std::lock_guard<std::mutex> lock(m_exitLock);
    m_exitSignal.notify_all();
}

bool TKorNetCore::Pause(uint32_t ms) {
    // Inverts WaitForExit: true when the full time passed without an exit request.
    return !WaitForExit(ms);
}

void TKorNetCore::ThreadLoop() {
    for (;;) {
        // Wakes early for a posted batch or a cleared busy bit, so commands do not queue behind
        // the 30 ms wait.
        if (WaitForWork(m_options.exitWaitMs)) {
            LogTagged("Thread", "Exit");
            return;
        }
        // A busy bit left by an earlier batch's command keeps the next batch queued until its
        // completion calls ClearBusy.
        if (m_Status & CORE_BUSY) continue;
        std::vector<_CMD> batch;
        if (!TakeBatch(batch)) {
            // With nothing queued, the idle round checks for an address change, and
            // WatchAddressChange itself waits up to addressWaitMs.
            WatchAddressChange();
            continue;
        }
        for (const _CMD& cmd : batch) {
            // The next command of a batch waits for the previous one's completion.
            while (m_Status & CORE_BUSY)
                if (WaitForWork(m_options.exitWaitMs)) {
                    LogTagged("Thread", "Exit");
                    return;
                }
            Dispatch(cmd);
        }
    }
}

void TKorNetCore::WatchAddressChange() {
    INetworkState* network = CurrentMachine().Network();
    // The notification is looked at, then the worker waits for work; a change is seen within one
    // round either way, and a posted batch does not wait out the address wait.
    if (network && m_addressArmed && network->WaitAddressChange(0)) {
        CheckNetworkConnection();
        m_addressArmed = network->ArmAddressChange();
    }
    WaitForWork(m_options.addressWaitMs);
}

bool TKorNetCore::TakeBatch(std::vector<_CMD>& batch) {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_CmdQueue.empty()) return false;
    // Batches leave in posting order; an empty batch posted with count 0 is taken and runs
    // nothing.
    batch = std::move(m_CmdQueue.front());
    m_CmdQueue.pop_front();
    return true;
}

void TKorNetCore::Dispatch(const _CMD& cmd) {
    switch (cmd.m_nCmd) {
    case CMD_INITIALIZE:
        Initialize();
        break;
    case CMD_DOWNLOAD:
        Download(cmd);
        break;
    case CMD_EXTRACT:
        Extract(cmd);
        break;
    case CMD_INSTALL:
        Install(cmd);
        break;
    case CMD_RETRIEVE_VERSION:
        RetrieveVersion(cmd);
        break;
    case CMD_CHANGE_CONFIG:
        ChangeConfig(cmd);
        break;
    case CMD_LIVE_UPDATE:
        LiveUpdate(cmd);
        break;
    default:
        break; // unknown codes are skipped
    }
}

// Compare-exchange loop that replaces the whole word, retrying if another thread changed it
// meanwhile. Only the initialising bit is carried over: old 0x10000002 with code 4 gives
// 0x90000004 when keepInit is set and 0x80000004 when it is not.
void TKorNetCore::SetBusy(uint32_t code, bool keepInit) {
    uint32_t old = m_Status.load();
    uint32_t next;
    do {
        next = CORE_BUSY | code;
        if (keepInit) next |= old & CORE_INITIALIZING;
    } while (!m_Status.compare_exchange_weak(old, next));
}

void TKorNetCore::ClearBusy() {
    // Only the busy bit is cleared, so the state code stays readable; Wake lets a waiting batch
    // proceed at once.
    m_Status.fetch_and(~CORE_BUSY);
    Wake();
}

void TKorNetCore::PostCommands(const _CMD* records, size_t count) {
    // The records are copied, so the caller's array may go away after the call.
    std::vector<_CMD> batch(records, records + count);
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_CmdQueue.push_back(std::move(batch));
    }
    Wake();
}

size_t TKorNetCore::QueuedBatches() const {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return m_CmdQueue.size();
}

void TKorNetCore::PostInitialize() {
    _CMD cmd;
    cmd.m_nCmd = CMD_INITIALIZE;
    PostCommands(&cmd, 1);
}

void TKorNetCore::PostInstall(int32_t item, int32_t param, CoreDone onDone) {
    _CMD cmd;
    cmd.m_nCmd = CMD_INSTALL;
    cmd.m_nItem = item;
    cmd.m_nParam = param;
    cmd.m_OnDone = std::move(onDone);
    PostCommands(&cmd, 1);
}

void TKorNetCore::PostRetrieveVersion(const std::string& text, CoreDone onDone) {
    _CMD cmd;
    cmd.m_nCmd = CMD_RETRIEVE_VERSION;
    cmd.m_szSrc = text;
    cmd.m_OnDone = std::move(onDone);
    PostCommands(&cmd, 1);
}

void TKorNetCore::NotifySetupForm(uint32_t message, uint32_t code, intptr_t lParam, std::string path,
                                  std::string text) {
    CoreNotice notice{message, code, lParam, std::move(path), std::move(text)};
    // The task captures its own copy of the sink pointer, so the sink stays alive until the task
    // runs even if the core is gone. The handler is copied under the lock and called outside it.
    m_options.completions->Post([sink = m_notices, notice] {
        CoreNoticeHandler handler;
        {
            std::lock_guard<std::mutex> lock(sink->lock);
            handler = sink->handler;
        }
        if (handler)
            handler(notice);
        else
            LogLine(std::string("No window for ") + MessageName(notice.message) + " " +
                    std::to_string(notice.code));
    });
    CurrentMachine().Clock().SleepMs(10);
}

std::string TKorNetCore::StatusText() const {
    // The getters return copies taken under m_dataLock, so a caller holds nothing that points into
    // the shared state.
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_StatusText;
}

void TKorNetCore::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_StatusText = text;
}

std::string TKorNetCore::ServerBase() const {
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_ServerBase;
}

void TKorNetCore::SetServerBase(const std::string& base) {
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_ServerBase = base;
}

TTabsItemsData TKorNetCore::TabsItemsData() const {
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_TabsItemsData;
}

void TKorNetCore::SetTabsItemsData(TTabsItemsData tables) {
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_TabsItemsData = std::move(tables);
}

TSetupTabs TKorNetCore::SetupTabs() const {
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_SetupTabs;
}

TTabsItems TKorNetCore::TabsItems() const {
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_TabsItems;
}

std::string TKorNetCore::LiveUpdXmlPath() const {
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_LiveUpdXmlPath;
}

std::string TKorNetCore::ConfigPath() const {
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_ConfigPath;
}

void TKorNetCore::SetLiveUpdXmlPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_LiveUpdXmlPath = path;
}

void TKorNetCore::SetConfigPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_dataLock);
    m_ConfigPath = path;
}

ExecuteProgram* TKorNetCore::CurrentInstall() {
    // The engine stays owned by m_install; the pointer is valid only until SetRunningInstall
    // replaces it or the destructor releases it.
    std::lock_guard<std::mutex> lock(m_jobLock);
    return m_install.get();
}

void TKorNetCore::SetRunningInstall(std::unique_ptr<ExecuteProgram> engine) {
    std::unique_ptr<ExecuteProgram> old;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        // The previous engine is moved out under the lock and destroyed when the function returns,
        // after the lock is released, so its destructor never runs while m_jobLock is held.
        old = std::move(m_install);
        m_install = std::move(engine);
    }
    // The previous run has ended (its completion cleared the busy bit); waiting is short.
}

namespace {
std::unique_ptr<TKorNetCore> g_core;
std::mutex g_coreLock;
} // namespace

TKorNetCore* GetCore() {
    std::lock_guard<std::mutex> lock(g_coreLock);
    // Created once under g_coreLock, with servers from the hardware settings file and
    // restartedStart set by the "/SECOND" switch; later calls return the same instance.
    if (!g_core) {
        CoreOptions options;
        options.servers = ReadCoreServers(HardwareSettingsPath());
        options.restartedStart = HasSwitch(CommandLineText(), "/SECOND");
        g_core = std::make_unique<TKorNetCore>(std::move(options));
    }
    return g_core.get();
}

void FreeCore() {
    std::unique_ptr<TKorNetCore> core;
    {
        std::lock_guard<std::mutex> lock(g_coreLock);
        // Moving the instance out under the lock means a later GetCore builds a fresh core.
        // Without a core the function returns early, so the engine and the reader are released
        // only after a core existed.
        core = std::move(g_core);
    }
    if (!core) return;
    Files().DeleteFile(WorkFolder() + "\\KorBrowser.xml");
    core->SignalExit();
    // Destroying the core joins the worker, so the enum engine and the config reader are released
    // only after no command can still use them.
    core.reset();
    ReleaseEnumEngine();
    ReleaseConfigReader();
}

} // namespace kor
