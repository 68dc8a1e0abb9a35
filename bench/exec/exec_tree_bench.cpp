// How soon the end of a real process tree is seen: a 1 + 3 + 9 fakesetup.exe tree whose members end
// at staggered times is started through the tree wait, and the time from the last member's exit to
// the end of the wait is measured over a number of runs. Then the process-list watcher runs alone
// for a while and its CPU time is scaled to a minute of waiting.
//
//   cmake --build build/win64 --target bench_exec_tree
//   bash cmake/wine-run.sh build/win64/tests/bench_exec_tree.exe [runs=20] [watch seconds=20]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Install/ExecuteProgram.h"
#include "Module/Utility/Log.h"
#include "Platform/MainThreadQueue.h"
#include "Platform/SnapshotProcessEvents.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

using namespace kor;

namespace {

std::string Folder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return FromWide(path.substr(0, path.find_last_of(L'\\')));
}

uint64_t NowSince1601Ms() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

// The "end" time a member wrote, 0 when it wrote none.
uint64_t EndOf(const std::string& report) {
    std::ifstream in(std::filesystem::path(ToWide(report)));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("end=", 0) == 0) return std::strtoull(line.c_str() + 4, nullptr, 10);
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

// One tree: the root ends at once; each middle member starts its leaves after 500 + 100 ms * m (so
// the root and the three middle ones are the first four, the ones the wait follows) and waits for
// them; each leaf ends after 80 ms * (3m + l). The middle members end last, so the end of the tree
// is the last member's exit. Returns the delay in ms, -1 when a run went
// wrong.
long RunTree(const std::string& dir, int run) {
    const std::string report = " /report=\"" + dir + "\"";
    std::string tree = "/id=r" + report;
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
    ExeParameter exe;
    exe.InstallPath = Folder() + "\\fakesetup.exe";
    exe.InstallParam = tree;
    exe.WaitExit = true;
    exe.ShowCmd = 0;
    InstallMethodParams rule;
    rule.TimeOut = 60;
    rule.HasTimeOut = 1;
    MainThreadQueue queue;
    bool byEnd = false;
    SetLogObserver([&byEnd](const std::string& line) {
        if (line == "Break by handle closed") byEnd = true;
    });
    uint64_t finishedAt = 0;
    {
        ExecuteProgram program(WaitProcessTree, &rule, exe, &queue);
        if (!program.Start()) return -1;
        while (!program.Finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finishedAt = NowSince1601Ms();
        program.Wait();
    }
    queue.RunPending();
    SetLogObserver(nullptr);
    uint64_t last = 0;
    for (const std::string& id : ids) {
        uint64_t end = EndOf(dir + "\\" + id + ".txt");
        if (end == 0) {
            std::printf("run %d: %s wrote no end\n", run, id.c_str());
            return -1;
        }
        last = std::max(last, end);
    }
    if (!byEnd) {
        std::printf("run %d: the wait did not end by the tree's end\n", run);
        return -1;
    }
    return static_cast<long>(finishedAt) - static_cast<long>(last);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int watchSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
    InstallMachine(MakeWin32Machine());

    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    std::vector<long> delays;
    for (int run = 1; run <= runs; ++run) {
        std::string dir = FromWide(temp) + "kor-exec-bench-" + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(run);
        std::filesystem::create_directories(std::filesystem::path(ToWide(dir)));
        long delay = RunTree(dir, run);
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(ToWide(dir)), ignored);
        if (delay < 0 && delay != -1) delay = 0; // clock steps of the host can make it slightly negative
        if (delay == -1) continue;
        std::printf("run %2d: %ld ms\n", run, delay);
        delays.push_back(delay);
    }
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        std::printf("tree end seen after: median %ld ms, worst %ld ms over %zu runs (%d failed)\n",
                    delays[delays.size() / 2], delays.back(), delays.size(),
                    runs - static_cast<int>(delays.size()));
    }

    SnapshotProcessEvents watcher(CurrentMachine().Processes(), kSnapshotIntervalMs);
    if (!watcher.Connect()) return 1;
    std::mutex lock;
    uint64_t events = 0;
    auto count = [&](const ProcessEvent&) {
        std::lock_guard<std::mutex> guard(lock);
        ++events;
    };
    watcher.Subscribe(ProcessEventKind::Start, count);
    watcher.Subscribe(ProcessEventKind::Stop, count);
    const uint64_t cpuBefore = CpuMicros();
    std::this_thread::sleep_for(std::chrono::seconds(watchSeconds));
    const uint64_t cpuAfter = CpuMicros();
    SnapshotEventStats stats = watcher.Stats();
    watcher.CancelAll();
    const double perMinute = 60.0 / watchSeconds;
    std::printf("process-list watcher, every %u ms: %llu looks in %d s; per minute of waiting %.0f ms in "
                "the watcher, %.0f ms CPU of this process\n",
                kSnapshotIntervalMs, static_cast<unsigned long long>(stats.looks), watchSeconds,
                stats.busyMicros / 1000.0 * perMinute, (cpuAfter - cpuBefore) / 1000.0 * perMinute);
    return delays.size() == static_cast<size_t>(runs) ? 0 : 2;
}
