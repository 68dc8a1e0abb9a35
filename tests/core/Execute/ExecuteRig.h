#pragma once
// A simulated machine whose clock only moves when something sleeps on it, so waits of seconds take
// no real time and end in the same order every run.
#include <atomic>
#include <memory>

#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimProcessTree.h"
#include "TestSupport.h"

namespace exectest {

class StepClock : public kor::IClock {
public:
    uint64_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }

private:
    std::atomic<uint64_t> m_now{1'000'000};
};

// One process of a scripted tree: its events come when it starts and ends, and it can be opened.
inline kor::SimProcessSpec Proc(const char* exeName, int parent, uint64_t startMs, uint64_t endMs) {
    kor::SimProcessSpec spec;
    spec.exeName = exeName;
    spec.parent = parent;
    spec.startMs = startMs;
    spec.endMs = endMs;
    return spec;
}

struct Rig {
    Rig() {
        machine.Get().clock = std::make_unique<StepClock>();
        processes = kor::SimProcessesOf(machine.Get());
        // A real process list is never empty; a watcher takes an empty one for a failed look.
        processes->SetProcesses({{4, 0, "System"}});
    }
    kor::SimProcessTree& Tree() { return processes->Tree(); }
    uint64_t Now() { return machine.Get().Clock().NowMs(); }

    kortest::ScopedSimMachine machine;
    kor::SimProcesses* processes = nullptr;
};

} // namespace exectest
