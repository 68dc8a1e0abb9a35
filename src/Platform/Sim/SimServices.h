#pragma once
// Simulated services: each one is scripted by query count, not by time, so that a test sees the
// same sequence of states whether the clock sleeps or only advances.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Services.h"

namespace kor {

enum class SimServiceOutcome {
    Ok,   // the control is accepted and the service reaches its end state
    Fail, // the control is refused
    Hang, // the service stays in the pending state; its checkpoint stands still after the pending queries
    Dies, // (start only) the service goes through start pending and ends stopped
};

struct SimServiceSpec {
    std::string name;
    // At the start; a pending state ends like one after a control (and hangs with its outcome).
    uint32_t state = kServiceStopped;
    uint32_t waitHintMs = 1000;
    // After a stop or start (or from the start, for a pending state) this many queries report the
    // pending state, the checkpoint rising by one each time; the next one reports the end state.
    uint32_t pendingQueries = 0;
    std::vector<std::string> dependants; // services that depend on this one
    SimServiceOutcome stop = SimServiceOutcome::Ok;
    SimServiceOutcome start = SimServiceOutcome::Ok;
};

class SimServices : public IServices {
public:
    explicit SimServices(std::vector<SimServiceSpec> services = {});
    std::unique_ptr<IService> Open(const std::string& name, ServiceAccess access) override;

    // "stop <name>" and "start <name>" for every control sent, accepted or not, in order.
    std::vector<std::string> Controls() const;
    // The state as the next query would begin from; 0 for an unknown service.
    uint32_t StateOf(const std::string& name) const;

    struct Entry {
        SimServiceSpec spec;
        uint32_t state = kServiceStopped;
        uint32_t target = kServiceStopped; // where a pending state ends
        uint32_t remaining = 0;            // queries left in the pending state
        uint32_t checkpoint = 0;
        bool stuck = false;
    };
    struct Shared {
        mutable std::mutex lock;
        std::vector<Entry> entries;
        std::vector<std::string> controls;
        Entry* Find(const std::string& name);
    };

private:
    std::shared_ptr<Shared> m_shared;
};

class Machine;
// The machine's simulated services; null when it has others.
SimServices* SimServicesOf(Machine& machine);

} // namespace kor
