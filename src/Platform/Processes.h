#pragma once
// Running processes and cross-process synchronisation objects.
#include <cstdint>
#include <functional>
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

// A started or opened process. Destroying it closes the handle; the process runs on.
class IProcessHandle {
public:
    virtual ~IProcessHandle() = default;
    // True when the process has ended, waiting up to timeoutMs for it (0: only look).
    virtual bool WaitEnded(uint32_t timeoutMs) = 0;
    virtual uint32_t Pid() const = 0;
    // The handle's value, for the log.
    virtual uintptr_t Value() const = 0;
    // The code the process ended with; false while it runs or when the code cannot be read.
    virtual bool ExitCode(uint32_t& code) { return false; }
};
using ProcessHandle = std::unique_ptr<IProcessHandle>;

// A start the way the shell's extended execute does it: no verb (the file's default action, so a
// document opens in its viewer), the new process's handle asked for.
struct ShellStartRequest {
    std::string file;
    std::string parameters;
    std::string folder;  // working folder; empty: the caller's
    int32_t showCmd = 1; // 1 normal, 0 hidden
};

enum class ProcessEventKind { Start, Stop };

struct ProcessEvent {
    ProcessEventKind kind = ProcessEventKind::Start;
    uint32_t pid = 0;
    uint32_t parentPid = 0;
    bool pidKnown = true; // false when the source could not read the id
    bool parentKnown = true;
    std::string exeName;
};
using ProcessEventHandler = std::function<void(const ProcessEvent&)>;

// Process start and stop notifications of the whole machine, delivered on a thread of the
// source's own.
class IProcessEvents {
public:
    virtual ~IProcessEvents() = default;
    // Name for the log ("WMI", "snapshot", ...).
    virtual const char* Name() const = 0;
    virtual bool Connect() = 0;
    // Starts delivering one kind of event; false when the subscription could not be made.
    virtual bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) = 0;
    // A process the caller started: a source that can miss short-lived processes reports its end
    // even when it never saw it running.
    virtual void Track(uint32_t pid) {}
    // Delivers, before it returns, what the source can see now (a polling source looks at once).
    virtual void Flush() {}
    // Ends every subscription; no handler runs once it has returned.
    virtual void CancelAll() = 0;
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
    // Starts a program or opens a document; null when the start failed (logged).
    virtual ProcessHandle ShellStart(const ShellStartRequest& request) { return nullptr; }
    // Opens a running process with all access rights; null when it has ended, is unknown or
    // refuses the access.
    virtual ProcessHandle OpenProcess(uint32_t pid) { return nullptr; }
    // Running processes whose image is the file at path (a full path, any letter case): how a new
    // start finds an installer an earlier one left running. Empty where images cannot be told.
    virtual std::vector<uint32_t> FindByImagePath(const std::string& path) { return {}; }
    // The C library's command call: the command interpreter runs the text with "/c". Its exit
    // code, -1 when it could not run.
    virtual int RunCommand(const std::string& command) { return -1; }
    // Lets this process open other users' processes; false when the token refuses.
    virtual bool EnableDebugPrivilege() { return false; }
    // The machine's own process event source; null where it has none.
    virtual std::unique_ptr<IProcessEvents> SystemProcessEvents() { return nullptr; }
    // A source that follows only the processes given to Track and what they start from then on;
    // null where the machine has none.
    virtual std::unique_ptr<IProcessEvents> TrackingProcessEvents() { return nullptr; }
    // Creates the semaphore with the given counts, or opens it when it exists; null on failure.
    virtual std::unique_ptr<INamedSemaphore>
    CreateNamedSemaphore(const std::string& name, int32_t initialCount, int32_t maximumCount) = 0;
};

} // namespace kor
