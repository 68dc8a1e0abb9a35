/*
 * Checks the service helpers StopServiceAndWait, StopDependentServices, StartServiceAndWait and
 * IsServiceStopped against a simulated service manager. It also checks the parser that builds that
 * simulation from a [Services] profile section, where each line gives a state plus options such as
 * Pending, WaitHint, Dependants and the Stop or Start outcome. A stepping clock makes every wait
 * visible. Each case therefore pins the control calls issued, the log lines written and the exact
 * list of sleeps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Install/Servicemanager.h"
#include "Platform/Sim/SimServices.h"
#include "Profile/SimProfile.h"
#include "Profile/SimServicesProfile.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// Time passes only when slept, and every pause is recorded, so the timing rules show as a list.
class StepClock : public IClock {
public:
    uint64_t NowMs() override { return m_now; }
    // Advances the clock by exactly the requested time, so a helper reaches its timeout only
    // through its own sleeps.
    void SleepMs(uint32_t ms) override {
        m_now += ms;
        sleeps.push_back(ms);
    }
    std::vector<uint32_t> sleeps;

private:
    uint64_t m_now = 5000000;
};

// A simulated machine whose services come from [Services] lines and whose clock is a StepClock.
class ServiceMachine {
public:
    // Installs the services from the lines and then replaces the machine's clock; m_clock is a
    // non-owning pointer that stays valid while m_machine holds the clock.
    explicit ServiceMachine(const std::string& lines) {
        auto ini = TmiFile::FromText("[Services]\r\n" + lines);
        LoadServicesProfile(m_machine.Get(), *ini);
        auto clock = std::make_unique<StepClock>();
        m_clock = clock.get();
        m_machine.Get().clock = std::move(clock);
    }
    SimServices& Services() { return *SimServicesOf(m_machine.Get()); }
    StepClock& Clock() { return *m_clock; }

private:
    kortest::ScopedSimMachine m_machine;
    StepClock* m_clock = nullptr;
};

using Strings = std::vector<std::string>;
using Sleeps = std::vector<uint32_t>;

// Builds n sleeps of ms each for the expected lists.
Sleeps Repeat(uint32_t ms, size_t n) {
    return Sleeps(n, ms);
}

struct OperationCase {
    const char* what;
    const char* services;
    std::function<bool()> operation;
    bool result;
    Strings controls;
    Strings log;
    Sleeps sleeps;
};

// All operations share one service name, so each case differs only in its [Services] lines. A
// failed dependant stop ends StopDependentServices at once, but StopServiceAndWait still sends its
// own stop, which the manager refuses while the dependant runs.
const auto kStop = [] { return StopServiceAndWait("wuauserv"); };
const auto kStopDependants = [] { return StopDependentServices("wuauserv"); };
const auto kStart = [] { return StartServiceAndWait("wuauserv"); };

} // namespace

TEST(Services, OperationsFollowTheStatesTheManagerReports) {
    // A stop issued here is polled every 1000 ms. A stop already pending is waited out at a tenth
    // of WaitHint, held between 1000 and 10000: 50000 gives 5000, 500 gives 1000 and 900000 gives
    // 10000. A dependant's stop sleeps its whole hint. A stop gives up once more than 30 s have
    // passed: after 31 sleeps of 1000, or after 5 sleeps of 7000, since 28000 is not yet past the
    // limit.
    const OperationCase cases[] = {
        {"stopping a stopped service does nothing", "wuauserv=Stopped\r\n", kStop, true, {}, {}, {}},
        {"a stop that goes through stop pending is polled every second",
         "wuauserv=Running | Pending=3 | WaitHint=20000\r\n",
         kStop,
         true,
         {"stop wuauserv"},
         {"Stop wuauserv service successfully"},
         Repeat(1000, 4)},
        {"a stop already under way is waited for at a tenth of the hint, without a control",
         "wuauserv=StopPending | Pending=2 | WaitHint=50000\r\n",
         kStop,
         true,
         {},
         {},
         {5000, 5000}},
        {"a tenth of a small hint is raised to one second",
         "wuauserv=StopPending | Pending=2 | WaitHint=500\r\n",
         kStop,
         true,
         {},
         {},
         {1000, 1000}},
        {"a tenth of a large hint is cut to ten seconds",
         "wuauserv=StopPending | Pending=2 | WaitHint=900000\r\n",
         kStop,
         true,
         {},
         {},
         {10000, 10000}},
        {"a stop under way that never ends gives up after 30 s",
         "wuauserv=StopPending | Stop=Hang\r\n",
         kStop,
         false,
         {},
         {},
         Repeat(1000, 31)},
        {"active dependants are stopped first, deepest first",
         "wuauserv=Running | Dependants=BITS\r\nBITS=Running | Dependants=DoSvc | Pending=1 | "
         "WaitHint=2500\r\nDoSvc=Running\r\n",
         kStop,
         true,
         {"stop DoSvc", "stop BITS", "stop wuauserv"},
         {"Stop wuauserv service successfully"},
         {2500, 2500}},
        {"stopped dependants are left alone",
         "wuauserv=Running | Dependants=BITS\r\nBITS=Stopped\r\n",
         kStop,
         true,
         {"stop wuauserv"},
         {"Stop wuauserv service successfully"},
         {}},
        {"a dependant that never stops fails after 30 s, sleeping its hint",
         "wuauserv=Running | Dependants=BITS\r\nBITS=Running | Stop=Hang | WaitHint=7000\r\n",
         kStopDependants,
         false,
         {"stop BITS"},
         {},
         Repeat(7000, 5)},
        {"a service without dependants has none to stop",
         "wuauserv=Running\r\n",
         kStopDependants,
         true,
         {},
         {},
         {}},
        {"a dependant that refuses the stop fails at once",
         "wuauserv=Running | Dependants=BITS, DoSvc\r\nBITS=Running | Stop=Fail\r\nDoSvc=Running\r\n",
         kStopDependants,
         false,
         {"stop BITS"},
         {},
         {}},
        {"a dependant left running makes the service refuse its stop",
         "wuauserv=Running | Dependants=BITS\r\nBITS=Running | Stop=Fail\r\n",
         kStop,
         false,
         {"stop BITS", "stop wuauserv"},
         {},
         {}},
        {"a refused stop control ends quietly",
         "wuauserv=Running | Stop=Fail\r\n",
         kStop,
         false,
         {"stop wuauserv"},
         {},
         {}},
        {"a stop that never completes gives up after 30 s without a line",
         "wuauserv=Running | Stop=Hang\r\n",
         kStop,
         false,
         {"stop wuauserv"},
         {},
         Repeat(1000, 31)},
        {"a stopped service is started",
         "wuauserv=Stopped\r\n",
         kStart,
         true,
         {"start wuauserv"},
         {"Start wuauserv service successfully"},
         {}},
        {"a rising checkpoint keeps the start wait going past the hint",
         "wuauserv=Stopped | Pending=5 | WaitHint=1500\r\n",
         kStart,
         true,
         {"start wuauserv"},
         {"Start wuauserv service successfully"},
         Repeat(1000, 5)},
        {"a start pending without progress ends after the hint",
         "wuauserv=Stopped | Start=Hang | WaitHint=2500\r\n",
         kStart,
         false,
         {"start wuauserv"},
         {"Failure to start wuauserv service"},
         Repeat(1000, 3)},
        {"a start that stalls after some progress ends a hint after the last rise",
         "wuauserv=Stopped | Start=Hang | Pending=3 | WaitHint=2500\r\n",
         kStart,
         false,
         {"start wuauserv"},
         {"Failure to start wuauserv service"},
         Repeat(1000, 5)},
        {"a service that ends stopped failed to start",
         "wuauserv=Stopped | Start=Dies | Pending=2\r\n",
         kStart,
         false,
         {"start wuauserv"},
         {"Failure to start wuauserv service"},
         Repeat(1000, 2)},
        {"a refused start call logs nothing",
         "wuauserv=Stopped | Start=Fail\r\n",
         kStart,
         false,
         {"start wuauserv"},
         {},
         {}},
        {"a running service is not started again", "wuauserv=Running\r\n", kStart, true, {}, {}, {}},
        {"a paused service is left alone", "wuauserv=Paused\r\n", kStart, false, {}, {}, {}},
        {"a stop under way is waited out before the start",
         "wuauserv=StopPending | Pending=2 | WaitHint=30000\r\n",
         kStart,
         true,
         {"start wuauserv"},
         {"Start wuauserv service successfully"},
         Repeat(3000, 4)},
        {"a missing service is neither stopped nor started",
         "BITS=Running\r\n",
         [] { return StopServiceAndWait("wuauserv") || StartServiceAndWait("wuauserv"); },
         false,
         {},
         {},
         {}},
    };
    // Each case gets a fresh machine and log. For starts, a rising checkpoint keeps the wait going
    // beyond WaitHint, and a stall ends once a hint passes without a rise (2500 gives 3 polls). A
    // service that falls back to Stopped has failed. A paused service returns false without any
    // control.
    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceMachine machine(c.services);
        kortest::LogCapture log;
        EXPECT_EQ(c.operation(), c.result);
        EXPECT_EQ(machine.Services().Controls(), c.controls);
        EXPECT_EQ(log.Lines(), c.log);
        EXPECT_EQ(machine.Clock().sleeps, c.sleeps);
    }
}

// Stopping with a running dependant stops the dependant first; the service can then be started
// again and reads as running.
TEST(Services, StopThenStartLeavesTheServiceRunning) {
    ServiceMachine machine("wuauserv=Running | Pending=1 | Dependants=BITS\r\nBITS=Running\r\n");
    EXPECT_TRUE(StopServiceAndWait("wuauserv"));
    EXPECT_EQ(machine.Services().StateOf("BITS"), kServiceStopped);
    EXPECT_TRUE(IsServiceStopped("wuauserv"));
    EXPECT_TRUE(StartServiceAndWait("wuauserv"));
    EXPECT_EQ(machine.Services().StateOf("wuauserv"), kServiceRunning);
    EXPECT_FALSE(IsServiceStopped("wuauserv"));
}

// The name "stopped" finds the service listed as Stopped, so names compare without case; a pending
// stop and a missing service both read as not stopped.
TEST(Services, IsServiceStoppedOnlyForAStoppedServiceThatCanBeRead) {
    ServiceMachine machine("Stopped=Stopped\r\nRunning=Running\r\nStopping=StopPending | Stop=Hang\r\n");
    const struct {
        const char* name;
        bool stopped;
    } cases[] = {{"stopped", true}, {"Running", false}, {"Stopping", false}, {"Missing", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsServiceStopped(c.name), c.stopped) << c.name;
}

// With the service manager removed, every helper returns false and writes no log line.
TEST(Services, MachineWithoutServiceManagerFailsQuietly) {
    kortest::ScopedSimMachine machine;
    machine.Get().services.reset();
    kortest::LogCapture log;
    EXPECT_FALSE(StopServiceAndWait("wuauserv"));
    EXPECT_FALSE(StartServiceAndWait("wuauserv"));
    EXPECT_FALSE(StopDependentServices("wuauserv"));
    EXPECT_FALSE(IsServiceStopped("wuauserv"));
    EXPECT_TRUE(log.Lines().empty());
}

// State names ignore case, and numbers may be hex (0x0BB8 is 3000). Options split on | with or
// without spaces. Dependants are trimmed and a trailing comma is ignored. Unset options give
// outcome Ok and a 1000 ms hint.
TEST(ServicesProfile, ReadsStatesAndOptions) {
    auto ini =
        TmiFile::FromText("[Services]\r\n"
                          "wuauserv=running | WaitHint=0x0BB8 | Pending=2 | Dependants=BITS , DoSvc,\r\n"
                          "BITS=StopPending|Stop=hang|Start=Dies\r\n"
                          "DoSvc=Paused\r\n");
    Strings warnings;
    const std::vector<SimServiceSpec> s = ParseServicesProfile(*ini, warnings);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, "wuauserv");
    EXPECT_EQ(s[0].state, kServiceRunning);
    EXPECT_EQ(s[0].waitHintMs, 3000u);
    EXPECT_EQ(s[0].pendingQueries, 2u);
    EXPECT_EQ(s[0].dependants, (Strings{"BITS", "DoSvc"}));
    EXPECT_EQ(s[0].stop, SimServiceOutcome::Ok);
    EXPECT_EQ(s[1].state, kServiceStopPending);
    EXPECT_EQ(s[1].stop, SimServiceOutcome::Hang);
    EXPECT_EQ(s[1].start, SimServiceOutcome::Dies);
    EXPECT_EQ(s[1].waitHintMs, 1000u);
    EXPECT_EQ(s[2].state, kServicePaused);
}

// An unreadable state drops the service, while any other bad part only warns and keeps it. Dies is
// accepted for Start but not for Stop, Pending must fit in 32 bits, and every dependant must
// itself be listed.
TEST(ServicesProfile, WarnsAboutEachUnreadablePart) {
    const struct {
        const char* line;
        const char* warning;
        size_t services;
    } cases[] = {
        {"A=Sleeping", "[Services] A: not a state: Sleeping", 0},
        {"A=", "[Services] A: not a state: ", 0},
        {"A=Running | Colour=red", "[Services] A: unknown option Colour=red", 1},
        {"A=Running | WaitHint=soon", "[Services] A.WaitHint: not a number: soon", 1},
        {"A=Running | Pending=0x100000000", "[Services] A.Pending: above 4294967295: 0x100000000", 1},
        {"A=Running | Stop=Dies", "[Services] A.Stop: not an outcome: Dies", 1},
        {"A=Running | Dependants=Ghost", "[Services] A: dependant not listed: Ghost", 1},
    };
    for (const auto& c : cases) {
        auto ini = TmiFile::FromText(std::string("[Services]\r\n") + c.line + "\r\n");
        Strings warnings;
        EXPECT_EQ(ParseServicesProfile(*ini, warnings).size(), c.services) << c.line;
        EXPECT_EQ(warnings, Strings{c.warning}) << c.line;
    }
}

// The [Services] section is read as part of a full profile file beside [OS] and raises no warning
// that mentions it.
TEST(ServicesProfile, LoadedWithTheRestOfTheProfile) {
    kortest::TempDir dir;
    const std::string path = dir.Write("pc.ini", "[OS]\r\nMajor=6\r\n[Services]\r\nwuauserv=Stopped\r\n");
    kortest::ScopedSimMachine machine;
    kortest::LogCapture log;
    std::string error;
    ASSERT_TRUE(LoadProfileInto(machine.Get(), path, error)) << error;
    EXPECT_FALSE(log.Contains("Services")); // a known section, without warnings
    EXPECT_TRUE(IsServiceStopped("wuauserv"));
    EXPECT_FALSE(IsServiceStopped("BITS"));
}
