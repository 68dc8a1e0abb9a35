// The app-store launcher: an installed client is started at once, a missing one is installed
// silently first and started from its uninstall entry once the user consented, the client counts
// as running only under its exact process name, and the launcher ends with the core.
#include <functional>

#include "../Execute/ExecuteRig.h"
#include "../InstallItem/InstallRig.h"
#include "Network/Dockyardexecuter.h"
#include "Platform/Registry.h"

namespace {

using installtest::InstallRig;
using installtest::kDownloads;

// Simulated paths: the installed client and the installer on the disc.
const std::string kClient = "C:\\Program Files (x86)\\Korvel\\Dockyard\\KorDockyard.exe";
const std::string kInstaller = "C:\\Disc\\Tools\\DockyardSetup.exe";

// A started program that keeps running.
kor::SimProcessSpec Running(const char* name) {
    return exectest::Proc(name, kor::kSimStartedProgram, 0, kor::kSimNever);
}

// An InstallRig with the client and installer files on the machine. Starting the client yields a
// process named kDockyardProcessName. The registry entries are left to each test.
class LauncherRig : public InstallRig {
public:
    explicit LauncherRig(const std::string& setup = "") : InstallRig(setup) {
        machine.Put(kClient, "MZ client");
        machine.Put(kInstaller, "MZ installer");
        // The client keeps running once started.
        processes->Tree().SetProgram(kClient, {Running(kor::kDockyardProcessName)});
    }

    // Writes DisplayIcon under the uninstall key in one registry view; the launcher takes the
    // client's path from this value.
    void RegisterClient(kor::RegView view) {
        kor::RegWriteString(machine.Get().Registry(), kor::Hive::LocalMachine, kor::kDockyardUninstallKey,
                            "DisplayIcon", kClient, view);
    }
    // The consent value under the current user; 0 is the declined case below.
    void Consent(uint32_t value) {
        kor::RegWriteDword(machine.Get().Registry(), kor::Hive::CurrentUser, kor::kDockyardConsentKey,
                           kor::kDockyardConsentValue, value);
    }

    // Starts a launcher. beforeInstallerReport runs once the installer has started and before the
    // main thread hears that it ended (the moment a real installer writes the registry).
    void Start(const std::string& installer, std::function<void()> beforeInstallerReport = {}) {
        // The completion stores the launcher's result. queue is the main-thread queue that Drain
        // pumps.
        ASSERT_TRUE(kor::StartDockyardExecuter(
            installer, kor::DownloadOriginOf(*core, 9), [this](int32_t r) { result = r; }, &queue));
        if (beforeInstallerReport) {
            // Waits at most about 5 s (5000 × 1 ms) for the first start request, the installer's,
            // before running the hook.
            for (int i = 0; i < 5000 && Starts().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_FALSE(Starts().empty());
            beforeInstallerReport();
        }
    }
    // Pumps the main thread until the launcher reported; its result, -1 when it never did.
    int32_t Finish() {
        // At most 500 Drain calls.
        for (int i = 0; i < 500 && result == -1; ++i)
            Drain();
        return result;
    }

    // -1 means no report yet. Tests expect 1 when the client started and 0 when the launcher gave
    // up.
    std::atomic<int32_t> result{-1};
};

TEST(DockyardExecuter, AnInstalledClientStartsAtOnceFromEitherRegistryView) {
    for (kor::RegView view : {kor::RegView::View32, kor::RegView::View64}) {
        SCOPED_TRACE(view == kor::RegView::View32 ? "32-bit view" : "64-bit view");
        LauncherRig rig;
        rig.RegisterClient(view);
        std::string other;
        ASSERT_FALSE(kor::RegReadString(
            rig.machine.Get().Registry(), kor::Hive::LocalMachine, kor::kDockyardUninstallKey, "DisplayIcon",
            other, view == kor::RegView::View32 ? kor::RegView::View64 : kor::RegView::View32));
        kortest::LogCapture log;
        rig.Start(kInstaller);
        EXPECT_EQ(rig.Finish(), 1);
        std::vector<kor::ShellStartRequest> started = rig.Starts();
        ASSERT_EQ(started.size(), 1u); // nothing installed
        EXPECT_EQ(started[0].file, kClient);
        EXPECT_EQ(started[0].parameters, "/ACTIVEPAGE=2 /SHOWNORMAL");
        EXPECT_EQ(started[0].showCmd, 1);
        EXPECT_TRUE(log.Contains("Find Dockyard path ... [" + kClient + "]"));
        EXPECT_TRUE(log.Contains("Run Dockyard ... [" + kClient + "]"));
    }
}

// The hook registers the client and consents before the launcher hears that the installer ended.
// The installer runs hidden (showCmd 0), then the client starts from its uninstall entry, so there
// are two starts.
TEST(DockyardExecuter, AfterASilentInstallWithConsentTheClientStartsFromItsUninstallEntry) {
    LauncherRig rig;
    kortest::LogCapture log;
    rig.Start(kInstaller, [&] {
        rig.RegisterClient(kor::RegView::View32);
        rig.Consent(1);
    });
    EXPECT_EQ(rig.Finish(), 1);
    std::vector<kor::ShellStartRequest> started = rig.Starts();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].file, kInstaller);
    EXPECT_EQ(started[0].parameters, "/VerySilent /ShowTCs");
    EXPECT_EQ(started[0].showCmd, 0);
    EXPECT_EQ(started[1].file, kClient);
    EXPECT_TRUE(log.Contains("Install Dockyard ... [" + kInstaller + "]"));
}

// A declined or missing consent still runs the installer (one start) but never the client. A
// folder path, or a downloads file that fails verification, starts nothing. Each case returns 0
// and leaves no launcher running.
TEST(DockyardExecuter, WithoutConsentOrInstallerTheLauncherGivesUp) {
    struct Case {
        const char* name;
        std::string installer;
        int32_t consent; // -1: the installer writes none
        size_t starts;
    } const cases[] = {
        {"the user declined", kInstaller, 0, 1},
        {"no consent value", kInstaller, -1, 1},
        {"no installer", "C:\\Disc\\", -1, 0},
        {"an unverified download", kDownloads + "\\DockyardSetup.exe", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherRig rig;
        // Put in every case, but only the last case names this file.
        rig.machine.Put(kDownloads + "\\DockyardSetup.exe", "MZ unknown");
        if (c.consent >= 0) rig.Consent(static_cast<uint32_t>(c.consent));
        rig.Start(c.installer);
        EXPECT_EQ(rig.Finish(), 0);
        EXPECT_EQ(rig.Starts().size(), c.starts);
        EXPECT_EQ(kor::RunningDockyardExecuters(), 0u);
    }
}

// The client's process appears in lower case, and the name must match exactly. The launcher
// therefore reports 0 and logs that the process did not show up.
TEST(DockyardExecuter, TheClientsProcessNameMustMatchExactly) {
    LauncherRig rig;
    rig.RegisterClient(kor::RegView::View32);
    rig.processes->Tree().SetProgram(kClient, {Running("kordockyard.exe")});
    kortest::LogCapture log;
    rig.Start(kInstaller);
    EXPECT_EQ(rig.Finish(), 0);
    EXPECT_TRUE(log.Contains("did not show up"));
}

// The installer keeps running, so the launcher waits on it. Destroying the core stops the
// launcher, which logs the break. Its completion is never posted, so result stays -1 even after a
// drain.
TEST(DockyardExecuter, EndsWithTheCoreAndNoCompletionFollows) {
    LauncherRig rig;
    rig.processes->Tree().SetProgram(kInstaller, {Running("DockyardSetup.exe")});
    kortest::LogCapture log;
    // The empty hook makes Start wait until the installer has started.
    rig.Start(kInstaller, [] {});
    ASSERT_EQ(kor::RunningDockyardExecuters(), 1u);
    rig.core.reset(); // waits for the launcher and the installer it waits for
    EXPECT_EQ(kor::RunningDockyardExecuters(), 0u);
    EXPECT_TRUE(log.Contains("Break by user terminate"));
    rig.Drain();
    EXPECT_EQ(rig.result, -1);
}

TEST(DockyardExecuter, TheLiveUpdateCommandStartsTheLauncherWithTheItemsInstaller) {
    LauncherRig rig("[Item_9]\nInstallCmd=Tools\\DockyardSetup.exe\n");
    rig.core->SetTabsItemsData(
        {{installtest::ServerItem(9, "Korvel Dockyard", "2.1", "dockyard/setup.exe")}});
    kor::_CMD cmd;
    cmd.m_nCmd = kor::CMD_LIVE_UPDATE;
    cmd.m_OnDone = [&rig](int32_t r) { rig.result = r; };
    rig.core->PostCommands(&cmd, 1);
    for (int i = 0; i < 5000 && rig.Starts().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rig.RegisterClient(kor::RegView::View32);
    rig.Consent(1);
    EXPECT_EQ(rig.Finish(), 1);
    ASSERT_EQ(rig.Starts().size(), 2u);
    EXPECT_EQ(rig.Starts()[0].file, kInstaller);
    EXPECT_EQ(rig.Starts()[1].file, kClient);
}

} // namespace
