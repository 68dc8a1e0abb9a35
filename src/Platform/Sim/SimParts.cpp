/*
 * Stands in for the shell, process, message, clock and console services of a simulated machine,
 * with setters that tests and machine profiles use to script the answers. Shell lookups check an
 * override map first and then fall back to fixed defaults. Named mutexes and semaphores live in a
 * SimNamedObjects table that several SimProcesses can share, and each returned handle keeps a
 * count in that table until it is destroyed. Started programs, opened processes, commands and
 * process events are handed to a SimProcessTree. Each class guards its own maps with its own
 * mutex.
 */
#include "Platform/Sim/SimParts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "Module/Utility/Text.h"

namespace kor {

// A folder set through SetSpecialFolder wins over the built-in default. An enum value with no case
// returns an empty string.
std::string SimShell::GetSpecialFolder(SpecialFolder folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_folders.find(folder);
    if (it != m_folders.end()) return it->second;
    switch (folder) {
    case SpecialFolder::Desktop:
        return "C:\\Users\\User\\Desktop";
    case SpecialFolder::CommonDesktop:
        return "C:\\Users\\Public\\Desktop";
    case SpecialFolder::Temp:
        return "C:\\Users\\User\\AppData\\Local\\Temp";
    case SpecialFolder::Windows:
        return "C:\\Windows";
    case SpecialFolder::System:
        return "C:\\Windows\\System32";
    }
    return {};
}

void SimShell::SetSpecialFolder(SpecialFolder folder, const std::string& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_folders[folder] = path;
}

bool SimShell::GetFileVersion(const std::string& path, FileVersion& out) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The key is the upper-cased path string, so the lookup ignores case but does not treat "/"
    // and "\" as the same.
    auto it = m_versions.find(UpperCase(path));
    if (it == m_versions.end()) return false;
    out = it->second;
    return true;
}

void SimShell::SetFileVersion(const std::string& path, FileVersion version) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_versions[UpperCase(path)] = version;
}

std::string SimShell::GetEnvironment(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_environment.find(UpperCase(name));
    if (it != m_environment.end()) return it->second;
    // These defaults apply only when no value has been set, so SetEnvironment can override each of
    // them.
    if (EqualsNoCase(name, "SystemDrive")) return "C:";
    if (EqualsNoCase(name, "windir") || EqualsNoCase(name, "SystemRoot")) return "C:\\Windows";
    return {};
}

void SimShell::SetEnvironment(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_environment[UpperCase(name)] = value;
}

int SimShell::DriveType(const std::string& root) {
    // A root that is not letter-colon, such as "" or "\\srv", gets 1. Otherwise a type set for the
    // letter wins, and unset letters give 3 for C and 1 for the rest.
    if (root.size() < 2 || root[1] != ':') return 1;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_driveTypes.find(letter);
    if (it != m_driveTypes.end()) return it->second;
    return letter == 'C' ? 3 : 1;
}

void SimShell::SetDriveType(char letter, int type) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_driveTypes[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = type;
}

SimProcesses::SimProcesses(std::shared_ptr<SimNamedObjects> objects) : m_objects(std::move(objects)) {
    // The default tree reads the host's steady clock in milliseconds and really sleeps. SetTree
    // replaces it with a tree on another clock.
    m_tree = std::make_unique<SimProcessTree>(
        [] {
            using namespace std::chrono;
            return static_cast<uint64_t>(
                duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        },
        [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

std::vector<ProcessInfo> SimProcesses::Snapshot() {
    std::vector<ProcessInfo> out;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The fixed list is copied under m_lock, and the tree's live processes are added after the
        // lock is released. The tree takes its own lock inside Alive.
        out = m_list;
    }
    for (auto& p : m_tree->Alive())
        out.push_back(std::move(p));
    return out;
}

ProcessHandle SimProcesses::ShellStart(const ShellStartRequest& request) {
    // A scripted fault makes the start fail before the tree records it. The tree's children get
    // this object's pid as their parent.
    if (m_faults.ShouldFail(SimOp::ProcessStart, request.file)) return nullptr;
    return m_tree->ShellStart(request, pid);
}

void SimProcesses::SetProcesses(std::vector<ProcessInfo> list) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_list = std::move(list);
}

bool SimProcesses::MutexExists(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_objects->lock);
    auto it = m_objects->mutexes.find(UpperCase(name));
    // A name counts as existing only while at least one handle holds it. This also sees handles
    // from another SimProcesses that shares the same table.
    return it != m_objects->mutexes.end() && it->second > 0;
}

namespace {
class SimMutexHandle : public INamedObject {
public:
    SimMutexHandle(std::shared_ptr<SimNamedObjects> objects, std::string key)
        : m_objects(std::move(objects)), m_key(std::move(key)) {}
    // Every open handle of a name adds one to the count. The last handle to close removes the
    // entry, so MutexExists turns false.
    ~SimMutexHandle() override {
        std::lock_guard<std::mutex> lock(m_objects->lock);
        if (--m_objects->mutexes[m_key] <= 0) m_objects->mutexes.erase(m_key);
    }

private:
    std::shared_ptr<SimNamedObjects> m_objects;
    std::string m_key;
};
} // namespace

std::unique_ptr<INamedObject> SimProcesses::CreateMutex(const std::string& name) {
    if (m_faults.ShouldFail(SimOp::NamedObjectCreate, name)) return nullptr;
    std::string key = UpperCase(name);
    {
        std::lock_guard<std::mutex> lock(m_objects->lock);
        // operator[] creates the entry at 0 for a new name, so the first handle leaves the count
        // at 1.
        ++m_objects->mutexes[key];
    }
    return std::make_unique<SimMutexHandle>(m_objects, key);
}

namespace {
class SimSemaphoreHandle : public INamedSemaphore {
public:
    SimSemaphoreHandle(std::shared_ptr<SimNamedObjects> objects, std::string key)
        : m_objects(std::move(objects)), m_key(std::move(key)) {}
    ~SimSemaphoreHandle() override {
        std::lock_guard<std::mutex> lock(m_objects->lock);
        // When the last handle closes, the semaphore and its count are dropped, so a later create
        // starts again from its own initialCount.
        if (--m_objects->semaphores[m_key].handles <= 0) m_objects->semaphores.erase(m_key);
    }

    bool Wait(uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(m_objects->lock);
        // The requested timeout is recorded before the wait is capped, so tests can check what was
        // asked while blocking for at most waitCapMs. For example, asking for 30000 with a cap of
        // 50 records 30000 but waits 50 ms.
        m_objects->waitsAsked.push_back(timeoutMs);
        auto& s = m_objects->semaphores[m_key];
        auto wait = std::chrono::milliseconds(std::min(timeoutMs, m_objects->waitCapMs));
        // All semaphores share one condition variable. The predicate re-checks this semaphore's
        // count, so a wake meant for another name does not take a unit from this one.
        if (!m_objects->released.wait_for(lock, wait, [&] { return s.count > 0; })) return false;
        --s.count;
        return true;
    }

    bool Release() override {
        std::lock_guard<std::mutex> lock(m_objects->lock);
        auto& s = m_objects->semaphores[m_key];
        // Release never raises the count above the maximum; if it would, it returns false.
        if (s.count >= s.maximum) return false;
        ++s.count;
        // notify_all rather than notify_one, because waiters on other names share this condition
        // variable and might take the only wake-up.
        m_objects->released.notify_all();
        return true;
    }

private:
    std::shared_ptr<SimNamedObjects> m_objects;
    std::string m_key;
};
} // namespace

std::unique_ptr<INamedSemaphore>
SimProcesses::CreateNamedSemaphore(const std::string& name, int32_t initialCount, int32_t maximumCount) {
    // Invalid counts are refused before a fault is consulted, even when the name already exists.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    if (m_faults.ShouldFail(SimOp::NamedObjectCreate, name)) return nullptr;
    std::string key = UpperCase(name);
    {
        std::lock_guard<std::mutex> lock(m_objects->lock);
        auto [it, created] = m_objects->semaphores.try_emplace(key);
        // Only the first open of a name sets its count and maximum. Later opens ignore their
        // arguments and just add a handle.
        if (created) {
            it->second.count = initialCount;
            it->second.maximum = maximumCount;
        }
        ++it->second.handles;
    }
    return std::make_unique<SimSemaphoreHandle>(m_objects, key);
}

struct SimMessages::Window : INotifyWindow {
    std::function<void(uint32_t, uintptr_t, intptr_t)> handler;
    std::shared_ptr<std::vector<Window*>> list;
    std::mutex* lock = nullptr;
    // The window removes itself from the shared list under the SimMessages lock, so Broadcast
    // never calls a destroyed window.
    ~Window() override {
        std::lock_guard<std::mutex> guard(*lock);
        std::erase(*list, this);
    }
};

uint32_t SimMessages::RegisterMessage(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto key = UpperCase(name);
    auto it = m_registered.find(key);
    if (it != m_registered.end()) return it->second;
    // Numbers start at 0xC000 and go up in order of first registration. The first name gets 0xC000
    // and the second 0xC001, and a repeat of a name in any case returns its earlier number.
    uint32_t number = 0xC000 + static_cast<uint32_t>(m_registered.size());
    m_registered[key] = number;
    return number;
}

bool SimMessages::Broadcast(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::vector<std::function<void(uint32_t, uintptr_t, intptr_t)>> handlers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Every broadcast is recorded, even when no window exists.
        m_broadcasts.push_back({message, wParam, lParam});
        for (Window* w : *m_windows)
            handlers.push_back(w->handler);
    }
    // Handlers are copied under the lock and called after it is released. A handler can therefore
    // create or destroy windows, or broadcast again, without deadlocking on m_lock.
    for (auto& h : handlers)
        h(message, wParam, lParam);
    return true;
}

std::unique_ptr<INotifyWindow>
SimMessages::CreateNotifyWindow(std::function<void(uint32_t, uintptr_t, intptr_t)> handler) {
    auto w = std::make_unique<Window>();
    w->handler = std::move(handler);
    // The window holds the shared list and a pointer to this object's mutex so that its destructor
    // can unregister it.
    w->list = m_windows;
    w->lock = &m_lock;
    std::lock_guard<std::mutex> lock(m_lock);
    m_windows->push_back(w.get());
    return w;
}

std::vector<PostedMessage> SimMessages::Broadcasts() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_broadcasts;
}

uint64_t SimClock::NowMs() {
    // A manual clock starts at 0 and moves only through SleepMs. For example, two sleeps of 100
    // make it read 200.
    if (manual) return m_manualNow.load();
    using namespace std::chrono;
    const auto real = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The total of all sleeps is added to real time. A 5000 ms sleep therefore moves the clock
    // 5000 ms at once, with no real wait.
    return static_cast<uint64_t>(real) + m_slept.load();
}

void SimClock::SleepMs(uint32_t ms) {
    if (manual) {
        m_manualNow += ms;
        return;
    }
    m_slept += ms;
    std::this_thread::yield();
}

void SimConsole::Write(std::string_view text, int attribute) {
    if (!m_echo) return;
    // Whether stdout is a terminal is checked once, on the first Write, and kept for the rest of
    // the process.
    static const bool tty = isatty(1) != 0;
    // Attribute 7, or output that is not a terminal, is written as is. Attributes 10 and 12 get
    // their own ANSI colour code, any other attribute a third code, and each coloured write ends
    // with the reset code.
    if (tty && attribute != 7) {
        const char* code = attribute == 10 ? "\033[92m" : attribute == 12 ? "\033[91m" : "\033[93m";
        std::fprintf(stdout, "%s%.*s\033[0m", code, static_cast<int>(text.size()), text.data());
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    std::fflush(stdout);
}

} // namespace kor
