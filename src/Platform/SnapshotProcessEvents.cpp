#include "Platform/SnapshotProcessEvents.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kor {

struct SnapshotProcessEvents::State {
    IProcesses* processes = nullptr;
    std::chrono::milliseconds interval{50};

    // Guards the handlers and the last look; held while handlers run, so deliveries never overlap.
    std::mutex lookLock;
    ProcessEventHandler onStart, onStop;
    std::map<uint32_t, ProcessInfo> last;
    std::set<uint32_t> tracked; // started by the caller, not yet seen in a look
    bool haveLast = false;
    SnapshotEventStats stats;

    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;

    void Look() {
        std::lock_guard<std::mutex> lock(lookLock);
        auto begin = std::chrono::steady_clock::now();
        std::map<uint32_t, ProcessInfo> now;
        for (auto& p : processes->Snapshot())
            now.emplace(p.pid, p);
        // An empty list is a failed look (this process is always in it), not every process ending.
        if (!now.empty()) {
            if (haveLast) Compare(now);
            last = std::move(now);
            haveLast = true;
        }
        ++stats.looks;
        stats.busyMicros += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin)
                .count());
    }

    void Compare(const std::map<uint32_t, ProcessInfo>& now) {
        std::vector<const ProcessInfo*> fresh;
        for (auto& [pid, info] : now) {
            tracked.erase(pid);
            auto it = last.find(pid);
            // A reused id under another parent or name is a new process. A process still starting
            // can be listed without its name first (seen under Wine): getting one is no new start.
            bool renamed =
                it != last.end() && it->second.exeName != info.exeName && !it->second.exeName.empty();
            bool isNew = it == last.end() || it->second.parentPid != info.parentPid || renamed;
            if (!isNew) continue;
            if (it != last.end() && onStop) onStop(Event(ProcessEventKind::Stop, it->second));
            fresh.push_back(&info);
        }
        // Parents before their children, so a child and its own child seen in one look both join.
        while (!fresh.empty()) {
            size_t before = fresh.size();
            for (size_t i = 0; i < fresh.size();) {
                uint32_t parent = fresh[i]->parentPid;
                bool parentWaits = false;
                for (const ProcessInfo* other : fresh)
                    parentWaits = parentWaits || (other != fresh[i] && other->pid == parent);
                if (parentWaits) {
                    ++i;
                    continue;
                }
                if (onStart) onStart(Event(ProcessEventKind::Start, *fresh[i]));
                fresh.erase(fresh.begin() + static_cast<std::ptrdiff_t>(i));
            }
            if (fresh.size() == before) { // a cycle of reused ids: report them as they come
                for (const ProcessInfo* p : fresh)
                    if (onStart) onStart(Event(ProcessEventKind::Start, *p));
                fresh.clear();
            }
        }
        for (auto& [pid, info] : last)
            if (!now.count(pid) && onStop) onStop(Event(ProcessEventKind::Stop, info));
        // Started and gone between two looks.
        for (uint32_t pid : tracked) {
            ProcessInfo gone;
            gone.pid = pid;
            if (onStop) onStop(Event(ProcessEventKind::Stop, gone));
        }
        tracked.clear();
    }

    static ProcessEvent Event(ProcessEventKind kind, const ProcessInfo& info) {
        ProcessEvent e;
        e.kind = kind;
        e.pid = info.pid;
        e.parentPid = info.parentPid;
        e.exeName = info.exeName;
        return e;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(wakeLock);
        while (!stopping) {
            wake.wait_for(lock, interval, [this] { return stopping; });
            if (stopping) break;
            lock.unlock();
            Look();
            lock.lock();
        }
    }
};

SnapshotProcessEvents::SnapshotProcessEvents(IProcesses& processes, uint32_t intervalMs)
    : m_state(std::make_shared<State>()) {
    m_state->processes = &processes;
    m_state->interval = std::chrono::milliseconds(intervalMs ? intervalMs : 1);
}

SnapshotProcessEvents::~SnapshotProcessEvents() {
    CancelAll();
}

bool SnapshotProcessEvents::Connect() {
    return true;
}

bool SnapshotProcessEvents::Subscribe(ProcessEventKind kind, ProcessEventHandler handler) {
    {
        std::lock_guard<std::mutex> lock(m_state->lookLock);
        (kind == ProcessEventKind::Start ? m_state->onStart : m_state->onStop) = std::move(handler);
    }
    std::lock_guard<std::mutex> lock(m_state->wakeLock);
    if (m_state->thread.joinable() || m_state->stopping) return !m_state->stopping;
    // The first look is the baseline: what runs already is neither started nor stopped.
    m_state->Look();
    try {
        m_state->thread = std::thread([state = m_state] { state->Run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void SnapshotProcessEvents::Track(uint32_t pid) {
    std::lock_guard<std::mutex> lock(m_state->lookLock);
    if (!m_state->last.count(pid)) m_state->tracked.insert(pid);
}

void SnapshotProcessEvents::Flush() {
    {
        std::lock_guard<std::mutex> lock(m_state->wakeLock);
        if (m_state->stopping || !m_state->thread.joinable()) return;
    }
    m_state->Look();
}

void SnapshotProcessEvents::CancelAll() {
    {
        std::lock_guard<std::mutex> lock(m_state->wakeLock);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_state->thread.joinable() && m_state->thread.get_id() != std::this_thread::get_id())
        m_state->thread.join();
    std::lock_guard<std::mutex> lock(m_state->lookLock);
    m_state->onStart = nullptr;
    m_state->onStop = nullptr;
}

SnapshotEventStats SnapshotProcessEvents::Stats() const {
    std::lock_guard<std::mutex> lock(m_state->lookLock);
    return m_state->stats;
}

} // namespace kor
