/*
 * Plays out scripted process trees on the clock the tree was given. A start or Launch turns a
 * script into process records with pids, start and end times, and start and stop events stamped
 * with sequence numbers, all under a single lock. Queries such as Open, IsAlive, Alive,
 * FindByImagePath and ExitCodeOf compare those times against the clock, reading it before taking
 * the lock. Process handles ask the tree again on every call. Event sources poll EventsDue on a
 * thread of their own, or when flushed, and pass each event to the subscribed handler once.
 */
#include "Platform/Sim/SimProcessTree.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {
namespace {

constexpr uint32_t kSystemPid = 4;

std::string FileNameOfPath(const std::string& path) {
    // ':' is a separator too, so "C:app.exe" yields "app.exe".
    size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

uint64_t Add(uint64_t base, uint64_t offset) {
    // An infinite offset stays kSimNever instead of overflowing when added to the base.
    return offset == kSimNever ? kSimNever : base + offset;
}

class SimProcessHandle : public IProcessHandle {
public:
    SimProcessHandle(SimProcessTree& tree, uint32_t pid) : m_tree(tree), m_pid(pid) {}
    bool WaitEnded(uint32_t timeoutMs) override {
        if (!m_tree.IsAlive(m_pid)) return true;
        if (timeoutMs == 0) return false;
        // On the machine clock, and never past the end of the process.
        uint64_t left = m_tree.MsUntilEnd(m_pid);
        // The sleep never runs past the scripted end, so a wait of 10000 on a process ending in
        // 300 sleeps 300 and then reports it ended.
        m_tree.Sleep(static_cast<uint32_t>(std::min<uint64_t>(timeoutMs, left)));
        return !m_tree.IsAlive(m_pid);
    }
    uint32_t Pid() const override { return m_pid; }
    // A made-up handle value derived from the pid. Pid 2000 gives 0x100 + 8000, which is 8256.
    uintptr_t Value() const override { return 0x100 + m_pid * 4; }
    bool ExitCode(uint32_t& code) override { return m_tree.ExitCodeOf(m_pid, code); }

private:
    SimProcessTree& m_tree;
    uint32_t m_pid;
};

// Delivers the tree's events on a thread of its own, polling the script in real time; Flush
// delivers what is due at once, so a clock that does not really sleep gives the same order.
class SimProcessEvents : public IProcessEvents {
public:
    explicit SimProcessEvents(SimProcessTree& tree) : m_tree(tree) {}
    ~SimProcessEvents() override { CancelAll(); }
    const char* Name() const override { return "simulated"; }
    bool Connect() override { return !m_tree.connectFails; }
    bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) override {
        bool start = kind == ProcessEventKind::Start;
        if (start ? m_tree.startSubscribeFails.load() : m_tree.stopSubscribeFails.load()) return false;
        {
            std::lock_guard<std::mutex> lock(m_deliverLock);
            (start ? m_onStart : m_onStop) = std::move(handler);
            // Only the first subscription sets the starting time. Events stamped before it are
            // never delivered, and a second subscription does not move it back.
            if (!m_subscribed) m_since = m_tree.Now();
            m_subscribed = true;
        }
        std::lock_guard<std::mutex> lock(m_wakeLock);
        // A single polling thread is started per source, and none after CancelAll, because
        // m_stopping is never cleared.
        if (!m_thread.joinable() && !m_stopping) m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Flush() override { Deliver(); }
    void CancelAll() override {
        {
            std::lock_guard<std::mutex> lock(m_wakeLock);
            m_stopping = true;
        }
        m_wake.notify_all();
        // The thread is joined before the handlers are cleared, so no poll can call a handler
        // after CancelAll returns.
        if (m_thread.joinable()) m_thread.join();
        std::lock_guard<std::mutex> lock(m_deliverLock);
        m_onStart = nullptr;
        m_onStop = nullptr;
    }

private:
    void Deliver() {
        // Handlers run with m_deliverLock held, so Flush and the polling thread never deliver at
        // the same time.
        std::lock_guard<std::mutex> lock(m_deliverLock);
        if (!m_subscribed) return;
        for (auto& e : m_tree.EventsDue(m_since)) {
            // Each event is remembered by its sequence number. EventsDue returns everything from
            // m_since onward on every poll, so without this set each event would repeat.
            if (!m_delivered.insert(e.seq).second) continue;
            auto& handler = e.event.kind == ProcessEventKind::Start ? m_onStart : m_onStop;
            if (handler) handler(e.event);
        }
    }
    void Run() {
        std::unique_lock<std::mutex> lock(m_wakeLock);
        while (!m_stopping) {
            m_wake.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_stopping; });
            if (m_stopping) break;
            // m_wakeLock is released during delivery so that CancelAll can set m_stopping and
            // notify while a handler is running.
            lock.unlock();
            Deliver();
            lock.lock();
        }
    }

    SimProcessTree& m_tree;
    std::mutex m_deliverLock;
    ProcessEventHandler m_onStart, m_onStop;
    bool m_subscribed = false;
    uint64_t m_since = 0;
    std::set<uint64_t> m_delivered;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace

void SimProcessTree::SetProgram(const std::string& pathOrName, std::vector<SimProcessSpec> script) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_programs[UpperCase(pathOrName)] = std::move(script);
}

void SimProcessTree::SetCommandHandler(std::function<int(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_commandHandler = std::move(handler);
}

uint32_t SimProcessTree::Launch(std::vector<SimProcessSpec> script) {
    uint64_t now = m_now();
    std::lock_guard<std::mutex> lock(m_lock);
    return LaunchLocked(script, kSystemPid, now);
}

uint32_t SimProcessTree::LaunchLocked(const std::vector<SimProcessSpec>& script, uint32_t parentPid,
                                      uint64_t now) {
    std::vector<uint32_t> pids;
    for (size_t i = 0; i < script.size(); ++i) {
        const SimProcessSpec& spec = script[i];
        Proc p;
        // Pids start at 2000 and step by 4 across all launches. A first script of three entries
        // gets 2000, 2004 and 2008.
        p.info.pid = m_nextPid;
        m_nextPid += 4;
        p.info.exeName = spec.exeName;
        // Only an earlier entry can be a parent. kSimForeign maps to the system pid, and
        // kSimStartedProgram or an index out of range maps to parentPid.
        if (spec.parent >= 0 && static_cast<size_t>(spec.parent) < i)
            p.info.parentPid = pids[static_cast<size_t>(spec.parent)];
        else
            p.info.parentPid = spec.parent == kSimForeign ? kSystemPid : parentPid;
        p.start = now + spec.startMs;
        p.end = Add(now, spec.endMs);
        p.canOpen = spec.canOpen;
        p.exitCode = spec.exitCode;
        p.imagePath = spec.imagePath;
        pids.push_back(p.info.pid);
        ProcessEvent started{ProcessEventKind::Start, p.info.pid, p.info.parentPid, true, true, spec.exeName};
        // Start events default to the start time. Ties at one time are kept in script order by the
        // increasing sequence number.
        m_events.push_back({now + spec.startEventMs.value_or(spec.startMs), m_nextSeq++, started});
        uint64_t stopAt = spec.stopEventMs ? now + *spec.stopEventMs : p.end;
        // A process that never ends and has no explicit stop time gets no stop event.
        if (stopAt != kSimNever) {
            ProcessEvent stopped = started;
            stopped.kind = ProcessEventKind::Stop;
            m_events.push_back({stopAt, m_nextSeq++, stopped});
        }
        m_procs[p.info.pid] = p;
    }
    m_lastPids = pids;
    // Returns the root pid, or 0 for an empty script.
    return pids.empty() ? 0 : pids.front();
}

ProcessHandle SimProcessTree::ShellStart(const ShellStartRequest& request, uint32_t parentPid) {
    uint64_t now = m_now();
    std::vector<SimProcessSpec> script;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_starts.push_back(request);
        auto it = m_programs.find(UpperCase(request.file));
        // The full path is tried first and then the bare file name, both upper-cased as SetProgram
        // stores them.
        if (it == m_programs.end()) it = m_programs.find(UpperCase(FileNameOfPath(request.file)));
        if (it != m_programs.end()) {
            script = it->second;
        } else {
            SimProcessSpec once;
            once.exeName = FileNameOfPath(request.file);
            // With endMs 0 the process ends at the same instant it starts, so it is never alive,
            // while its start and stop events are still recorded.
            once.endMs = 0;
            script.push_back(once);
        }
        // A program registered with an empty script makes nothing, and the start fails.
        if (script.empty()) return nullptr;
        if (script[0].imagePath.empty()) script[0].imagePath = request.file;
        // The start's own handle stays usable however soon the process ends.
        return std::make_unique<SimProcessHandle>(*this, LaunchLocked(script, parentPid, now));
    }
}

// Unlike the handle ShellStart returns, Open refuses processes that are unknown, marked
// unopenable, not yet started or already ended.
ProcessHandle SimProcessTree::Open(uint32_t pid) {
    {
        uint64_t now = m_now();
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_procs.find(pid);
        if (it == m_procs.end() || !it->second.canOpen || now < it->second.start || now >= it->second.end)
            return nullptr;
    }
    return std::make_unique<SimProcessHandle>(*this, pid);
}

std::vector<uint32_t> SimProcessTree::FindByImagePath(const std::string& path) {
    uint64_t now = m_now();
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<uint32_t> out;
    for (const auto& [pid, p] : m_procs)
        if (now >= p.start && now < p.end && !p.imagePath.empty() && EqualsNoCase(p.imagePath, path))
            out.push_back(pid);
    return out;
}

bool SimProcessTree::ExitCodeOf(uint32_t pid, uint32_t& code) {
    uint64_t now = m_now();
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_procs.find(pid);
    // This stays false while now is before end, which includes a process that has not started and
    // one that never ends.
    if (it == m_procs.end() || now < it->second.end) return false;
    code = it->second.exitCode;
    return true;
}

uint64_t SimProcessTree::MsUntilEnd(uint32_t pid) {
    uint64_t now = m_now();
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_procs.find(pid);
    if (it == m_procs.end() || now >= it->second.end) return 0;
    return it->second.end - now;
}

int SimProcessTree::RunCommand(const std::string& command) {
    std::function<int(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_commands.push_back(command);
        handler = m_commandHandler;
    }
    // The handler is copied and called outside the lock, so it can call back into the tree.
    return handler ? handler(command) : 0;
}

std::unique_ptr<IProcessEvents> SimProcessTree::MakeEventSource() {
    return std::make_unique<SimProcessEvents>(*this);
}

bool SimProcessTree::IsAlive(uint32_t pid) {
    uint64_t now = m_now();
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_procs.find(pid);
    // A process is alive from its start up to, but not including, its end.
    return it != m_procs.end() && now >= it->second.start && now < it->second.end;
}

std::vector<ProcessInfo> SimProcessTree::Alive() {
    uint64_t now = m_now();
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<ProcessInfo> out;
    for (auto& [pid, p] : m_procs)
        if (now >= p.start && now < p.end) out.push_back(p.info);
    return out;
}

std::vector<uint32_t> SimProcessTree::LastStartPids() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastPids;
}

std::vector<ShellStartRequest> SimProcessTree::Starts() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_starts;
}

std::vector<std::string> SimProcessTree::Commands() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_commands;
}

std::vector<SimProcessTree::Event> SimProcessTree::EventsDue(uint64_t since) {
    uint64_t now = m_now();
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Event> out;
    // The window includes both ends. An event stamped exactly at since or exactly at now is
    // included.
    for (auto& e : m_events)
        if (e.at >= since && e.at <= now) out.push_back(e);
    // Events are ordered by time, then by sequence number, so events launched later at an earlier
    // time still come out first.
    std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) {
        return a.at != b.at ? a.at < b.at : a.seq < b.seq;
    });
    return out;
}

} // namespace kor
