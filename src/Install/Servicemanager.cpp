/*
 * Drives services through the machine's service facility. Each call opens the service by name,
 * queries its status and polls it with the machine clock until it reaches the wanted state or a
 * limit passes. Stopping first waits out a stop already pending, then stops the active dependants
 * before the service itself, all within one 30-second budget counted from the call. Starting waits
 * out a pending stop, sends the start, then waits while the start keeps making progress. No handle
 * or status outlives a call.
 */
#include "Install/Servicemanager.h"

#include <algorithm>
#include <vector>

#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// Budget for a whole stop, shared by the pending wait, the dependants and the stop itself.
constexpr uint64_t kStopLimitMs = 30000;
constexpr uint32_t kStopPollMs = 1000;

// Null when the machine has no service facility; callers check the result either way.
std::unique_ptr<IService> OpenService(const std::string& name, ServiceAccess access) {
    IServices* services = CurrentMachine().Services();
    return services ? services->Open(name, access) : nullptr;
}

// A tenth of the wait hint, kept between one and ten seconds.
uint32_t PendingPause(const ServiceStatus& status) {
    // Example: a 25 s hint gives 2.5 s, a zero hint gives the 1 s floor and a 200 s hint gives the
    // 10 s cap.
    return std::clamp<uint32_t>(status.waitHintMs / 10, 1000, 10000);
}

// Waits while the service stays in the pending state, as long as its checkpoint keeps rising
// within the wait hint. False when a query fails.
bool WaitWhilePending(IService& service, ServiceStatus& status, uint32_t pending) {
    IClock& clock = CurrentMachine().Clock();
    uint64_t since = clock.NowMs();
    // Progress is measured against the checkpoint seen last, and each rise restarts the wait-hint
    // window.
    uint32_t checkpoint = status.checkpoint;
    while (status.state == pending) {
        clock.SleepMs(PendingPause(status));
        if (!service.Query(status)) return false;
        if (status.state != pending) break;
        if (status.checkpoint > checkpoint) {
            since = clock.NowMs();
            checkpoint = status.checkpoint;
        } else if (clock.NowMs() - since > status.waitHintMs) {
            break;
        }
    }
    return true;
}

} // namespace

bool StopServiceAndWait(const std::string& name) {
    IClock& clock = CurrentMachine().Clock();
    const uint64_t start = clock.NowMs();
    auto service = OpenService(name, ServiceAccess::All);
    ServiceStatus status;
    if (!service || !service->Query(status)) return false;
    if (status.state == kServiceStopped) return true;
    // A stop already under way is waited out rather than sent again; the loop ends when the
    // service leaves the stop-pending state.
    while (status.state == kServiceStopPending) {
        clock.SleepMs(PendingPause(status));
        if (!service->Query(status)) return false;
        if (status.state == kServiceStopped) return true;
        if (clock.NowMs() - start > kStopLimitMs) return false;
    }
    // Dependants are stopped before the service, and the stop below is sent whatever this returns.
    StopDependentServices(name);
    if (!service->Stop(status)) return false;
    // Polled each second against the same budget that began at the call.
    while (status.state != kServiceStopped) {
        clock.SleepMs(kStopPollMs);
        if (!service->Query(status)) return false;
        if (status.state == kServiceStopped) break;
        if (clock.NowMs() - start > kStopLimitMs) return false;
    }
    LogLine("Stop " + name + " service successfully");
    return true;
}

bool StopDependentServices(const std::string& name) {
    IClock& clock = CurrentMachine().Clock();
    const uint64_t start = clock.NowMs();
    auto service = OpenService(name, ServiceAccess::All);
    std::vector<std::string> dependants;
    // False also when the active dependants cannot be listed; an empty list returns true.
    if (!service || !service->ActiveDependants(dependants)) return false;
    for (const std::string& dependant : dependants) {
        auto d = OpenService(dependant, ServiceAccess::StopAndQuery);
        ServiceStatus status;
        // Stop and query rights are all a dependant needs here, and the first dependant that fails
        // ends the whole call.
        if (!d || !d->Stop(status)) return false;
        while (status.state != kServiceStopped) {
            // A service that gives no hint would be polled without a pause.
            clock.SleepMs(std::max<uint32_t>(status.waitHintMs, 1));
            if (!d->Query(status)) return false;
            if (status.state == kServiceStopped) break;
            if (clock.NowMs() - start > kStopLimitMs) return false;
        }
    }
    return true;
}

bool StartServiceAndWait(const std::string& name) {
    auto service = OpenService(name, ServiceAccess::All);
    ServiceStatus status;
    if (!service || !service->Query(status)) return false;
    // A service that is running, starting or paused is not started; of these, only running counts
    // as success.
    if (status.state != kServiceStopped && status.state != kServiceStopPending)
        return status.state == kServiceRunning;
    if (!WaitWhilePending(*service, status, kServiceStopPending)) return false;
    if (!service->Start() || !service->Query(status)) return false;
    // The query after Start lets this wait see the start-pending state rather than the stopped
    // one.
    if (!WaitWhilePending(*service, status, kServiceStartPending)) return false;
    if (status.state == kServiceRunning) {
        LogLine("Start " + name + " service successfully");
        return true;
    }
    LogLine("Failure to start " + name + " service");
    return false;
}

bool IsServiceStopped(const std::string& name) {
    return QueryServiceState(name) == kServiceStopped;
}

std::optional<uint32_t> QueryServiceState(const std::string& name) {
    auto service = OpenService(name, ServiceAccess::All);
    ServiceStatus status;
    if (!service || !service->Query(status)) return std::nullopt;
    return status.state;
}

} // namespace kor
