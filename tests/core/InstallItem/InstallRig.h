#pragma once
// A core worker on a simulated machine with a Setup.ini, a main-thread queue the test pumps, and
// a clock that only moves when something sleeps on it (each sleep also yields a millisecond of
// real time, so threads that wait on it do not spin).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Config/ConfigReader.h"
#include "Install/ExecuteProgram.h"
#include "Install/InstallItem.h"
#include "Network/Corethread.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimProcessTree.h"
#include "Platform/Sim/SimSession.h"
#include "QuickClock.h"
#include "TestSupport.h"

namespace installtest {

using kortest::QuickClock;

// Where the simulated machine keeps downloads for the program C:\Disc\KorSetup.exe.
inline const std::string kWork = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup";
inline const std::string kDownloads = kWork + "_";

inline kor::SimOptions DiscStart() {
    kor::SimOptions options;
    options.currentFolder = "C:\\Disc\\";
    options.executablePath = "C:\\Disc\\KorSetup.exe";
    return options;
}

inline kor::_SetupItem ServerItem(int32_t item, const char* title, const char* version, const char* url,
                                  const char* file = "", const char* params = "") {
    return kor::_SetupItem{.m_nItem = item,
                           .m_szTitle = title,
                           .m_szInstalledVersion = "",
                           .m_szServerVersion = version,
                           .m_szURL = url,
                           .m_szFileExecute = file,
                           .m_szFileParameter = params,
                           .m_szSha256 = ""};
}

class InstallRig {
public:
    explicit InstallRig(const std::string& setupIni, bool allowUnverified = false) : machine(DiscStart()) {
        machine.Get().clock = std::make_unique<QuickClock>(std::chrono::milliseconds(1));
        processes = kor::SimProcessesOf(machine.Get());
        processes->SetProcesses({{4, 0, "System"}});
        machine.Put("C:\\Disc\\Setup.ini", setupIni);
        config = kor::GetConfigReader("C:\\Disc\\Setup.ini");
        kor::CoreOptions options;
        options.completions = &queue;
        options.servers.allowUnverified = allowUnverified;
        core = std::make_unique<kor::TKorNetCore>(options);
    }
    ~InstallRig() {
        Drain();
        core.reset();
        Drain();
    }

    // Runs the install command on this thread and waits for its run and completion; the result
    // onDone got, -1 when it never ran.
    int32_t Install(int32_t item, int32_t mode) {
        int32_t result = -1;
        kor::InstallItem(*core, item, mode, [&result](int32_t r) { result = r; });
        if (kor::ExecuteProgram* run = core->CurrentInstall()) run->Wait();
        Drain();
        return result;
    }

    // Runs what the jobs posted until nothing more arrives (pre-commands free themselves there).
    void Drain() {
        for (int quiet = 0; quiet < 20;) {
            quiet = queue.RunPending() ? 0 : quiet + 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::vector<kor::ShellStartRequest> Starts() { return processes->Tree().Starts(); }
    kor::SimTrust& Trust() { return *kor::SimTrustOf(machine.Get()); }

    kortest::ScopedSimMachine machine;
    kor::SimProcesses* processes = nullptr;
    std::shared_ptr<kor::TmiFile> config;
    kor::MainThreadQueue queue;
    std::unique_ptr<kor::TKorNetCore> core;
};

} // namespace installtest
