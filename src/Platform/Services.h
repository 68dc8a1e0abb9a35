#pragma once
// Windows services through the service control manager: open one by name, read its state, list
// the services that depend on it, send the stop control, start it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kor {

// The service status states as Windows numbers them.
enum ServiceState : uint32_t {
    kServiceStopped = 1,
    kServiceStartPending = 2,
    kServiceStopPending = 3,
    kServiceRunning = 4,
    kServiceContinuePending = 5,
    kServicePausePending = 6,
    kServicePaused = 7,
};

struct ServiceStatus {
    uint32_t state = 0;
    uint32_t waitHintMs = 0; // how long the service expects its pending step to take
    uint32_t checkpoint = 0; // rises while a pending step makes progress
};

enum class ServiceAccess {
    All,          // query, stop, start and list dependants
    StopAndQuery, // what stopping a dependant needs
};

// One open service; closed when destroyed.
class IService {
public:
    virtual ~IService() = default;
    virtual bool Query(ServiceStatus& out) = 0;
    // Sends the stop control; out receives the status the service answered with.
    virtual bool Stop(ServiceStatus& out) = 0;
    // Starts the service without arguments.
    virtual bool Start() = 0;
    // Names of the services that depend on this one and are not stopped, in the order the
    // manager gives them (dependants of dependants before their own).
    virtual bool ActiveDependants(std::vector<std::string>& names) = 0;
};

class IServices {
public:
    virtual ~IServices() = default;
    // Null when the manager or the service cannot be opened with the rights asked for.
    virtual std::unique_ptr<IService> Open(const std::string& name, ServiceAccess access) = 0;
};

} // namespace kor
