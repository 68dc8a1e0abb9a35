#pragma once
// Simulated shell, processes, messages, clock and console, with controls for tests and profiles.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "Platform/Messages.h"
#include "Platform/Processes.h"
#include "Platform/Shell.h"
#include "Platform/Sim/SimFaults.h"
#include "Platform/Sim/SimProcessTree.h"

namespace kor {

class SimShell : public IShell {
public:
    std::string GetSpecialFolder(SpecialFolder folder) override;
    uint16_t UserDefaultLanguageId() override { return languageId; }
    bool GetFileVersion(const std::string& path, FileVersion& out) override;
    std::string ExecutablePath() override { return executablePath; }
    std::string CommandLine() override { return commandLine; }
    std::string GetEnvironment(const std::string& name) override;
    int DriveType(const std::string& root) override;

    void SetFileVersion(const std::string& path, FileVersion version);
    void SetDriveType(char letter, int type);
    void SetEnvironment(const std::string& name, const std::string& value);
    void SetSpecialFolder(SpecialFolder folder, const std::string& path);

    uint16_t languageId = 0x0409;
    std::string executablePath;
    std::string commandLine;

private:
    std::mutex m_lock;
    std::map<std::string, FileVersion> m_versions; // by upper-case full path
    std::map<char, int> m_driveTypes;
    std::map<std::string, std::string> m_environment; // by upper-case name
    std::map<SpecialFolder, std::string> m_folders;
};

// Named objects shared by every simulated "process" that holds the same table, so tests can play
// a second instance of the program.
struct SimNamedObjects {
    struct Semaphore {
        int32_t count = 0;
        int32_t maximum = 1;
        int handles = 0;
    };
    std::mutex lock;
    std::condition_variable released;
    std::map<std::string, int> mutexes;          // by upper-case name -> open handles
    std::map<std::string, Semaphore> semaphores; // by upper-case name, while a handle is open
    // Tests keep time-outs short: a wait blocks for at most this long in real time, while the
    // time-out the caller asked for is recorded in waitsAsked.
    uint32_t waitCapMs = UINT32_MAX;
    std::vector<uint32_t> waitsAsked;
};

class SimProcesses : public IProcesses {
public:
    explicit SimProcesses(std::shared_ptr<SimNamedObjects> objects);
    std::vector<ProcessInfo> Snapshot() override;
    uint32_t CurrentProcessId() override { return pid; }
    bool MutexExists(const std::string& name) override;
    std::unique_ptr<INamedObject> CreateMutex(const std::string& name) override;
    std::unique_ptr<INamedSemaphore> CreateNamedSemaphore(const std::string& name, int32_t initialCount,
                                                          int32_t maximumCount) override;
    // Runs the host program the path names (hidden makes no difference on the host); the
    // arguments are split as the Windows command line would be.
    bool RunAndWait(const std::string& path, const std::string& arguments, const std::string& folder,
                    bool hidden, uint32_t& exitCode) override;

    // Programs started and opened, commands and process events answer from the tree (SimProcessTree.h).
    ProcessHandle ShellStart(const ShellStartRequest& request) override;
    ProcessHandle OpenProcess(uint32_t pid) override { return m_tree->Open(pid); }
    int RunCommand(const std::string& command) override { return m_tree->RunCommand(command); }
    std::vector<uint32_t> FindByImagePath(const std::string& path) override {
        return m_tree->FindByImagePath(path);
    }
    bool EnableDebugPrivilege() override { return true; }
    std::unique_ptr<IProcessEvents> SystemProcessEvents() override { return m_tree->MakeEventSource(); }
    SimProcessTree& Tree() { return *m_tree; }
    // Replaces the tree (made on the host's steady clock) by one on another clock.
    void SetTree(std::unique_ptr<SimProcessTree> tree) { m_tree = std::move(tree); }

    // Fixed entries of the process list; the tree's live processes are listed after them.
    void SetProcesses(std::vector<ProcessInfo> list);
    std::shared_ptr<SimNamedObjects> Objects() const { return m_objects; }
    SimFaults& Faults() { return m_faults; }
    // Maps the Windows paths of RunAndWait to host paths; unset, they are taken as they are.
    void SetPathResolver(std::function<std::string(const std::string&)> resolver);

    uint32_t pid = 1000;

private:
    std::mutex m_lock;
    std::vector<ProcessInfo> m_list;
    std::shared_ptr<SimNamedObjects> m_objects;
    std::function<std::string(const std::string&)> m_resolver;
    SimFaults m_faults;
    std::unique_ptr<SimProcessTree> m_tree;
};

struct PostedMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

class SimMessages : public IMessages {
public:
    uint32_t RegisterMessage(const std::string& name) override;
    bool Broadcast(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    std::unique_ptr<INotifyWindow>
    CreateNotifyWindow(std::function<void(uint32_t, uintptr_t, intptr_t)> handler) override;

    std::vector<PostedMessage> Broadcasts();

private:
    struct Window;
    std::mutex m_lock;
    std::map<std::string, uint32_t> m_registered;
    std::vector<PostedMessage> m_broadcasts;
    std::shared_ptr<std::vector<Window*>> m_windows = std::make_shared<std::vector<Window*>>();
};

// Real time plus every sleep: a sleep advances the clock and yields the thread but never blocks,
// so scripted delays and waits cost no real time while the clock still moves with the work done.
class SimClock : public IClock {
public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
    // With a manual clock, only sleeping advances the time.
    bool manual = false;

private:
    std::atomic<uint64_t> m_manualNow{0};
    std::atomic<uint64_t> m_slept{0};
};

class SimConsole : public IConsole {
public:
    explicit SimConsole(bool echo) : m_echo(echo) {}
    bool Open() override { return true; }
    void Write(std::string_view text, int attribute) override;
    void Close() override {}

private:
    bool m_echo;
};

} // namespace kor
