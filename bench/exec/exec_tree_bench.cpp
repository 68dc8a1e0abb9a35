// How soon the end of a real process tree is seen, and which members the process event source never
// saw start: a 1 + 3 + 9 fakesetup.exe tree whose members end at staggered times is started through
// the tree wait with the chosen source, and the time from the last member's exit to the end of the
// wait is measured over a number of runs. Then the source runs alone for a while and the CPU time of
// this process (and of the wineserver, when its host id is given) is scaled to a minute of waiting.
//
//   cmake --build build/win64 --target bench_exec_tree
//   bash bench/exec/run-tree-bench.sh [--source=snapshot|job|both] [--tree=immediate|delayed]
//        [--runs=20] [--watch=20] [--interval=50] [--no-compare]
//
// Sources: "snapshot" watches the process list every interval, "job" puts the root in a job object
// and reads its messages, "both" runs the two together. The "immediate" root starts its children
// at once, so they may exist before the root is put in the job; the "delayed" one sleeps first.
// Unless --no-compare is given, each tree is also run through a wait that looks every 150 ms and
// never wakes early, and both figures are printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Install/ExecuteProgram.h"
#include "Install/ProcessEngine.h"
#include "Module/Utility/Log.h"
#include "Platform/CombinedProcessEvents.h"
#include "Platform/MainThreadQueue.h"
#include "Platform/SnapshotProcessEvents.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

using namespace kor;

namespace {

struct Options {
    std::string source = "snapshot";
    std::string tree = "immediate";
    int runs = 20;
    int watchSeconds = 20;
    uint32_t intervalMs = kSnapshotIntervalMs;
    unsigned long wineserver = 0; // host process id, 0: not measured
    bool compare = true;          // each tree also through the wait paced at 150 ms
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        size_t eq = arg.find('=');
        std::string name = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (name == "--source" && (value == "snapshot" || value == "job" || value == "both"))
            o.source = value;
        else if (name == "--tree" && (value == "immediate" || value == "delayed"))
            o.tree = value;
        else if (name == "--runs" && std::atoi(value.c_str()) > 0)
            o.runs = std::atoi(value.c_str());
        else if (name == "--watch" && std::atoi(value.c_str()) > 0)
            o.watchSeconds = std::atoi(value.c_str());
        else if (name == "--interval" && std::atoi(value.c_str()) > 0)
            o.intervalMs = static_cast<uint32_t>(std::atoi(value.c_str()));
        else if (name == "--no-compare" && value.empty())
            o.compare = false;
        else if (name == "--wineserver" && std::strtoul(value.c_str(), nullptr, 10) > 0)
            o.wineserver = std::strtoul(value.c_str(), nullptr, 10);
        else
            return false;
    }
    return true;
}

uint64_t NowSince1601Ms() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

// The ids a source reported as started, per part.
struct Seen {
    std::string name;
    std::mutex lock;
    std::set<uint32_t> started;
    uint64_t trackedAt = 0; // ms since 1601, when the root was given to the source
    void Clear() {
        std::lock_guard<std::mutex> guard(lock);
        started.clear();
        trackedAt = 0;
    }
    bool Has(uint32_t pid) {
        std::lock_guard<std::mutex> guard(lock);
        return started.count(pid) != 0;
    }
};

// Passes everything on and notes each start.
class Recorded final : public IProcessEvents, public IEventPacing {
public:
    Recorded(std::unique_ptr<IProcessEvents> inner, Seen& seen) : m_inner(std::move(inner)), m_seen(seen) {}
    const char* Name() const override { return m_inner->Name(); }
    bool Connect() override { return m_inner->Connect(); }
    bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) override {
        if (kind == ProcessEventKind::Stop) return m_inner->Subscribe(kind, std::move(handler));
        return m_inner->Subscribe(kind, [this, handler = std::move(handler)](const ProcessEvent& e) {
            {
                std::lock_guard<std::mutex> guard(m_seen.lock);
                m_seen.started.insert(e.pid);
            }
            handler(e);
        });
    }
    void Track(uint32_t pid) override {
        {
            std::lock_guard<std::mutex> guard(m_seen.lock);
            m_seen.trackedAt = NowSince1601Ms();
        }
        m_inner->Track(pid);
    }
    void Flush() override { m_inner->Flush(); }
    void CancelAll() override { m_inner->CancelAll(); }
    bool SleepUntilEvent(uint32_t maxMs, Wakeup& wake, uint64_t seen) override {
        auto* pacing = dynamic_cast<IEventPacing*>(m_inner.get());
        return pacing && pacing->SleepUntilEvent(maxMs, wake, seen);
    }

private:
    std::unique_ptr<IProcessEvents> m_inner;
    Seen& m_seen;
};

// The chosen source, each part recorded into its own Seen. snapshotPart, when asked for, points at
// the process-list watcher inside (for its statistics).
std::unique_ptr<IProcessEvents> MakeSource(const Options& o, IProcesses& processes, std::vector<Seen>& seen,
                                           SnapshotProcessEvents** snapshotPart = nullptr) {
    std::vector<std::unique_ptr<IProcessEvents>> parts;
    size_t index = 0;
    if (o.source != "snapshot")
        parts.push_back(std::make_unique<Recorded>(MakeJobProcessEvents(), seen[index++]));
    if (o.source != "job") {
        auto snapshot = std::make_unique<SnapshotProcessEvents>(processes, o.intervalMs);
        if (snapshotPart) *snapshotPart = snapshot.get();
        parts.push_back(std::make_unique<Recorded>(std::move(snapshot), seen[index++]));
    }
    if (parts.size() == 1) return std::move(parts.front());
    return std::make_unique<CombinedProcessEvents>(std::move(parts));
}

std::vector<Seen> SeenFor(const Options& o) {
    std::vector<Seen> seen(o.source == "both" ? 2 : 1);
    if (o.source == "both") {
        seen[0].name = "job";
        seen[1].name = "snapshot";
    } else {
        seen[0].name = o.source;
    }
    return seen;
}

// The real processes, with the chosen source as the system's own, so the tree wait takes it.
class BenchProcesses final : public IProcesses {
public:
    BenchProcesses(std::unique_ptr<IProcesses> real, const Options& o, std::vector<Seen>& seen)
        : m_real(std::move(real)), m_options(o), m_seen(seen) {}
    std::unique_ptr<IProcessEvents> SystemProcessEvents() override {
        return MakeSource(m_options, *this, m_seen);
    }
    std::vector<ProcessInfo> Snapshot() override { return m_real->Snapshot(); }
    uint32_t CurrentProcessId() override { return m_real->CurrentProcessId(); }
    bool MutexExists(const std::string& name) override { return m_real->MutexExists(name); }
    std::unique_ptr<INamedObject> CreateMutex(const std::string& name) override {
        return m_real->CreateMutex(name);
    }
    bool RunAndWait(const std::string& path, const std::string& arguments, const std::string& folder,
                    bool hidden, uint32_t& exitCode) override {
        return m_real->RunAndWait(path, arguments, folder, hidden, exitCode);
    }
    ProcessHandle ShellStart(const ShellStartRequest& request) override {
        return m_real->ShellStart(request);
    }
    ProcessHandle OpenProcess(uint32_t pid) override { return m_real->OpenProcess(pid); }
    int RunCommand(const std::string& command) override { return m_real->RunCommand(command); }
    bool EnableDebugPrivilege() override { return m_real->EnableDebugPrivilege(); }
    std::unique_ptr<INamedSemaphore> CreateNamedSemaphore(const std::string& name, int32_t initialCount,
                                                          int32_t maximumCount) override {
        return m_real->CreateNamedSemaphore(name, initialCount, maximumCount);
    }

private:
    std::unique_ptr<IProcesses> m_real;
    const Options& m_options;
    std::vector<Seen>& m_seen;
};

std::string Folder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return FromWide(path.substr(0, path.find_last_of(L'\\')));
}

// A value a member wrote ("pid", "end"), 0 when it wrote none.
uint64_t ValueOf(const std::string& report, const std::string& key) {
    std::ifstream in(std::filesystem::path(ToWide(report)));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
    return 0;
}

uint64_t CpuMicros() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto us = [](FILETIME t) {
        return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10;
    };
    return us(kernel) + us(user);
}

// The wineserver's CPU time from the host's process table (Wine shows the host's root as Z:), in
// clock ticks of 10 ms; 0 when it cannot be read.
uint64_t WineserverMicros(unsigned long pid) {
    if (!pid) return 0;
    std::ifstream in("Z:\\proc\\" + std::to_string(pid) + "\\stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')'); // the command name may hold blanks
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    uint64_t ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index == 14 || index == 15) ticks += std::strtoull(field.c_str(), nullptr, 10); // utime, stime
    return ticks * 10000;
}

struct RunResult {
    long delayMs = 0;
    long marginMs =
        0; // from the root given to the source to the root's own start, when it may start children
    bool ok = false;
    std::vector<int> missed; // per part: members (the root aside) never reported as started
};

// One tree: the root ends once it has started its three middle members; each middle member starts
// its leaves after 500 + 100 ms * m (so the root and the three middle ones are the first four, the
// ones the wait follows) and waits for them; each leaf ends after 80 ms * (3m + l). The middle
// members end last, so the end of the tree is the last member's exit.
RunResult RunTree(const Options& o, std::vector<Seen>& seen, const std::string& dir, int run, bool polled) {
    RunResult result;
    const std::string report = " /report=\"" + dir + "\"";
    std::string tree = "/id=r" + report + (o.tree == "delayed" ? " /sleep=300" : "");
    std::vector<std::string> ids{"r"};
    for (int m = 1; m <= 3; ++m) {
        std::string mid =
            "/id=m" + std::to_string(m) + " /sleep=" + std::to_string(500 + 100 * m) + " /wait" + report;
        ids.push_back("m" + std::to_string(m));
        for (int l = 1; l <= 3; ++l) {
            std::string id = "m" + std::to_string(m) + "l" + std::to_string(l);
            mid += " /child=[/id=" + id + " /sleep=" + std::to_string(80 * (3 * m + l)) + report + "]";
            ids.push_back(id);
        }
        tree += " /child=[" + mid + "]";
    }
    for (Seen& s : seen)
        s.Clear();
    ExeParameter exe;
    exe.InstallPath = Folder() + "\\fakesetup.exe";
    exe.InstallParam = tree;
    exe.WaitExit = true;
    exe.ShowCmd = 0;
    InstallMethodParams rule;
    rule.TimeOut = 60;
    rule.HasTimeOut = 1;
    bool byEnd = false;
    uint64_t finishedAt = 0;
    if (polled) {
        // The wait as it was: a look at the tree, then a fixed pause.
        ProcessEngine engine;
        if (!engine.ConnectEvents() || !engine.StartMonitored(exe)) return result;
        const uint64_t deadline = NowSince1601Ms() + 60000;
        while (NowSince1601Ms() < deadline) {
            engine.FlushEvents();
            if (engine.IsTreeFinished()) {
                byEnd = true;
                break;
            }
            Sleep(150);
        }
        finishedAt = NowSince1601Ms();
    } else {
        MainThreadQueue queue;
        // The end of the wait is its break line; what follows (the exit code, closing the event
        // sources) is the run's, not the wait's.
        SetLogObserver([&byEnd, &finishedAt](const std::string& line) {
            if (line != "Break by handle closed") return;
            byEnd = true;
            finishedAt = NowSince1601Ms();
        });
        {
            ExecuteProgram program(WaitProcessTree, &rule, exe, &queue);
            if (!program.Start()) return result;
            while (!program.Finished())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            program.Wait();
            if (!finishedAt) finishedAt = NowSince1601Ms();
        }
        queue.RunPending();
        SetLogObserver(nullptr);
    }
    // A wait that ended early leaves members running: their ends are waited for here.
    uint64_t last = 0;
    result.missed.assign(seen.size(), 0);
    for (const std::string& id : ids) {
        const std::string path = dir + "\\" + id + ".txt";
        uint64_t end = ValueOf(path, "end");
        for (int waited = 0; end == 0 && waited < 15000; waited += 50) {
            Sleep(50);
            end = ValueOf(path, "end");
        }
        if (end == 0) {
            std::printf("run %d: %s wrote no end\n", run, id.c_str());
            return result;
        }
        last = std::max(last, end);
        const auto pid = static_cast<uint32_t>(ValueOf(path, "pid"));
        for (size_t part = 0; part < seen.size() && id != "r"; ++part)
            if (!seen[part].Has(pid)) ++result.missed[part];
    }
    result.delayMs = static_cast<long>(finishedAt) - static_cast<long>(last);
    result.marginMs =
        static_cast<long>(ValueOf(dir + "\\r.txt", "start")) - static_cast<long>(seen[0].trackedAt);
    if (!byEnd) {
        std::printf("run %d: the wait did not end by the tree's end\n", run);
        return result;
    }
    // Members end before their exit is seen; a wait over well before the last one is a missed member.
    if (result.delayMs < -20) {
        std::printf("run %d: the wait ended %ld ms before the tree\n", run, -result.delayMs);
        return result;
    }
    result.delayMs = std::max(result.delayMs, 0L); // host clock steps
    result.ok = true;
    return result;
}

void Watch(const Options& o, IProcesses& processes) {
    // The wineserver serves the prefix's other programs too: its time with no source comes first.
    const uint64_t idleBefore = WineserverMicros(o.wineserver);
    if (o.wineserver) std::this_thread::sleep_for(std::chrono::seconds(o.watchSeconds));
    const uint64_t idleAfter = WineserverMicros(o.wineserver);
    std::vector<Seen> seen = SeenFor(o);
    SnapshotProcessEvents* snapshot = nullptr;
    auto source = MakeSource(o, processes, seen, &snapshot);
    std::mutex lock;
    uint64_t events = 0;
    auto count = [&](const ProcessEvent&) {
        std::lock_guard<std::mutex> guard(lock);
        ++events;
    };
    if (!source->Connect() || !source->Subscribe(ProcessEventKind::Start, count) ||
        !source->Subscribe(ProcessEventKind::Stop, count)) {
        std::printf("the %s source does not run\n", o.source.c_str());
        return;
    }
    const uint64_t cpuBefore = CpuMicros(), serverBefore = WineserverMicros(o.wineserver);
    std::this_thread::sleep_for(std::chrono::seconds(o.watchSeconds));
    const uint64_t cpuAfter = CpuMicros(), serverAfter = WineserverMicros(o.wineserver);
    const uint64_t looks = snapshot ? snapshot->Stats().looks : 0;
    const double busy = snapshot ? snapshot->Stats().busyMicros / 1000.0 : 0;
    source->CancelAll();
    const double perMinute = 60.0 / o.watchSeconds;
    std::printf(
        "%s source alone for %d s (%llu looks): per minute of waiting %.0f ms in the watcher, %.0f ms "
        "CPU of this process",
        source->Name(), o.watchSeconds, static_cast<unsigned long long>(looks), busy * perMinute,
        (cpuAfter - cpuBefore) / 1000.0 * perMinute);
    if (o.wineserver && serverBefore)
        std::printf(", %.0f ms of the wineserver (%.0f ms with no source)",
                    (serverAfter - serverBefore) / 1000.0 * perMinute,
                    (idleAfter - idleBefore) / 1000.0 * perMinute);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::printf(
            "usage: bench_exec_tree [--source=snapshot|job|both] [--tree=immediate|delayed] [--runs=N] "
            "[--watch=S] [--interval=MS] [--no-compare] [--wineserver=HOSTPID]\n");
        return 2;
    }
    std::vector<Seen> seen = SeenFor(o);
    auto machine = MakeWin32Machine();
    machine->processes = std::make_unique<BenchProcesses>(std::move(machine->processes), o, seen);
    InstallMachine(std::move(machine));
    std::printf("source %s, tree %s, snapshot every %u ms\n", o.source.c_str(), o.tree.c_str(), o.intervalMs);

    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<long> delays, polledDelays, margins;
    std::vector<int> missed(seen.size(), 0);
    int polledFailed = 0;
    for (int run = 1; run <= o.runs; ++run) {
        std::string dir = FromWide(temp) + "kor-exec-bench-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(run);
        if (o.compare) {
            // The same tree through the old paced wait first, for the figure beside the new one.
            const std::string polledDir = dir + "-polled";
            std::filesystem::create_directories(std::filesystem::path(ToWide(polledDir)));
            RunResult p = RunTree(o, seen, polledDir, run, true);
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(ToWide(polledDir)), ignored);
            if (p.ok)
                polledDelays.push_back(p.delayMs);
            else
                ++polledFailed;
        }
        std::filesystem::create_directories(std::filesystem::path(ToWide(dir)));
        RunResult r = RunTree(o, seen, dir, run, false);
        margins.push_back(r.marginMs);
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(ToWide(dir)), ignored);
        std::string missedText;
        for (size_t part = 0; part < r.missed.size(); ++part) {
            missed[part] += r.missed[part];
            missedText += " " + seen[part].name + " missed " + std::to_string(r.missed[part]);
        }
        if (!r.ok) {
            std::printf("run %2d: failed,%s\n", run, missedText.c_str());
            continue;
        }
        std::printf("run %2d: %ld ms,%s; the root started %ld ms after it was tracked\n", run, r.delayMs,
                    missedText.c_str(), r.marginMs);
        delays.push_back(r.delayMs);
    }
    std::string missedText;
    for (size_t part = 0; part < seen.size(); ++part)
        missedText += " " + seen[part].name + " " + std::to_string(missed[part]);
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        std::printf(
            "tree end seen after: median %ld ms, worst %ld ms over %zu runs (%d failed); starts never "
            "seen of %d members:%s\n",
            delays[delays.size() / 2], delays.back(), delays.size(), o.runs - static_cast<int>(delays.size()),
            12 * o.runs, missedText.c_str());
    } else {
        std::printf("every run failed; starts never seen:%s\n", missedText.c_str());
    }
    if (!polledDelays.empty()) {
        std::sort(polledDelays.begin(), polledDelays.end());
        std::printf(
            "the same trees through a wait paced at 150 ms: median %ld ms, worst %ld ms over %zu runs (%d "
            "failed)\n",
            polledDelays[polledDelays.size() / 2], polledDelays.back(), polledDelays.size(), polledFailed);
    }
    std::sort(margins.begin(), margins.end());
    std::printf("the root started after it was tracked: least %ld ms, median %ld ms\n", margins.front(),
                margins[margins.size() / 2]);
    Watch(o, CurrentMachine().Processes());
    return delays.size() == static_cast<size_t>(o.runs) ? 0 : 2;
}
