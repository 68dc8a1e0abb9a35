// The single-instance guard and the process-entry decision over the simulated machine.
#include <gtest/gtest.h>

#include <cstring>

#include "Config/CommandLine.h"
#include "Config/ProgMutex.h"
#include "Config/Startup.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimRegistry.h"
#include "TestSupport.h"

namespace {

// The executable name is used both as the mutex name and as the name of the registered message.
const std::string kExe = "KorSetup.exe";
// This HKCU key holds the published message number in the value RegisterMessage.
const std::string kKey = "Software\\KorSetup.exe";

// Counts how often each reaction fires. Reactions returns the close counter first and the
// bring-to-front counter second, and captures this, so a Calls object must outlive any guard given
// its reactions.
struct Calls {
    int close = 0;
    int front = 0;
    kor::ProgMutexReactions Reactions() {
        return {[this] { ++close; }, [this] { ++front; }};
    }
};

class ProgMutexTest : public ::testing::Test {
protected:
    kortest::ScopedSimMachine sim;
    kor::SimMessages& Messages() { return *kor::SimMessagesOf(sim.Get()); }
    kor::SimProcesses& Processes() { return *kor::SimProcessesOf(sim.Get()); }
    kor::SimClock& Clock() { return *kor::SimClockOf(sim.Get()); }
    // The number is accepted only as a four-byte REG_BINARY value, copied into host byte order. A
    // wrong size records a failure and returns false.
    bool ReadPublished(uint32_t& number) {
        kor::RegValue v;
        if (!sim.Get().Registry().ReadValue(kor::Hive::CurrentUser, kKey, "RegisterMessage",
                                            kor::RegView::Default, v))
            return false;
        EXPECT_EQ(v.type, kor::kRegBinary);
        EXPECT_EQ(v.data.size(), 4u);
        if (v.data.size() != 4) return false;
        std::memcpy(&number, v.data.data(), 4);
        return true;
    }
};

// The first instance holds the mutex, owns a notify window, registers a message named after the
// executable and publishes its number. It broadcasts nothing. The key is volatile, so it is gone
// after a simulated restart.
TEST_F(ProgMutexTest, FirstInstancePublishesItsMessageInAVolatileKey) {
    Calls calls;
    kor::TProgMutex first(kExe, "\"C:\\DISC\\KORSETUP.EXE\"", calls.Reactions());
    ASSERT_NE(first.NotifyWindow(), nullptr);
    EXPECT_NE(first.RegisteredMessage(), 0u);
    EXPECT_EQ(first.RegisteredMessage(), Messages().RegisterMessage(kExe)); // named after the executable
    EXPECT_TRUE(Processes().MutexExists(kExe));
    uint32_t published = 0;
    ASSERT_TRUE(ReadPublished(published));
    EXPECT_EQ(published, first.RegisteredMessage());
    EXPECT_TRUE(Messages().Broadcasts().empty());

    kor::SimRegistryOf(sim.Get())->SimulateRestart();
    EXPECT_FALSE(sim.Get().Registry().KeyExists(kor::Hive::CurrentUser, kKey, kor::RegView::Default));
}

// A later instance gets no window and reads the published number. It broadcasts code 2, which
// fires only the first instance's bring-to-front reaction.
TEST_F(ProgMutexTest, SecondInstanceBringsTheFirstForward) {
    Calls calls;
    kor::TProgMutex first(kExe, "", calls.Reactions());
    Calls second;
    kor::TProgMutex other(kExe, "\"C:\\DISC\\KORSETUP.EXE\"", second.Reactions());
    EXPECT_EQ(other.NotifyWindow(), nullptr);
    EXPECT_EQ(other.RegisteredMessage(), first.RegisteredMessage());
    auto posted = Messages().Broadcasts();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, first.RegisteredMessage());
    EXPECT_EQ(posted[0].wParam, 2u);
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_EQ(calls.front, 1);
    EXPECT_EQ(calls.close, 0);
    EXPECT_EQ(second.front + second.close, 0); // the second one has no window
}

// /UNINSTALL sends code 1, which fires the close reaction, and then waits 200 ms. The manual clock
// makes that wait exact. Empty reactions are allowed.
TEST_F(ProgMutexTest, UninstallAsksTheFirstToCloseAndWaits) {
    Clock().manual = true;
    Calls calls;
    kor::TProgMutex first(kExe, "", calls.Reactions());
    uint64_t before = Clock().NowMs();
    kor::TProgMutex other(kExe, "X.EXE /UNINSTALL", {});
    EXPECT_EQ(other.NotifyWindow(), nullptr);
    ASSERT_EQ(Messages().Broadcasts().size(), 1u);
    EXPECT_EQ(Messages().Broadcasts()[0].wParam, 1u);
    EXPECT_EQ(calls.close, 1);
    EXPECT_EQ(calls.front, 0);
    EXPECT_EQ(Clock().NowMs() - before, 200u);
}

// An uninstall start with no instance running takes nothing: no mutex, no key, no message number
// and no broadcast.
TEST_F(ProgMutexTest, UninstallWithoutRunningInstanceLeavesNothingBehind) {
    kor::TProgMutex guard(kExe, "\"C:\\DISC\\KORSETUP.EXE\" /UNINSTALL", {});
    EXPECT_EQ(guard.NotifyWindow(), nullptr);
    EXPECT_EQ(guard.RegisteredMessage(), 0u);
    EXPECT_FALSE(Processes().MutexExists(kExe));
    EXPECT_FALSE(sim.Get().Registry().KeyExists(kor::Hive::CurrentUser, kKey, kor::RegView::Default));
    EXPECT_TRUE(Messages().Broadcasts().empty());
}

// A held mutex with no published number gives message 0 and no broadcast. A two-byte value is
// refused the same way.
TEST_F(ProgMutexTest, RunningInstanceWithoutPublishedNumberGetsNoMessage) {
    auto held = Processes().CreateMutex(kExe); // another instance whose registry write failed
    kor::TProgMutex guard(kExe, "", {});
    EXPECT_EQ(guard.NotifyWindow(), nullptr);
    EXPECT_EQ(guard.RegisteredMessage(), 0u);
    EXPECT_TRUE(Messages().Broadcasts().empty());

    // A value of the wrong size is not a message number either.
    ASSERT_TRUE(
        kor::RegWriteBinary(sim.Get().Registry(), kor::Hive::CurrentUser, kKey, "RegisterMessage", {1, 2}));
    kor::TProgMutex again(kExe, "", {});
    EXPECT_EQ(again.RegisteredMessage(), 0u);
    EXPECT_TRUE(Messages().Broadcasts().empty());
}

// Only this guard's own number with code 1 or 2 triggers a reaction. Other numbers, number 0 and
// code 3 are ignored.
TEST_F(ProgMutexTest, WindowReactsOnlyToItsMessageAndKnownCodes) {
    Calls calls;
    kor::TProgMutex first(kExe, "", calls.Reactions());
    const uint32_t mine = first.RegisteredMessage();
    Messages().Broadcast(mine, 3, 0);
    Messages().Broadcast(mine + 1, 1, 0);
    Messages().Broadcast(mine + 1, 2, 0);
    Messages().Broadcast(0, 1, 0);
    EXPECT_EQ(calls.close + calls.front, 0);
    Messages().Broadcast(mine, 1, 0);
    EXPECT_EQ(calls.close, 1);
}

// Destroying the guard frees the mutex and the window, so a broadcast then reaches no reaction,
// and the next guard becomes the first instance again.
TEST_F(ProgMutexTest, EndingTheFirstInstanceFreesTheName) {
    Calls calls;
    {
        kor::TProgMutex first(kExe, "", calls.Reactions());
        ASSERT_NE(first.NotifyWindow(), nullptr);
    }
    EXPECT_FALSE(Processes().MutexExists(kExe));
    Messages().Broadcast(Messages().RegisterMessage(kExe), 2, 0); // the old window is gone
    EXPECT_EQ(calls.front, 0);
    kor::TProgMutex next(kExe, "", {});
    EXPECT_NE(next.NotifyWindow(), nullptr);
}

// --- process entry -------------------------------------------------------------------------

struct EntryCase {
    // The last two fields are the expected outcome. createsInstallerMutex states whether the entry
    // holds the KORVEL_SCD_INSTALLER mutex afterwards.
    const char* name;
    const char* exePath;
    const char* arguments;
    bool cdRom;
    std::vector<kor::ProcessInfo> processes;
    // Set when another process already holds KORVEL_SCD_INSTALLER.
    bool installerMutexHeld;
    bool ownMutexHeld;
    kor::EntryAction action;
    bool createsInstallerMutex;
};

// For a start that is not from a disc, Live Update and a held installer mutex are not checked, and
// the installer mutex is always taken. For a disc start, a running Quillon.exe or a held installer
// mutex shows the Live Update notice. The process list does not exclude the program itself. A held
// own mutex, or an uninstall in either case of letters with nothing running, exits silently.
TEST(ProcessEntry, Decisions) {
    using kor::EntryAction;
    const std::vector<kor::ProcessInfo> none;
    const std::vector<kor::ProcessInfo> liveUpdate = {{7, 1, "Quillon.exe"}};
    const EntryCase cases[] = {
        {"plain start", "C:\\Disc\\KorSetup.exe", "", false, none, false, false, EntryAction::Run, true},
        {"installed copy while the disc copy runs: the mutex is not tested", "C:\\Disc\\KorSetup.exe", "",
         false, none, true, false, EntryAction::Run, true},
        {"installed copy while Live Update runs", "C:\\Disc\\KorSetup.exe", "", false, liveUpdate, false,
         false, EntryAction::Run, true},
        {"disc start, nothing else runs", "D:\\KorSetup.exe", "", true, none, false, false, EntryAction::Run,
         true},
        {"disc start while Live Update runs", "D:\\KorSetup.exe", "", true, liveUpdate, false, false,
         EntryAction::ShowLiveUpdateRunning, false},
        {"disc start while another copy holds the installer mutex", "D:\\KorSetup.exe", "", true, none, true,
         false, EntryAction::ShowLiveUpdateRunning, false},
        {"disc start of a copy named Quillon.exe finds itself", "D:\\Quillon.exe", "", true, liveUpdate,
         false, false, EntryAction::ShowLiveUpdateRunning, false},
        {"disc start, same executable runs", "D:\\KorSetup.exe", "", true, none, false, true,
         EntryAction::ExitSilently, false},
        {"same executable runs, not from disc", "C:\\Disc\\KorSetup.exe", "", false, none, false, true,
         EntryAction::ExitSilently, true},
        {"uninstall without a running instance", "C:\\Disc\\KorSetup.exe", " /UNINSTALL", false, none, false,
         false, EntryAction::ExitSilently, true},
        {"uninstall from disc without a running instance", "D:\\KorSetup.exe", " /uninstall", true, none,
         false, false, EntryAction::ExitSilently, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kor::SimOptions options;
        options.executablePath = c.exePath;
        options.commandLine = "\"" + std::string(c.exePath) + "\"" + c.arguments;
        kortest::ScopedSimMachine sim(options);
        // Drive D is type 5 for disc starts and 3 otherwise, which decides discStart.
        kor::SimShellOf(sim.Get())->SetDriveType('D', c.cdRom ? 5 : 3);
        auto& processes = *kor::SimProcessesOf(sim.Get());
        processes.SetProcesses(c.processes);
        std::unique_ptr<kor::INamedObject> installer, own;
        if (c.installerMutexHeld) installer = processes.CreateMutex("KORVEL_SCD_INSTALLER");
        if (c.ownMutexHeld) own = processes.CreateMutex(kor::FileNameOf(c.exePath));

        kor::ProcessEntry entry = kor::DecideProcessEntry({});
        EXPECT_EQ(entry.action, c.action);
        EXPECT_EQ(entry.discStart, c.cdRom);
        EXPECT_EQ(entry.installerMutex != nullptr, c.createsInstallerMutex);
        if (c.action == EntryAction::Run) {
            ASSERT_NE(entry.progMutex, nullptr);
            EXPECT_NE(entry.progMutex->NotifyWindow(), nullptr);
        }
        // Checked only when the test holds no installer mutex itself, since its own object would
        // make MutexExists true regardless.
        if (!c.installerMutexHeld) {
            EXPECT_EQ(processes.MutexExists("KORVEL_SCD_INSTALLER"), c.createsInstallerMutex);
        }
    }
}

// An uninstall start through DecideProcessEntry leaves neither the guard mutex nor the published
// key.
TEST(ProcessEntry, UninstallLeavesNoRegistryValue) {
    kor::SimOptions options;
    options.commandLine = "\"C:\\Disc\\KorSetup.exe\" /UNINSTALL";
    kortest::ScopedSimMachine sim(options);
    kor::ProcessEntry entry = kor::DecideProcessEntry({});
    EXPECT_EQ(entry.action, kor::EntryAction::ExitSilently);
    EXPECT_FALSE(kor::SimProcessesOf(sim.Get())->MutexExists("KorSetup.exe"));
    EXPECT_FALSE(sim.Get().Registry().KeyExists(kor::Hive::CurrentUser, kKey, kor::RegView::Default));
}

// With /second the installer mutex is taken first, then the hook waits for the previous instance,
// then a 7000 ms delay follows, and only then is the guard taken.
TEST(ProcessEntry, SecondStartWaitsForThePreviousWindowThenSevenSeconds) {
    kor::SimOptions options;
    options.commandLine = "\"C:\\Disc\\KorSetup.exe\" /second";
    kortest::ScopedSimMachine sim(options);
    auto& clock = *kor::SimClockOf(sim.Get());
    clock.manual = true;
    uint64_t start = clock.NowMs();
    std::vector<std::string> order;
    kor::ProcessEntryHooks hooks;
    hooks.waitForPreviousInstance = [&] {
        order.push_back("wait");
        // The guard is taken only after the previous instance is gone.
        EXPECT_FALSE(kor::SimProcessesOf(sim.Get())->MutexExists("KorSetup.exe"));
        EXPECT_TRUE(kor::SimProcessesOf(sim.Get())->MutexExists("KORVEL_SCD_INSTALLER"));
    };
    kor::ProcessEntry entry = kor::DecideProcessEntry(hooks);
    EXPECT_EQ(entry.action, kor::EntryAction::Run);
    EXPECT_EQ(order, std::vector<std::string>{"wait"});
    EXPECT_EQ(clock.NowMs() - start, 7000u);
}

// The previous start's mutexes are released inside the hook. Because the disc checks run after the
// wait, they find nothing held and the start runs, holding both mutexes.
TEST(ProcessEntry, RestartedDiscStartWaitsBeforeTestingWhatThePreviousStartHolds) {
    kor::SimOptions options;
    options.executablePath = "D:\\KorSetup.exe";
    options.commandLine = "\"D:\\KorSetup.exe\" /SECOND";
    kortest::ScopedSimMachine sim(options);
    kor::SimShellOf(sim.Get())->SetDriveType('D', 5);
    auto& clock = *kor::SimClockOf(sim.Get());
    clock.manual = true;
    auto& processes = *kor::SimProcessesOf(sim.Get());
    // The previous start, ending: it holds its guard and the installer mutex until the wait is over.
    std::unique_ptr<kor::INamedObject> guard = processes.CreateMutex("KorSetup.exe");
    std::unique_ptr<kor::INamedObject> installer = processes.CreateMutex("KORVEL_SCD_INSTALLER");
    int waits = 0;
    kor::ProcessEntryHooks hooks;
    hooks.waitForPreviousInstance = [&] {
        ++waits;
        guard.reset();
        installer.reset();
    };
    const uint64_t start = clock.NowMs();
    kor::ProcessEntry entry = kor::DecideProcessEntry(hooks);
    EXPECT_EQ(entry.action, kor::EntryAction::Run);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(clock.NowMs() - start, 7000u);
    ASSERT_NE(entry.progMutex, nullptr);
    EXPECT_NE(entry.progMutex->NotifyWindow(), nullptr);
    EXPECT_NE(entry.installerMutex, nullptr);
}

// hooks.reactions are handed to the guard that DecideProcessEntry creates. So when a later
// instance starts, the caller's bring-to-front reaction fires once.
TEST(ProcessEntry, RunningGuardAnswersTheCallersReactions) {
    kortest::ScopedSimMachine sim;
    Calls calls;
    kor::ProcessEntryHooks hooks;
    hooks.reactions = calls.Reactions();
    kor::ProcessEntry entry = kor::DecideProcessEntry(hooks);
    ASSERT_EQ(entry.action, kor::EntryAction::Run);
    kor::TProgMutex later("KorSetup.exe", "", {});
    EXPECT_EQ(calls.front, 1);
}

} // namespace
