// One install command of the core worker against real processes: a fakesetup.exe item whose
// installer starts a child that writes the uninstall entry and ends later; the tree wait must
// report the end only after that child, with the entry in place.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "Config/ConfigReader.h"
#include "Network/Corethread.h"
#include "Platform/MainThreadQueue.h"
#include "Platform/Registry.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "RealParts.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// The key the resident child writes, cleared before and after the test.
constexpr const char* kUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KorFakeLanDriver";

// FILETIME counts 100 ns steps since 1601, so dividing by 10000 gives milliseconds. This is the
// scale the end= value is compared on.
uint64_t NowSince1601Ms() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

// The "end" time a fakesetup report holds, 0 when none.
uint64_t EndOf(const std::string& report) {
    // Opening through a wide path keeps non-ASCII report paths working. The first end= line wins,
    // and a missing file or line gives 0.
    std::ifstream in(std::filesystem::path(ToWide(report)));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("end=", 0) == 0) return std::stoull(line.substr(4));
    return 0;
}

} // namespace

TEST(CoreInstallReal, AMethodOneItemEndsAfterItsChildWroteTheUninstallEntry) {
    kortest::ScopedSimMachine sim;
    coreinstall::UseRealParts(sim.Get());
    // Deleting the entry first means a leftover from an earlier run cannot satisfy the registry
    // check below.
    Registry().DeleteKeyTree(Hive::LocalMachine, kUninstallKey, RegView::Default);

    kortest::TempDir dir;
    std::string fakesetup = coreinstall::ProgramFolder() + "\\fakesetup.exe";
    // Both processes write their reports into the temporary folder, quoted so spaces in its path
    // survive.
    std::string report = " /report=\"" + dir.Path() + "\"";
    // The root installer starts a resident child, its options given in brackets, which sleeps 1500
    // ms and writes the uninstall entry with version 2.1.3. The child reports to kid.txt.
    std::string ini =
        dir.Write("Setup.ini", "[Item_1]\r\nTitle=LAN Driver\r\nInstallSrc=1\r\nInstallMethod=1\r\n"
                               "InstallCmd=" +
                                   fakesetup + "%%/id=root" + report +
                                   " /resident=[/id=kid /sleep=1500 /uninstall=KorFakeLanDriver|2.1.3" +
                                   report + "]\r\n");
    ASSERT_TRUE(GetConfigReader(ini));

    MainThreadQueue queue;
    CoreOptions options;
    options.completions = &queue;
    TKorNetCore core(options);
    bool done = false;
    int32_t started = -1;
    uint64_t doneAt = 0;
    core.PostInstall(1, 0, [&](int32_t result) {
        started = result;
        // The finish time is taken when the completion runs on this thread, not when the worker
        // finished.
        doneAt = NowSince1601Ms();
        done = true;
        core.ClearBusy();
    });
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < limit) {
        queue.WaitForWork(std::chrono::milliseconds(50));
        queue.RunPending();
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(core.m_LastResult.load(), 1);
    uint64_t kidEnd = EndOf(dir.Path() + "\\kid.txt");
    ASSERT_NE(kidEnd, 0u) << "the child never ended";
    // A completion stamped no earlier than the child's end shows the tree wait covered the child
    // and not just the root.
    EXPECT_GE(doneAt, kidEnd);
    std::string version;
    // The version is read from the entry the child wrote, proving the child ran to its end.
    EXPECT_TRUE(RegReadString(Registry(), Hive::LocalMachine, kUninstallKey, "DisplayVersion", version));
    EXPECT_EQ(version, "2.1.3");
    Registry().DeleteKeyTree(Hive::LocalMachine, kUninstallKey, RegView::Default);
    ReleaseConfigReader();
}
