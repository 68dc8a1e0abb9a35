// The install queue's own cost: an install-all of 50 disc items whose installers exit at once, on
// the simulated machine with the real core worker. The machine's clock skips the waits the core
// and the execution engine make by design, so the time per item is what the queue, the stored
// lists, the journal, the core's dispatch and the execution engine cost around an installer. The
// time inside the queue's own handlers on the main thread and the registry writes per item are
// printed beside it.
//
//   cmake --build build/native --target bench_install_queue_bench
//   build/native/bench/bench_install_queue_bench [items=50]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "Config/ConfigReader.h"
#include "Config/Startup.h"
#include "Install/Queue/InstallQueue.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/ProcessObjects.h"
#include "Network/Corethread.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimProcessTree.h"
#include "support/QuietLog.h"

using namespace kor;
using WallClock = std::chrono::steady_clock;

namespace {

// Sleeps move the machine's time; each yields the processor so that waiting threads do not spin.
class SkippingClock : public IClock {
public:
    uint64_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override {
        m_now += ms;
        std::this_thread::yield();
    }

private:
    std::atomic<uint64_t> m_now{1'000'000};
};

// The window's side: nothing to draw; the end of the run is noted.
class BenchHost : public IInstallHost {
public:
    void DisableItemButtons() override {}
    void EnableItemButtons() override {}
    void SetStatusText(const std::string&) override {}
    void ShowStatus(bool) override {}
    void SetSplashText(const std::string&) override {}
    void SetBusyTimer(bool) override {}
    bool SelectInstallItems(int32_t, const std::vector<int32_t>&, std::vector<int32_t>&,
                            std::vector<int32_t>&) override {
        return false;
    }
    void ShowRichMessage(const std::string&, const std::string&) override {}
    bool RegisterRunAtLogon(int32_t) override { return true; }
    bool UnregisterRunAtLogon() override { return true; }
    bool OpenWithShell(const std::string&) override { return true; }
    void HideForEnd() override {}
    void TerminateApplication() override { ended = true; }
    std::string CurrentTabHeaderTitle() override { return ""; }
    void RefreshBrowserOffer() override {}
    bool ended = false;
};

double Ms(WallClock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    QuietLog quiet;
    SetLogSink(&quiet);
    std::mt19937_64 pick(std::random_device{}());
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("queue-bench-" + std::to_string(pick() % 1000000000));
    std::filesystem::create_directories(root / "c");
    SimOptions options;
    options.root = root.string();
    options.currentFolder = "C:\\Disc\\";
    options.executablePath = "C:\\Disc\\KorSetup.exe";
    std::unique_ptr<Machine> machine = MakeSimMachine(options);
    machine->clock = std::make_unique<SkippingClock>();
    InstallMachine(std::move(machine));

    std::string ini = "[Config]\nItemQuantity=" + std::to_string(items + 2) +
                      "\n[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\nSilent=1\n";
    std::vector<int32_t> tab;
    for (int n = 2; n < items + 2; ++n) {
        const std::string program = "Drivers\\d" + std::to_string(n) + "\\setup.exe";
        ini += "[Item_" + std::to_string(n) + "]\nTitle=Driver " + std::to_string(n) +
               "\nSilent=1\nSilentCmd=" + program + "%%/s\n";
        Files().CreateFolders("C:\\Disc\\Drivers\\d" + std::to_string(n));
        Files().WriteFile("C:\\Disc\\" + program, "MZ");
        tab.push_back(n);
    }
    Files().CreateFolders("C:\\Disc");
    Files().WriteFile("C:\\Disc\\Setup.ini", ini);
    GetConfigReader("C:\\Disc\\Setup.ini");
    SetGlobalConfigPath("C:\\Disc\\Setup.ini");

    MainThreadQueue mainThread;
    CoreOptions coreOptions;
    coreOptions.completions = &mainThread;
    double handlersMs = 0;
    uint64_t writes = 0;
    double totalMs = 0;
    bool ended = false;
    size_t started = 0;
    {
        TKorNetCore core(coreOptions);
        BenchHost host;
        TInstallQueue queue(host, core);
        std::vector<std::vector<int32_t>> tabs;
        for (size_t at = 0; at < tab.size(); at += 100)
            tabs.emplace_back(tab.begin() + static_cast<long>(at),
                              tab.begin() + static_cast<long>(std::min(at + 100, tab.size())));
        queue.SetTabsItems(tabs);
        const auto start = WallClock::now();
        auto t0 = WallClock::now();
        queue.Item1Click(1);
        handlersMs += Ms(WallClock::now() - t0);
        const auto deadline = start + std::chrono::minutes(5);
        while (!host.ended && WallClock::now() < deadline) {
            mainThread.WaitForWork(std::chrono::milliseconds(50));
            t0 = WallClock::now();
            mainThread.RunPending();
            handlersMs += Ms(WallClock::now() - t0);
        }
        totalMs = Ms(WallClock::now() - start);
        writes = queue.Lists().Writes();
        ended = host.ended;
        started = SimProcessesOf(CurrentMachine())->Tree().Starts().size();
    }
    ReleaseConfigReader();
    ProcessObjects().ReleaseAll();
    SetGlobalConfigPath("");
    std::filesystem::remove_all(root);
    SetLogSink(nullptr);
    if (!ended) {
        std::printf("the run did not end within 5 minutes\n");
        return 1;
    }
    std::printf("install all of %d items whose installers exit at once (%zu installers started):\n", items,
                started);
    std::printf("  %.2f ms per item outside the installers (%.0f ms in all)\n", totalMs / items, totalMs);
    std::printf("  %.2f ms per item in the queue's own handlers on the main thread\n", handlersMs / items);
    std::printf("  %.2f registry writes per item (%llu in all, each flushed)\n", double(writes) / items,
                static_cast<unsigned long long>(writes));
    return 0;
}
