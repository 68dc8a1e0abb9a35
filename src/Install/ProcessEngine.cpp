/*
 * Follows the process tree of a started installer by feeding start and stop events into four id
 * sets, so a waiter can tell when the installer and what it spawned have ended. ConnectEvents
 * prefers the machine's own event source and otherwise builds a combined job and process-list
 * source. StartMonitored only tells the source about the root when one is connected, so
 * ConnectEvents comes first. The handlers run on event threads, change the sets under m_lock and
 * notify m_ended. WaitForEnd sleeps on that count, and IsTreeFinished decides the end.
 */
#include "Install/ProcessEngine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Config/CommandLine.h"
#include "Module/Utility/Log.h"
#include "Platform/CombinedProcessEvents.h"
#include "Platform/Machine.h"
#include "Platform/SnapshotProcessEvents.h"

namespace kor {
namespace {

// At most this many ids (the root and the first members after it) decide the end.
constexpr size_t kLimitMembers = 4;
// Longest sleep between checks when the source cannot wake WaitForEnd: with 25 ms left it sleeps
// 10, with 4 ms left it sleeps 4.
constexpr uint32_t kUnpacedSliceMs = 10;

// True only when both subscriptions succeed; the && skips the Stop subscription once Start fails.
// The handlers hold a reference to the engine, so the source must be cancelled before the engine
// goes, as the destructor does.
bool Subscribed(IProcessEvents& events, ProcessEngine& engine) {
    return events.Subscribe(ProcessEventKind::Start, [&engine](const ProcessEvent& e) {
        engine.OnProcessCreated(e);
    }) && events.Subscribe(ProcessEventKind::Stop, [&engine](const ProcessEvent& e) {
        engine.OnProcessDeleted(e);
    });
}

// What our own source watches, for the log.
std::string Watched(const IProcessEvents& events) {
    const std::string name = events.Name();
    if (name == "snapshot") return "the process list";
    if (name == "job") return "the started program's job";
    return "the started program's job and the process list";
}

} // namespace

ProcessEngine::ProcessEngine() = default;

// mStopping is set first so handler calls still arriving return at once; CancelAll then ends
// deliveries before the source and the sets are dropped.
ProcessEngine::~ProcessEngine() {
    mStopping = true;
    if (m_events) m_events->CancelAll();
    m_events.reset();
    ClearSets();
}

bool ProcessEngine::ConnectEvents() {
    if (m_events) return true;
    IProcesses& processes = CurrentMachine().Processes();
    std::unique_ptr<IProcessEvents> system = processes.SystemProcessEvents();
    // Reason text for the log; it stays as set when the machine offers no source of its own.
    std::string missing = "none from the system";
    if (system) {
        if (!system->Connect()) {
            missing = std::string("no ") + system->Name() + " connection";
        } else if (!Subscribed(*system, *this)) {
            // Drops a Start subscription that may have succeeded before the Stop one failed.
            system->CancelAll();
            missing = std::string("no ") + system->Name() + " subscription";
        } else {
            m_events = std::move(system);
            return true;
        }
        system.reset();
    }
    // Our own: the job the started program is put in sees every process it starts, however short
    // its life; the process list sees those the job cannot (started before the program joined it,
    // broken away, or a program that cannot join).
    std::vector<std::unique_ptr<IProcessEvents>> parts;
    parts.push_back(processes.TrackingProcessEvents());
    parts.push_back(std::make_unique<SnapshotProcessEvents>(processes, kSnapshotIntervalMs));
    auto own = std::make_unique<CombinedProcessEvents>(std::move(parts));
    // On failure m_events stays empty: StartMonitored still starts the program, but nothing
    // notifies m_ended, so WaitForEnd can only time out.
    if (!own->Connect() || !Subscribed(*own, *this)) {
        own->CancelAll();
        LogLine("Process events: " + missing + ", and the process list cannot be watched either");
        return false;
    }
    LogLine("Process events: " + missing + ", watching " + Watched(*own) + " instead");
    m_events = std::move(own);
    return true;
}

std::string ProcessEngine::SourceName() const {
    return m_events ? m_events->Name() : "";
}

bool ProcessEngine::StartMonitored(const ExeParameter& exe) {
    ShellStartRequest request;
    request.file = exe.InstallPath;
    request.parameters = exe.InstallParam;
    request.folder = FolderOf(exe.InstallPath);
    request.showCmd = exe.ShowCmd;
    // The handle stays in m_process until CloseProcess; a failed start leaves the sets untouched.
    m_process = CurrentMachine().Processes().ShellStart(request);
    if (!m_process) return false;
    uint32_t id = m_process->Pid();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The root enters the tree and the limit set; IsTreeFinished never probes it.
        mRootPID = id;
        mPIDSet.insert(id);
        mLimitMonitorPID.insert(id);
    }
    if (m_events) m_events->Track(id);
    LogLine("this->mPIDSet.insert(dwId) = " + std::to_string(id));
    return true;
}

// A child joins only when its parent is already in the tree; events without a known parent or pid
// are ignored. Example: with root, 12, 40 and 41 in the limit set (4), a fifth child joins mPIDSet
// but not the limit set.
void ProcessEngine::OnProcessCreated(const ProcessEvent& event) {
    if (mStopping) return;
    LogLine("====Enter ProcCreateIndicate====");
    bool ended = false;
    if (event.parentKnown) {
        LogLine("System Create PPID = " + std::to_string(event.parentPid));
        std::lock_guard<std::mutex> lock(m_lock);
        if (mPIDSet.count(event.parentPid) && event.pidKnown) {
            uint32_t id = event.pid;
            LogLine("System Create PID = " + std::to_string(id));
            // Its stop event came first: created and ended at once.
            if (mTmpDeletePIDSet.erase(id)) {
                ended = mDeletePIDSet.insert(id).second;
                LogLine("Delete PID = " + std::to_string(id));
            }
            if (!mPIDSet.count(id)) {
                mPIDSet.insert(id);
                if (mLimitMonitorPID.size() < kLimitMembers && !mLimitMonitorPID.count(id))
                    mLimitMonitorPID.insert(id);
                LogLine("Create PID = " + std::to_string(id));
            }
        }
    }
    // Notified after the lock is released.
    if (ended) m_ended.Notify();
    LogLine("====Leave ProcCreateIndicate====");
}

// A stop for an id not yet in the tree is parked in mTmpDeletePIDSet, because the stop can be seen
// before its start; ended is true only the first time a member's stop is recorded.
void ProcessEngine::OnProcessDeleted(const ProcessEvent& event) {
    if (mStopping) return;
    LogLine("====Enter ProcDeleteIndicate====");
    if (event.pidKnown) {
        uint32_t id = event.pid;
        LogLine("System Delete PID = " + std::to_string(id));
        bool member, ended = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            member = mPIDSet.count(id) != 0;
            if (member)
                ended = mDeletePIDSet.insert(id).second;
            else
                mTmpDeletePIDSet.insert(id);
        }
        LogLine((member ? "Delete PID = " : "Tmp Delete PID = ") + std::to_string(id));
        // A second source reporting the same end changes nothing worth a look.
        if (ended) m_ended.Notify();
    }
    LogLine("====Leave ProcDeleteIndicate====");
}

// Finished when every tree member has a recorded end. Otherwise it is finished when no limit
// member other than the root can be opened. Example: limit {root, 12, 40}, 12 gone and 40 openable
// gives not finished.
bool ProcessEngine::IsTreeFinished() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (mDeletePIDSet.size() == mPIDSet.size()) return true;
    // With only the root in the limit set, nothing is probed and the end waits for events.
    if (mLimitMonitorPID.size() < 2) {
        LogLine("this->mLimitMonitorPID.size() < 2");
        return false;
    }
    bool running = false;
    for (uint32_t id : mLimitMonitorPID) {
        if (id == mRootPID) continue;
        if (CurrentMachine().Processes().OpenProcess(id)) {
            running = true;
            break;
        }
    }
    size_t index = 0;
    for (uint32_t id : mLimitMonitorPID)
        LogLine("this->mLimitMonitorPID[" + std::to_string(index++) + "] = " + std::to_string(id));
    return !running;
}

void ProcessEngine::ClearSets() {
    std::lock_guard<std::mutex> lock(m_lock);
    mPIDSet.clear();
    mTmpDeletePIDSet.clear();
    mDeletePIDSet.clear();
    mLimitMonitorPID.clear();
}

void ProcessEngine::FlushEvents() {
    if (m_events) m_events->Flush();
}

// The Wakeup count is compared with the count at the last return, so an end notified between calls
// returns true at once; several ends notified together give a single true.
bool ProcessEngine::WaitForEnd(uint32_t maxMs) {
    IClock& clock = CurrentMachine().Clock();
    const uint64_t deadline = clock.NowMs() + maxMs;
    for (;;) {
        const uint64_t seen = m_ended.Count();
        if (seen != m_endsSeen) {
            m_endsSeen = seen;
            return true;
        }
        const uint64_t now = clock.NowMs();
        if (now >= deadline) return false;
        const auto left = static_cast<uint32_t>(deadline - now);
        auto* pacing = dynamic_cast<IEventPacing*>(m_events.get());
        // A source that cannot wake us is asked again after a short slice of the pause.
        if (!pacing || !pacing->SleepUntilEvent(left, m_ended, seen))
            clock.SleepMs(std::min(left, kUnpacedSliceMs));
    }
}

// Copies of the four sets taken under the lock, in the order tree, tmpDeleted, deleted, limit.
ProcessEngine::Sets ProcessEngine::Snapshot() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return {mPIDSet, mTmpDeletePIDSet, mDeletePIDSet, mLimitMonitorPID};
}

} // namespace kor
