#pragma once
// Running processes and cross-process synchronisation objects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kor {

struct ProcessInfo {
    uint32_t pid = 0;
    uint32_t parentPid = 0;
    std::string exeName; // file name of the executable, e.g. "notepad.exe"
};

// A named mutex handle; closing it releases the name when no other handle holds it.
class INamedObject {
public:
    virtual ~INamedObject() = default;
};

// A named semaphore handle; closing it drops this process's reference to the name.
class INamedSemaphore {
public:
    virtual ~INamedSemaphore() = default;
    // True when a count was taken within timeoutMs; false on time-out or failure.
    virtual bool Wait(uint32_t timeoutMs) = 0;
    // Returns one count; false when the semaphore is already at its maximum.
    virtual bool Release() = 0;
};

class IProcesses {
public:
    virtual ~IProcesses() = default;
    virtual std::vector<ProcessInfo> Snapshot() = 0;
    virtual uint32_t CurrentProcessId() = 0;
    // True when a mutex of that name exists and can be opened with full access.
    virtual bool MutexExists(const std::string& name) = 0;
    // Creates (not owned) or opens the mutex; null on failure.
    virtual std::unique_ptr<INamedObject> CreateMutex(const std::string& name) = 0;
    // Starts a program (hidden window when asked) in the working folder and waits until it ends;
    // false when it could not be started. Machines that start no programs keep this default.
    virtual bool RunAndWait(const std::string& path, const std::string& arguments, const std::string& folder,
                            bool hidden, uint32_t& exitCode) {
        return false;
    }
    // Creates the semaphore with the given counts, or opens it when it exists; null on failure.
    virtual std::unique_ptr<INamedSemaphore>
    CreateNamedSemaphore(const std::string& name, int32_t initialCount, int32_t maximumCount) = 0;
};

} // namespace kor
