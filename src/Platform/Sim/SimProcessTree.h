#pragma once
// Scripted programs of the simulated machine. A test declares, per program, the processes its start
// makes: who is whose parent, when each starts and ends (milliseconds of the machine clock after the
// start), and when the system reports it. The machine then answers starts, opens, waits, the
// process list and process events from that script.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/Processes.h"

namespace kor {

constexpr uint64_t kSimNever = UINT64_MAX;
constexpr int kSimStartedProgram = -1; // parent: the program that made the start (the root's parent)
constexpr int kSimForeign = -2;        // parent: an unrelated process of the system

struct SimProcessSpec {
    std::string exeName;
    int parent = kSimStartedProgram; // index of an earlier entry, or one of the two values above
    uint64_t startMs = 0;
    uint64_t endMs = kSimNever;
    // When the system reports the start or stop; unset: when it happens.
    std::optional<uint64_t> startEventMs;
    std::optional<uint64_t> stopEventMs;
    bool canOpen = true; // false: opening it is refused, as for another user's process
    uint32_t exitCode = 0;
    // The image's full path; the started program's is the file started.
    std::string imagePath;
};

class SimProcessTree {
public:
    using NowFn = std::function<uint64_t()>;
    using SleepFn = std::function<void(uint32_t)>;
    // Time is the machine clock's, read and slept through these.
    SimProcessTree(NowFn now, SleepFn sleep) : m_now(std::move(now)), m_sleep(std::move(sleep)) {}

    // The processes a start of this program makes; entry 0 is the started process. Matched by the
    // full path or, failing that, the file name, without regard to case. A program without a script
    // makes one process that ends at once.
    void SetProgram(const std::string& pathOrName, std::vector<SimProcessSpec> script);
    // Makes the processes of a script now, as if something else had started them; the root's id.
    uint32_t Launch(std::vector<SimProcessSpec> script);
    // Commands given to the command interpreter answer through the handler (exit code); unset: 0.
    void SetCommandHandler(std::function<int(const std::string&)> handler);

    ProcessHandle ShellStart(const ShellStartRequest& request, uint32_t parentPid);
    ProcessHandle Open(uint32_t pid);
    int RunCommand(const std::string& command);
    std::unique_ptr<IProcessEvents> MakeEventSource();
    std::vector<ProcessInfo> Alive();

    bool IsAlive(uint32_t pid);
    // Live processes whose image path is path, without regard to case.
    std::vector<uint32_t> FindByImagePath(const std::string& path);
    // The exit code of an ended process; false while it runs or for an unknown id.
    bool ExitCodeOf(uint32_t pid, uint32_t& code);
    // Ids given to the processes of the last start, in script order.
    std::vector<uint32_t> LastStartPids();
    std::vector<ShellStartRequest> Starts();
    std::vector<std::string> Commands();
    uint64_t Now() { return m_now(); }
    void Sleep(uint32_t ms) { m_sleep(ms); }
    uint64_t MsUntilEnd(uint32_t pid);

    struct Event {
        uint64_t at = 0;
        uint64_t seq = 0;
        ProcessEvent event;
    };
    // Events that happened from `since` up to now, in the order the system reports them.
    std::vector<Event> EventsDue(uint64_t since);

private:
    struct Proc {
        ProcessInfo info;
        uint64_t start = 0, end = kSimNever;
        bool canOpen = true;
        uint32_t exitCode = 0;
        std::string imagePath;
    };
    uint32_t LaunchLocked(const std::vector<SimProcessSpec>& script, uint32_t parentPid, uint64_t now);

    NowFn m_now;
    SleepFn m_sleep;
    std::mutex m_lock;
    std::map<std::string, std::vector<SimProcessSpec>> m_programs; // by upper-case path or name
    std::map<uint32_t, Proc> m_procs;
    std::vector<Event> m_events;
    std::vector<uint32_t> m_lastPids;
    std::vector<ShellStartRequest> m_starts;
    std::vector<std::string> m_commands;
    std::function<int(const std::string&)> m_commandHandler;
    uint32_t m_nextPid = 2000;
    uint64_t m_nextSeq = 1;

public:
    // Event sources report failure when asked to connect, or to subscribe to one kind.
    std::atomic<bool> connectFails{false}, startSubscribeFails{false}, stopSubscribeFails{false};
};

} // namespace kor
