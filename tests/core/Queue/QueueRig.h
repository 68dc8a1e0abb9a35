#pragma once
// The install queue on a simulated machine with the real core worker: a disc in C:\Disc, a board
// profile with a working network adapter, a clock that only moves when something sleeps on it, a
// main-thread queue the test pumps and a host that records what the queue asks of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Config/ConfigReader.h"
#include "Config/Startup.h"
#include "Install/Queue/InstallQueue.h"
#include "Module/Utility/ProcessObjects.h"
#include "Network/Corethread.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimProcessTree.h"
#include "Platform/Sim/SimSession.h"
#include "Profile/SimProfile.h"
#include "QuickClock.h"
#include "TestSupport.h"
#ifdef _WIN32
#include "Platform/Win32/Win32Http.h"
#endif

namespace queuetest {

using kortest::QuickClock;

inline const std::string kWork = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup";

// What the window was asked to do, in order ("disable", "enable", "logon 3", ...).
class RecordingHost : public kor::IInstallHost {
public:
    void DisableItemButtons() override {
        calls.push_back("disable");
        buttonsEnabled = false;
    }
    void EnableItemButtons() override {
        calls.push_back("enable");
        buttonsEnabled = true;
    }
    void SetStatusText(const std::string& text) override { status = text; }
    void ShowStatus(bool visible) override { statusShown = visible; }
    void SetSplashText(const std::string& text) override { splash = text; }
    void SetBusyTimer(bool on) override {
        timer = on;
        if (!on && onTimerOff) onTimerOff();
    }
    bool SelectInstallItems(int32_t, const std::vector<int32_t>& candidates, std::vector<int32_t>& items,
                            std::vector<int32_t>& sources) override {
        calls.push_back("select");
        offered = candidates;
        if (!acceptSelection) return false;
        if (choose) return choose(candidates, items, sources);
        for (int32_t c : candidates)
            if (c > 0) {
                items.push_back(c);
                sources.push_back(1);
            }
        return true;
    }
    void ShowRichMessage(const std::string& caption, const std::string& html) override {
        calls.push_back("rich " + caption);
        richText = html;
    }
    bool RegisterRunAtLogon(int32_t item) override {
        calls.push_back("logon " + std::to_string(item));
        registered = registerWorks;
        return registerWorks;
    }
    bool UnregisterRunAtLogon() override {
        calls.push_back("unregister");
        registered = false;
        return true;
    }
    bool OpenWithShell(const std::string& target) override {
        calls.push_back("open " + target);
        return true;
    }
    void HideForEnd() override { calls.push_back("hide"); }
    void TerminateApplication() override {
        calls.push_back("terminate");
        terminated = true;
    }
    std::string CurrentTabHeaderTitle() override { return header; }
    void RefreshBrowserOffer() override { calls.push_back("browser offer"); }

    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    std::vector<std::string> calls;
    std::vector<int32_t> offered;
    bool acceptSelection = true;
    std::function<bool(const std::vector<int32_t>&, std::vector<int32_t>&, std::vector<int32_t>&)> choose;
    std::function<void()> onTimerOff; // when the busy timer stops (a completion is running)
    bool registerWorks = true;
    bool registered = false;
    bool buttonsEnabled = true;
    bool terminated = false;
    bool timer = false;
    bool statusShown = false;
    std::string status, splash, richText, header;
};

inline const std::string kWindows10 =
    "[OS]\nMajor=10\nMinor=0\nBuild=19045\nProductType=1\nArchitecture=9\nLanguageId=0409\n\n";
inline const std::string kWindows7 =
    "[OS]\nMajor=6\nMinor=1\nBuild=7601\nProductType=1\nArchitecture=9\nLanguageId=0409\n\n";

// The board with its network adapter, the adapter's driver installed unless told otherwise.
inline std::string BoardProfile(const std::string& extra = "", const std::string& os = kWindows10,
                                bool lanDriver = true) {
    return os + "[Board]\nFirmwareRecord=1\nFirmwareModel=KV-Z690\n\n" +
           "[Device.1]\nHardwareIds=PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043\nBusNumber=0\n" +
           (lanDriver ? "Class={4D36E972-E325-11CE-BFC1-08002BE10318}\n" : "") + "Description=Ethernet\n\n" +
           extra;
}

inline kor::SimOptions DiscStart() {
    kor::SimOptions options;
    options.currentFolder = "C:\\Disc\\";
    options.executablePath = "C:\\Disc\\KorSetup.exe";
    return options;
}

class QueueRig {
public:
    explicit QueueRig(const std::string& setupIni, const std::string& profileExtra = "",
                      const std::string& os = kWindows10, bool lanDriver = true)
        : machine(DiscStart()) {
        std::string path = machine.Root().Path() + "/machine.ini";
        std::ofstream(path) << BoardProfile(profileExtra, os, lanDriver);
        std::string error;
        EXPECT_TRUE(kor::LoadProfileInto(machine.Get(), path, error)) << error;
#ifdef _WIN32
        machine.Get().http = kor::MakeWin32Http();
#endif
        machine.Get().clock = std::make_unique<QuickClock>();
        processes = kor::SimProcessesOf(machine.Get());
        processes->SetProcesses({{4, 0, "System"}});
        kor::ProcessObjects().ReleaseAll();
        machine.Put("C:\\Disc\\Setup.ini", setupIni);
        config = kor::GetConfigReader("C:\\Disc\\Setup.ini");
        kor::SetGlobalConfigPath("C:\\Disc\\Setup.ini");
        kor::CoreOptions options;
        options.completions = &mainThread;
        options.servers.allowUnverified = true;
        core = std::make_unique<kor::TKorNetCore>(options);
        queue = std::make_unique<kor::TInstallQueue>(host, *core);
    }
    ~QueueRig() {
        Drain();
        queue.reset();
        core.reset();
        Drain();
        kor::SetGlobalConfigPath("");
        kor::ReleaseConfigReader();
        kor::ProcessObjects().ReleaseAll();
    }

    // Puts an installer that the simulated machine can start.
    void Program(const std::string& path) {
        machine.Put(path, "MZ");
    }

    // The program starts the queue's installs made, counted per program.
    std::map<std::string, int> Starts() {
        std::map<std::string, int> out;
        for (const kor::ShellStartRequest& s : processes->Tree().Starts())
            ++out[s.file];
        return out;
    }

    // Runs completions until done() holds; false after the time-out.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            mainThread.RunPending();
            if (done()) return true;
            mainThread.WaitForWork(std::chrono::milliseconds(5));
        }
        mainThread.RunPending();
        return done();
    }
    // Runs completions until nothing more arrives for a while.
    void Drain() {
        for (int quiet = 0; quiet < 30;) {
            quiet = mainThread.RunPending() ? 0 : quiet + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The queue has nothing in flight: the core is not busy and no completion is waiting.
    bool Idle() {
        return !(core->m_Status.load() & kor::CORE_BUSY) && core->QueuedBatches() == 0;
    }
    // Pumps until the run is idle for a moment (or the queue asked for a restart).
    bool Settle(int timeoutMs = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        int quiet = 0;
        while (std::chrono::steady_clock::now() < end) {
            quiet = mainThread.RunPending() || !Idle() ? 0 : quiet + 1;
            if (quiet > 40) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // The list as stored, or {} when absent.
    std::vector<int32_t> Stored(const char* name) {
        kor::PendingLists lists(kor::Registry());
        kor::StoredList list;
        if (!lists.Read(name, list)) return {};
        return list.ToVector();
    }
    bool KeyExists() {
        return kor::Registry().KeyExists(kor::Hive::CurrentUser, kor::kPendingKey, kor::RegView::Default);
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> out;
        for (const kor::PromptRequest& r : kor::SimPromptsOf(machine.Get())->Shown())
            out.push_back(r.key);
        return out;
    }
    void Answer(int32_t answer) {
        kor::SimPromptsOf(machine.Get())->QueueAnswer(answer);
    }
    uint32_t Restarts() {
        return kor::SimPowerOf(machine.Get())->RestartRequests();
    }
    // A new program start after a restart: a new core and queue over the same machine.
    void Restart() {
        Drain();
        queue.reset();
        core.reset();
        kor::CoreOptions options;
        options.completions = &mainThread;
        options.servers.allowUnverified = true;
        core = std::make_unique<kor::TKorNetCore>(options);
        core->SetTabsItemsData(tables);
        queue = std::make_unique<kor::TInstallQueue>(host, *core);
    }
    void SetTables(kor::TTabsItemsData t) {
        tables = std::move(t);
        core->SetTabsItemsData(tables);
    }

    kortest::ScopedSimMachine machine;
    kor::SimProcesses* processes = nullptr;
    std::shared_ptr<kor::TmiFile> config;
    kor::MainThreadQueue mainThread;
    RecordingHost host;
    kor::TTabsItemsData tables;
    std::unique_ptr<kor::TKorNetCore> core;
    std::unique_ptr<kor::TInstallQueue> queue;
};

// The selection window's answer: every candidate, those named from the server, the rest from the disc.
inline auto ChooseAll(std::vector<int32_t> fromServer) {
    return [fromServer](const std::vector<int32_t>& offered, std::vector<int32_t>& items,
                        std::vector<int32_t>& sources) {
        for (int32_t n : offered)
            if (n > 0) {
                items.push_back(n);
                const bool server = std::find(fromServer.begin(), fromServer.end(), n) != fromServer.end();
                sources.push_back(server ? 2 : 1);
            }
        return true;
    };
}

// A stored list's bytes: little-endian int32 entries.
inline std::vector<uint8_t> Bytes(const std::vector<int32_t>& entries) {
    std::vector<uint8_t> out;
    for (int32_t e : entries)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(e) >> shift));
    return out;
}

inline kor::_SetupItem Entry(int32_t item, const char* title, const char* url = "") {
    kor::_SetupItem e;
    e.m_nItem = item;
    e.m_szTitle = title;
    e.m_szURL = url;
    return e;
}

} // namespace queuetest
