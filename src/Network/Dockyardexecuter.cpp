#include "Network/Dockyardexecuter.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "Config/DebugConsole.h"
#include "Install/ExecuteProgram.h"
#include "Network/JobThread.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// The registry read takes at most this many bytes, the terminating zero included.
constexpr size_t kDisplayIconRoom = 260;
constexpr uint32_t kConsentPollMs = 100;

// What the installer's completion tells the launcher; shared so that a completion never reaches
// a launcher that has gone.
struct InstallerSignals {
    std::atomic<int32_t> found{0};
    std::atomic<bool> ended{false};
};

class DockyardExecuter {
public:
    DockyardExecuter(std::string installerPath, DownloadOrigin origin, MainThreadQueue* completions)
        : Path(std::move(installerPath)), m_origin(std::move(origin)), m_completions(completions),
          m_job(completions) {}

    bool Start(std::function<void()> completion) {
        return m_job.Start([this] { Execute(); }, std::move(completion));
    }
    void RequestStop() { m_job.RequestStop(); }
    MainThreadQueue* Queue() const { return m_completions; }
    int32_t Result() const { return m_result; }

private:
    void Execute();
    bool FindInstalledApp();
    bool InstallApp();
    bool RunApp();
    bool IsAppRunning();
    bool Stopping() const { return m_job.StopRequested(); }
    void Pause(uint32_t ms) { CurrentMachine().Clock().SleepMs(ms); }
    uint64_t Now() { return CurrentMachine().Clock().NowMs(); }

    std::string Path;
    std::shared_ptr<InstallerSignals> m_signals = std::make_shared<InstallerSignals>();
    DownloadOrigin m_origin;
    MainThreadQueue* m_completions;
    std::atomic<int32_t> m_result{0};
    // A rule without limits: the installer is waited for to its end, but a stop reaches the wait.
    InstallMethodParams m_installerRule;
    std::unique_ptr<ExecuteProgram> m_installer;
    std::unique_ptr<ExecuteProgram> m_client;
    JobThread m_job; // last: its thread ends before the members it uses go
};

// Reads the installed client's path through one registry view.
bool ReadDisplayIcon(RegView view, std::string& path) {
    std::string text;
    if (!RegReadString(Registry(), Hive::LocalMachine, kDockyardUninstallKey, "DisplayIcon", text, view))
        return false;
    // A longer value does not fit the read and counts as unreadable.
    if (text.size() + 1 > kDisplayIconRoom) return false;
    path = text;
    return true;
}

// Both programs run where they are, without a temporary copy.
ExeParameter InPlaceStart(const std::string& path, const char* params, bool waitExit, int32_t showCmd) {
    ExeParameter exe;
    exe.InstallPath = path;
    exe.InstallParam = params;
    exe.CopyMode = "0";
    exe.RemoveTempDir = false;
    exe.WaitExit = waitExit;
    exe.ShowCmd = showCmd;
    return exe;
}

bool DockyardExecuter::FindInstalledApp() {
    std::string text;
    if (!ReadDisplayIcon(RegView::View32, text)) ReadDisplayIcon(RegView::View64, text);
    bool found = !text.empty();
    if (found) Path = text;
    LogTagged("Find Dockyard path", Path);
    return found;
}

bool DockyardExecuter::InstallApp() {
    LogTagged("Install Dockyard", Path);
    if (!MayRunProgram(Path, m_origin)) return false;
    ExeParameter exe = InPlaceStart(Path, kDockyardInstallerArgs, true, 0);
    std::shared_ptr<InstallerSignals> signals = m_signals;
    // OnInstallerEnded: the installer leaves its consent in the user's registry.
    exe.OnTerminate = [signals] {
        uint32_t consent = 0;
        if (RegReadDword(Registry(), Hive::CurrentUser, kDockyardConsentKey, kDockyardConsentValue,
                         consent) &&
            consent != 0)
            signals->found = 1;
        signals->ended = true;
    };
    m_installer = std::make_unique<ExecuteProgram>(WaitHandle, &m_installerRule, exe, m_completions);
    return m_installer->Start();
}

bool DockyardExecuter::RunApp() {
    LogTagged("Run Dockyard", Path);
    if (!MayRunProgram(Path, m_origin)) return false;
    ExeParameter exe = InPlaceStart(Path, kDockyardClientArgs, false, 1);
    m_client = std::make_unique<ExecuteProgram>(WaitHandle, nullptr, exe, m_completions);
    return m_client->Start();
}

bool DockyardExecuter::IsAppRunning() {
    for (const ProcessInfo& p : CurrentMachine().Processes().Snapshot())
        if (p.pid != 0 && p.exeName == kDockyardProcessName) return true;
    return false;
}

void DockyardExecuter::Execute() {
    m_signals->found = FindInstalledApp() ? 1 : 0;
    if (!m_signals->found) {
        if (!InstallApp()) {
            LogTagged("Dockyard", "The installer did not run; live update ends", kColourRed);
            return;
        }
        while (!m_signals->found && !m_signals->ended && !Stopping())
            Pause(kConsentPollMs);
        if (!m_signals->found) {
            if (!Stopping())
                LogTagged("Dockyard", "The installer ended without the user's consent; live update ends",
                          kColourYellow);
            return;
        }
        // The uninstall entry now names the installed client.
        FindInstalledApp();
    }
    if (!RunApp()) {
        LogTagged("Dockyard", "The client did not run; live update ends", kColourRed);
        return;
    }
    const uint64_t begin = Now();
    while (!IsAppRunning()) {
        if (Stopping()) return;
        if (Now() - begin >= kDockyardClientWaitMs) {
            LogTagged("Dockyard", "The client's process did not show up; live update ends", kColourYellow);
            return;
        }
        Pause(kDockyardClientPollMs);
    }
    m_result = 1;
}

std::mutex g_lock;
std::vector<std::shared_ptr<DockyardExecuter>> g_launchers;

// Takes the launcher out of the list; its owner destroys it outside the lock.
std::shared_ptr<DockyardExecuter> Detach(const DockyardExecuter* launcher) {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = std::find_if(g_launchers.begin(), g_launchers.end(),
                           [launcher](const auto& l) { return l.get() == launcher; });
    if (it == g_launchers.end()) return nullptr;
    std::shared_ptr<DockyardExecuter> taken = std::move(*it);
    g_launchers.erase(it);
    return taken;
}

} // namespace

bool StartDockyardExecuter(const std::string& installerPath, const DownloadOrigin& origin, CoreDone onDone,
                           MainThreadQueue* completions) {
    auto launcher = std::make_shared<DockyardExecuter>(installerPath, origin, completions);
    DockyardExecuter* raw = launcher.get();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_launchers.push_back(launcher);
    }
    // Runs on the main thread after the body; a stopped launcher's completion is dropped.
    auto completion = [raw, onDone] {
        std::shared_ptr<DockyardExecuter> self = Detach(raw);
        int32_t result = self ? self->Result() : 0;
        if (onDone) onDone(result);
    };
    if (raw->Start(completion)) return true;
    Detach(raw);
    return false;
}

void StopDockyardExecuters(MainThreadQueue* completions) {
    std::vector<std::shared_ptr<DockyardExecuter>> stopping;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto split =
            std::stable_partition(g_launchers.begin(), g_launchers.end(),
                                  [completions](const auto& l) { return l->Queue() != completions; });
        std::move(split, g_launchers.end(), std::back_inserter(stopping));
        g_launchers.erase(split, g_launchers.end());
    }
    for (auto& launcher : stopping)
        launcher->RequestStop();
    // Each destruction waits for the launcher's thread and the programs it waits for.
    stopping.clear();
}

size_t RunningDockyardExecuters() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_launchers.size();
}

} // namespace kor
