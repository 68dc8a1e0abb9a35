#pragma once
// Process events of our own making: the process list is looked at every interval and compared with
// the last look; new ids are reported as starts (with their parent ids), missing ones as stops.
// A process that starts and ends between two looks is never seen.
#include <cstdint>
#include <memory>

#include "Platform/Processes.h"

namespace kor {

struct SnapshotEventStats {
    uint64_t looks = 0;      // process lists taken
    uint64_t busyMicros = 0; // time spent taking and comparing them, on any thread
};

class SnapshotProcessEvents : public IProcessEvents {
public:
    // processes must outlive the source.
    SnapshotProcessEvents(IProcesses& processes, uint32_t intervalMs);
    ~SnapshotProcessEvents() override;
    SnapshotProcessEvents(const SnapshotProcessEvents&) = delete;
    SnapshotProcessEvents& operator=(const SnapshotProcessEvents&) = delete;

    const char* Name() const override { return "snapshot"; }
    bool Connect() override;
    bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) override;
    void Track(uint32_t pid) override;
    void Flush() override;
    void CancelAll() override;
    SnapshotEventStats Stats() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kor
