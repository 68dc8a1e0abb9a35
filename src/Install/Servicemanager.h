#pragma once
// Stopping and starting Windows services (the update service while an installer runs) with their
// dependants. Names are narrow text. Every failure ends an operation quietly; only the outcome
// lines below reach the diagnostic log.
#include <cstdint>
#include <optional>
#include <string>

namespace kor {

// Stops the service and waits up to 30 s from the call, stopping its active dependants first.
// Logs "Stop <name> service successfully" when the stop it sent took effect; true when the
// service is stopped at the end.
bool StopServiceAndWait(const std::string& name);
// Stops every active dependant of the service, each waited for; false on an open or control
// failure or when one is still not stopped 30 s after the call.
bool StopDependentServices(const std::string& name);
// Starts a stopped (or stopping) service and waits while it makes progress; logs
// "Start <name> service successfully" or "Failure to start <name> service". True when running.
bool StartServiceAndWait(const std::string& name);
// True when the service can be opened and queried and is stopped.
bool IsServiceStopped(const std::string& name);
// The service's state (ServiceState); none when it cannot be opened or queried.
std::optional<uint32_t> QueryServiceState(const std::string& name);

} // namespace kor
