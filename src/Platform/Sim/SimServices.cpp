/*
 * Simulates services whose state changes are driven by counts of queries. Every handle from Open
 * holds a shared pointer to the Shared block and the service's name. It looks the entry up again
 * on each call, under the shared lock. Stop and Start log the control and then move the entry into
 * a pending state with BeginPending. Each Query then uses up one pending step or settles on the
 * target state. Tests read the control log and raw states through Controls and StateOf.
 */
#include "Platform/Sim/SimServices.h"

#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

bool IsPending(uint32_t state) {
    return state == kServiceStartPending || state == kServiceStopPending ||
           state == kServiceContinuePending || state == kServicePausePending;
}

ServiceStatus StatusOf(const SimServices::Entry& e) {
    // The checkpoint is reported only while a state is pending; settled states report 0.
    return ServiceStatus{e.state, e.spec.waitHintMs, IsPending(e.state) ? e.checkpoint : 0};
}

// Enters the pending state of a control; with no pending queries the end state is reached at once.
void BeginPending(SimServices::Entry& e, uint32_t pending, uint32_t target, bool stuck) {
    e.checkpoint = 0;
    e.target = target;
    e.stuck = stuck;
    e.remaining = e.spec.pendingQueries;
    // For example, a stop with pendingQueries 2 reports stop pending with checkpoint 1, then 2,
    // and the third query reports stopped. With 0 pending queries and no hang, the target is
    // reached here at once.
    e.state = (stuck || e.remaining > 0) ? pending : target;
}

class SimService final : public IService {
public:
    SimService(std::shared_ptr<SimServices::Shared> shared, std::string name)
        : m_shared(std::move(shared)), m_name(std::move(name)) {}

    bool Query(ServiceStatus& out) override {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        SimServices::Entry* e = m_shared->Find(m_name);
        if (!e) return false;
        if (IsPending(e->state)) {
            // The count is used up before the status is reported. A stuck entry stays pending with
            // its checkpoint frozen once the count reaches 0.
            if (e->remaining > 0) {
                --e->remaining;
                ++e->checkpoint;
            } else if (!e->stuck) {
                e->state = e->target;
            }
        }
        out = StatusOf(*e);
        return true;
    }

    bool Stop(ServiceStatus& out) override {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        // The control is logged before any check, so refused controls and controls for unknown
        // services also appear in Controls.
        m_shared->controls.push_back("stop " + m_name);
        SimServices::Entry* e = m_shared->Find(m_name);
        if (!e || e->spec.stop == SimServiceOutcome::Fail) return false;
        // As the manager does: nothing to stop, a step already under way, or dependants running.
        if (e->state == kServiceStopped || IsPending(e->state)) return false;
        for (const std::string& d : e->spec.dependants) {
            const SimServices::Entry* dep = m_shared->Find(d);
            // A dependant name with no entry does not block the stop.
            if (dep && dep->state != kServiceStopped) return false;
        }
        BeginPending(*e, kServiceStopPending, kServiceStopped, e->spec.stop == SimServiceOutcome::Hang);
        out = StatusOf(*e);
        return true;
    }

    bool Start() override {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        m_shared->controls.push_back("start " + m_name);
        SimServices::Entry* e = m_shared->Find(m_name);
        // A start is accepted only from the stopped state, so a running or pending service refuses
        // it.
        if (!e || e->spec.start == SimServiceOutcome::Fail || e->state != kServiceStopped) return false;
        const uint32_t target = e->spec.start == SimServiceOutcome::Dies ? kServiceStopped : kServiceRunning;
        BeginPending(*e, kServiceStartPending, target, e->spec.start == SimServiceOutcome::Hang);
        // With Dies and 0 pending queries, BeginPending already set the state to stopped. Forcing
        // start pending keeps it there until the next Query settles it to stopped.
        if (e->state == kServiceStopped) e->state = kServiceStartPending; // a start that dies shows it once
        return true;
    }

    bool ActiveDependants(std::vector<std::string>& names) override {
        std::lock_guard<std::mutex> hold(m_shared->lock);
        names.clear();
        const SimServices::Entry* e = m_shared->Find(m_name);
        if (!e) return false;
        Collect(*e, names, 0);
        return true;
    }

private:
    // Dependants of a dependant come before it, so stopping in list order never meets a refusal.
    void Collect(const SimServices::Entry& e, std::vector<std::string>& names, int depth) {
        // The depth limit ends the recursion when the profile's dependants form a cycle.
        if (depth > 16) return; // a dependency cycle in a profile
        for (const std::string& d : e.spec.dependants) {
            const SimServices::Entry* dep = m_shared->Find(d);
            // A stopped dependant is skipped along with its own dependants.
            if (!dep || dep->state == kServiceStopped) continue;
            Collect(*dep, names, depth + 1);
            bool listed = false;
            // A dependant reached through two paths is listed once; the names are compared without
            // regard to case. For example, if A has dependant B and B has dependant C, both
            // running, A gets C and then B.
            for (const std::string& n : names)
                listed = listed || EqualsNoCase(n, dep->spec.name);
            if (!listed) names.push_back(dep->spec.name);
        }
    }

    std::shared_ptr<SimServices::Shared> m_shared;
    std::string m_name;
};

} // namespace

SimServices::Entry* SimServices::Shared::Find(const std::string& name) {
    // A linear, case-insensitive search that returns the first entry with a matching name.
    for (Entry& e : entries)
        if (EqualsNoCase(e.spec.name, name)) return &e;
    return nullptr;
}

SimServices::SimServices(std::vector<SimServiceSpec> services) : m_shared(std::make_shared<Shared>()) {
    for (SimServiceSpec& spec : services) {
        Entry e;
        // The state is read before the spec is moved into the entry.
        e.state = spec.state;
        e.spec = std::move(spec);
        e.remaining = e.spec.pendingQueries;
        if (e.state == kServiceStopPending) e.target = kServiceStopped;
        // Only pending start states are given a target here; every other state keeps stopped as
        // its target. Only stop pending and start pending can start out stuck, when the matching
        // outcome is Hang.
        if (e.state == kServiceStartPending || e.state == kServiceContinuePending) e.target = kServiceRunning;
        if (e.state == kServicePausePending) e.target = kServicePaused;
        e.stuck = (e.state == kServiceStopPending && e.spec.stop == SimServiceOutcome::Hang) ||
                  (e.state == kServiceStartPending && e.spec.start == SimServiceOutcome::Hang);
        m_shared->entries.push_back(std::move(e));
    }
}

std::unique_ptr<IService> SimServices::Open(const std::string& name, ServiceAccess) {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    Entry* e = m_shared->Find(name);
    if (!e) return nullptr;
    // The handle uses the name as the profile spells it and keeps the shared block alive through
    // its shared pointer. The access asked for is ignored.
    return std::make_unique<SimService>(m_shared, e->spec.name);
}

std::vector<std::string> SimServices::Controls() const {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    return m_shared->controls;
}

uint32_t SimServices::StateOf(const std::string& name) const {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    Entry* e = m_shared->Find(name);
    // Reads the stored state without using up a pending step, unlike Query.
    return e ? e->state : 0;
}

SimServices* SimServicesOf(Machine& machine) {
    // The cast gives null when the machine's services are of another type.
    return dynamic_cast<SimServices*>(machine.services.get());
}

} // namespace kor
