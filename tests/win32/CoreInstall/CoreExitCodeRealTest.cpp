// Installer exit codes with real processes: fakesetup.exe ends with the code its /exit option
// names, and the core records it; with [Config] UseExitCodes=1 the code decides the result. For a
// process tree the started process's code counts, not that of a child it waited for.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>

#include "Config/ConfigReader.h"
#include "Network/Corethread.h"
#include "Platform/MainThreadQueue.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "RealParts.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// What one install ended with. done stays false if the completion never ran within the time limit.
struct Outcome {
    bool done = false;
    int32_t result = -1;
    int64_t exitCode = 0;
};

// Loads the configuration, runs item 1 through a fresh core and pumps completions on this thread
// until the callback fires or 60 s pass.
Outcome InstallOnce(const std::string& setupIni) {
    kortest::TempDir dir;
    EXPECT_TRUE(GetConfigReader(dir.Write("Setup.ini", setupIni)));
    MainThreadQueue queue;
    CoreOptions options;
    options.completions = &queue;
    Outcome out;
    {
        // The inner scope destroys the core before the configuration reader is released.
        TKorNetCore core(options);
        core.PostInstall(1, 1, [&](int32_t result) {
            out.result = result;
            out.done = true;
            // The callback clears the core's busy state itself once the result is recorded.
            core.ClearBusy();
        });
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!out.done && std::chrono::steady_clock::now() < limit) {
            // Completions arrive through the queue and run only when RunPending is called here, so
            // the callback runs on this thread.
            queue.WaitForWork(std::chrono::milliseconds(50));
            queue.RunPending();
        }
        // The last exit code is read while the core still exists.
        out.exitCode = core.m_LastExitCode.load();
    }
    ReleaseConfigReader();
    return out;
}

TEST(CoreExitCodeReal, FakeInstallersExitCodeDecidesWithTheSetting) {
    kortest::ScopedSimMachine sim;
    coreinstall::UseRealParts(sim.Get());
    const std::string fakesetup = coreinstall::ProgramFolder() + "\\fakesetup.exe";

    // 0xC0000005 does not fit an int and so stays positive in int64_t, 3221225477. The recorded
    // code must therefore be the unsigned process code, not a sign-extended one. "error without
    // the key" shows that without UseExitCodes, 1603 is recorded but the result stays 1.
    struct Case {
        const char* what;
        bool useExitCodes;
        int32_t method;
        const char* options;
        int32_t result;
        int64_t exitCode;
    } cases[] = {
        {"done", true, 0, "/exit=0", 1, 0},
        {"restart needed", true, 0, "/exit=3010", 1, 3010},
        {"restart started", true, 0, "/exit=1641", 1, 1641},
        {"installer error", true, 0, "/exit=1603", 0, 1603},
        {"error without the key", false, 0, "/exit=1603", 1, 1603},
        {"hex code", true, 0, "/exit=0xC0000005", 0, 0xC0000005},
        {"tree: the root's code", true, 1, "/exit=3010 /wait /child=[/exit=1603 /sleep=300]", 1, 3010},
        {"tree: a failing root", true, 1, "/exit=2 /child=[/exit=0 /sleep=300]", 0, 2},
        {"unknown option ends with 87", true, 0, "/nonsense", 0, 87},
    };
    for (const Case& c : cases) {
        // The [Config] section is present only when the case asks for it. For "restart needed" the
        // result is [Config] UseExitCodes=1, then [Item_1] with InstallMethod=0 and
        // SilentCmd=<folder>\fakesetup.exe%%/exit=3010.
        std::string ini =
            std::string(c.useExitCodes ? "[Config]\r\nUseExitCodes=1\r\n" : "") +
            "[Item_1]\r\nTitle=Fake\r\nInstallSrc=1\r\nInstallMethod=" + std::to_string(c.method) +
            "\r\nSilentCmd=" + fakesetup + "%%" + c.options + "\r\n";
        Outcome out = InstallOnce(ini);
        // A case that never finished stops the whole test, and every failure is labelled with the
        // case's name.
        ASSERT_TRUE(out.done) << c.what;
        EXPECT_EQ(out.result, c.result) << c.what;
        EXPECT_EQ(out.exitCode, c.exitCode) << c.what;
    }
}

} // namespace
