// The core worker's own cost, on the simulated machine (whose clock skips the pauses the
// notices take by design). 1,000 batches of one command whose job does nothing (a download
// with the debug pass flag set: the job reports success without a transfer) go through the queue,
// the dispatcher, a job thread and the completion on the main thread, one after another; the
// figure is the time per command. Then 1,000 batches of an unknown code show the queue and
// dispatch alone. Last, the idle worker's CPU time over a stretch of seconds, scaled to a minute.
//
//   cmake --build build/native --target bench_core_queue_bench
//   build/native/bench/bench_core_queue_bench [idle seconds=10]
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Module/Utility/Log.h"
#include "Network/Corethread.h"
#include "Platform/Machine.h"
#include "Platform/Registry.h"
#include "Platform/Sim/SimMachine.h"
#include "support/QuietLog.h"

using namespace kor;
using Clock = std::chrono::steady_clock;

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

constexpr int kCommands = 1000;

} // namespace

int main(int argc, char** argv) {
    int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QuietLog quiet;
    SetLogSink(&quiet);
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("core-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "c");
    SimOptions options;
    options.root = root.string();
    InstallMachine(MakeSimMachine(options));
    RegWriteDword(Registry(), Hive::CurrentUser, "Software\\Korvel\\LiveUpdDbg", "PassDownload", 1);

    MainThreadQueue queue;
    CoreOptions coreOptions;
    coreOptions.completions = &queue;
    {
        TKorNetCore core(coreOptions);
        std::vector<double> each;
        each.reserve(kCommands);
        auto start = Clock::now();
        for (int i = 0; i < kCommands; ++i) {
            auto t0 = Clock::now();
            bool done = false;
            _CMD cmd;
            cmd.m_nCmd = CMD_DOWNLOAD;
            cmd.m_nItem = 1;
            cmd.m_szSrc = "http://127.0.0.1:9/none";
            cmd.m_szDst = "C:\\bench.bin";
            cmd.m_OnDone = [&](int32_t) {
                core.ClearBusy();
                done = true;
            };
            core.PostCommands(&cmd, 1);
            while (!done) {
                queue.WaitForWork(std::chrono::milliseconds(50));
                queue.RunPending();
            }
            each.push_back(Micros(Clock::now() - t0));
        }
        double total = Micros(Clock::now() - start);
        std::sort(each.begin(), each.end());
        // The simulated clock advances on the notices' 10 ms pauses without sleeping, so the
        // figure is the worker's own cost: queue, dispatch, job thread and completion.
        std::printf(
            "no-op download command, post to completion: mean %.0f us, median %.0f us, worst %.0f us\n",
            total / kCommands, each[each.size() / 2], each.back());

        while (queue.RunPending() > 0) {
        }
        start = Clock::now();
        std::vector<_CMD> unknown(1);
        unknown[0].m_nCmd = 42;
        for (int i = 0; i < kCommands; ++i)
            core.PostCommands(unknown.data(), 1);
        while (core.QueuedBatches() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::printf("queue and dispatch alone: %.1f us per batch over %d batches\n",
                    Micros(Clock::now() - start) / kCommands, kCommands);

        double cpu0 = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        double cpu = CpuSeconds() - cpu0;
        std::printf("idle worker: %.1f ms CPU over %d s, %.1f ms per minute\n", cpu * 1000, idleSeconds,
                    cpu * 1000 * 60 / idleSeconds);
    }
    std::filesystem::remove_all(root);
    SetLogSink(nullptr);
    return 0;
}
