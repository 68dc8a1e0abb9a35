#pragma once
// Follows the process tree an installer spawns: the started process and every process whose
// parent is in the tree when it starts, from the machine's process start and stop events. Events
// arrive on other threads; the four sets are guarded by one lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "Install/ExeParameter.h"
#include "Platform/EventPacing.h"
#include "Platform/Processes.h"

namespace kor {

class ProcessEngine {
public:
    ProcessEngine();
    ~ProcessEngine();
    ProcessEngine(const ProcessEngine&) = delete;
    ProcessEngine& operator=(const ProcessEngine&) = delete;

    // Connects the machine's event source and subscribes both handlers. When the connection or a
    // subscription fails, a source of our own watches instead (logged): the job the started program
    // is put in, where the machine has one, together with the process list. False when none runs.
    bool ConnectEvents();
    // Starts the program and makes it the root of the tree; its handle stays in Process().
    bool StartMonitored(const ExeParameter& exe);
    bool IsTreeFinished();
    void OnProcessCreated(const ProcessEvent& event);
    void OnProcessDeleted(const ProcessEvent& event);
    void ClearSets();
    // Lets the event source deliver what it can see now.
    void FlushEvents();
    // Sleeps until a member of the tree has ended since the last call (as an event reported it), or
    // maxMs have passed on the machine clock; true on an end.
    bool WaitForEnd(uint32_t maxMs);
    IProcessHandle* Process() const { return m_process.get(); }
    void CloseProcess() { m_process.reset(); }
    // Name of the source in use, empty when none.
    std::string SourceName() const;

    struct Sets {
        std::set<uint32_t> tree, tmpDeleted, deleted, limit;
    };
    Sets Snapshot() const;

    int32_t mProcNum = 3;

private:
    std::unique_ptr<IProcessEvents> m_events; // the connection and its subscriptions
    std::set<uint32_t> mPIDSet;
    std::set<uint32_t> mTmpDeletePIDSet;
    std::set<uint32_t> mDeletePIDSet;
    std::set<uint32_t> mLimitMonitorPID;
    uint32_t mRootPID = 0;
    std::atomic<bool> mStopping{false};
    mutable std::mutex m_lock;
    ProcessHandle m_process;
    Wakeup m_ended;          // notified by the handlers when a member ends
    uint64_t m_endsSeen = 0; // of m_ended, by WaitForEnd
};

// How often the fallback source looks at the process list.
constexpr uint32_t kSnapshotIntervalMs = 50;

} // namespace kor
