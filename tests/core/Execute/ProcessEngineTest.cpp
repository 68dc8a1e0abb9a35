// The process-tree monitor: which events make a process a member, when the tree counts as finished,
// and the fallback to watching the process list when the system gives no events.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ExecuteRig.h"
#include "Install/ProcessEngine.h"

namespace {

using exectest::Proc;
using kor::kSimNever;
using kor::ProcessEvent;
using kor::ProcessEventKind;
using kor::SimProcessSpec;

ProcessEvent Started(uint32_t pid, uint32_t parent) {
    return {ProcessEventKind::Start, pid, parent, true, true, "x.exe"};
}
ProcessEvent Stopped(uint32_t pid) {
    return {ProcessEventKind::Stop, pid, 0, true, true, "x.exe"};
}

// A monitor whose root is a started program that runs until stopped by the test's events.
struct Monitored : exectest::Rig {
    Monitored() {
        Tree().SetProgram("setup.exe", {Proc("setup.exe", kor::kSimStartedProgram, 0, kSimNever)});
        kor::ExeParameter exe;
        exe.InstallPath = "C:\\Drv\\setup.exe";
        EXPECT_TRUE(engine.StartMonitored(exe));
        root = Tree().LastStartPids().front();
    }
    kor::ProcessEngine engine;
    uint32_t root = 0;
};

TEST(ProcessEngine, ARootWithoutChildrenEndsByItsStopEvent) {
    Monitored m;
    kortest::LogCapture log;
    EXPECT_FALSE(m.engine.IsTreeFinished());
    EXPECT_TRUE(log.Contains("this->mLimitMonitorPID.size() < 2"));
    m.engine.OnProcessDeleted(Stopped(m.root));
    EXPECT_TRUE(m.engine.IsTreeFinished());
}

TEST(ProcessEngine, ForeignEventsOnlyFillTheTemporarySet) {
    Monitored m;
    m.engine.OnProcessCreated(Started(777, 4));
    m.engine.OnProcessDeleted(Stopped(778));
    auto sets = m.engine.Snapshot();
    EXPECT_EQ(sets.tree, (std::set<uint32_t>{m.root}));
    EXPECT_EQ(sets.tmpDeleted, (std::set<uint32_t>{778}));
    EXPECT_TRUE(sets.deleted.empty());
    EXPECT_FALSE(m.engine.IsTreeFinished());
}

TEST(ProcessEngine, AStopBeforeItsStartCountsAsCreatedAndEnded) {
    Monitored m;
    kortest::LogCapture log;
    m.engine.OnProcessDeleted(Stopped(900));
    m.engine.OnProcessCreated(Started(900, m.root));
    auto sets = m.engine.Snapshot();
    EXPECT_EQ(sets.tree, (std::set<uint32_t>{m.root, 900}));
    EXPECT_EQ(sets.deleted, (std::set<uint32_t>{900}));
    EXPECT_TRUE(sets.tmpDeleted.empty());
    EXPECT_TRUE(log.Contains("Tmp Delete PID = 900"));
    m.engine.OnProcessDeleted(Stopped(m.root));
    EXPECT_TRUE(m.engine.IsTreeFinished());
}

TEST(ProcessEngine, GrandchildrenJoinTheTreeAndOnlyFourMembersDecide) {
    Monitored m;
    // Ids above the root's keep the sets' order equal to the start order.
    uint32_t child = m.root + 100, grandchild = m.root + 200;
    m.engine.OnProcessCreated(Started(child, m.root));
    m.engine.OnProcessCreated(Started(grandchild, child));
    m.engine.OnProcessCreated(Started(m.root + 300, grandchild));
    m.engine.OnProcessCreated(Started(m.root + 400, m.root)); // fifth member: in the tree only
    m.engine.OnProcessCreated(Started(m.root + 300, m.root)); // a repeated start changes nothing
    auto sets = m.engine.Snapshot();
    EXPECT_EQ(sets.tree.size(), 5u);
    EXPECT_EQ(sets.limit, (std::set<uint32_t>{m.root, child, grandchild, m.root + 300}));
}

TEST(ProcessEngine, TheFirstMembersDecideWhileTheRootAndLaterOnesStillRun) {
    Monitored m;
    // Real processes of the simulated machine, so opening them tells whether they run.
    auto pids = [&](uint64_t endMs) {
        return m.Tree().Launch({Proc("child.exe", kor::kSimForeign, 0, endMs)});
    };
    uint32_t early = pids(1000);
    uint32_t later = pids(kSimNever);
    m.engine.OnProcessCreated(Started(early, m.root));
    m.engine.OnProcessCreated(Started(later, m.root));
    kortest::LogCapture log;
    EXPECT_FALSE(m.engine.IsTreeFinished()); // both children run
    m.machine.Get().Clock().SleepMs(1000);
    EXPECT_FALSE(m.engine.IsTreeFinished()); // the later one is a limit member too and still runs

    // With four members ahead of it, a resident program does not hold the run.
    Monitored n;
    std::vector<uint32_t> first;
    for (int i = 0; i < 3; ++i) {
        first.push_back(n.Tree().Launch({Proc("c.exe", kor::kSimForeign, 0, 500)}));
        n.engine.OnProcessCreated(Started(first.back(), n.root));
    }
    uint32_t resident = n.Tree().Launch({Proc("tray.exe", kor::kSimForeign, 0, kSimNever)});
    n.engine.OnProcessCreated(Started(resident, n.root));
    EXPECT_FALSE(n.engine.IsTreeFinished());
    n.machine.Get().Clock().SleepMs(500);
    EXPECT_TRUE(n.engine.IsTreeFinished()); // the root still runs: it is not looked at
    EXPECT_TRUE(log.Contains("this->mLimitMonitorPID[0] = " + std::to_string(n.root)));
    EXPECT_TRUE(log.Contains("this->mLimitMonitorPID[3] = " + std::to_string(first[2])));
}

// Two sources together report most processes twice, each in its own order: a late copy of a start
// after the end, an end from one before the start from the other. The sets come out as from one.
TEST(ProcessEngine, EventsFromTwoSourcesCountOnce) {
    // S: start, P: stop; member 1 is the root's child, 2 the grandchild, 0 the root itself.
    const struct {
        const char* name;
        const char* events;
    } cases[] = {
        {"one source", "S1 S2 P2 P1"},
        {"each twice at once", "S1 S1 S2 S2 P2 P2 P1 P1"},
        {"the second source late", "S1 S2 P2 P1 S1 S2 P2 P1"},
        {"an end before the other's start", "S1 P2 S2 P2 P1 S1 P1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Monitored m;
        const uint32_t ids[] = {m.root, m.root + 100, m.root + 200};
        const uint32_t parents[] = {0, m.root, m.root + 100};
        std::istringstream steps(c.events);
        for (std::string step; steps >> step;) {
            const int member = step[1] - '0';
            if (step[0] == 'S')
                m.engine.OnProcessCreated(Started(ids[member], parents[member]));
            else
                m.engine.OnProcessDeleted(Stopped(ids[member]));
        }
        auto sets = m.engine.Snapshot();
        EXPECT_EQ(sets.tree, (std::set<uint32_t>{ids[0], ids[1], ids[2]}));
        EXPECT_EQ(sets.deleted, (std::set<uint32_t>{ids[1], ids[2]}));
        EXPECT_TRUE(sets.tmpDeleted.empty());
        EXPECT_EQ(sets.limit, sets.tree);
        m.engine.OnProcessDeleted(Stopped(m.root));
        m.engine.OnProcessDeleted(Stopped(m.root));
        EXPECT_EQ(m.engine.Snapshot().deleted, sets.tree);
    }
}

TEST(ProcessEngine, AMemberThatRefusesToOpenCountsAsEnded) {
    Monitored m;
    SimProcessSpec guarded = Proc("svc.exe", kor::kSimForeign, 0, kSimNever);
    guarded.canOpen = false;
    m.engine.OnProcessCreated(Started(m.Tree().Launch({guarded}), m.root));
    EXPECT_TRUE(m.engine.IsTreeFinished());
}

struct SourceCase {
    const char* name;
    bool connectFails, startFails, stopFails;
    const char* source;
    const char* logged; // empty: nothing about a fallback
};

TEST(ProcessEngine, FallsBackToTheProcessListWhenSystemEventsFail) {
    const SourceCase cases[] = {
        {"system events", false, false, false, "simulated", ""},
        {"no connection", true, false, false, "snapshot", "no simulated connection"},
        {"no start subscription", false, true, false, "snapshot", "no simulated subscription"},
        {"no stop subscription", false, false, true, "snapshot", "no simulated subscription"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exectest::Rig rig;
        rig.Tree().connectFails = c.connectFails;
        rig.Tree().startSubscribeFails = c.startFails;
        rig.Tree().stopSubscribeFails = c.stopFails;
        kortest::LogCapture log;
        kor::ProcessEngine engine;
        ASSERT_TRUE(engine.ConnectEvents());
        EXPECT_EQ(engine.SourceName(), c.source);
        EXPECT_EQ(log.Contains("watching the process list instead"), *c.logged != 0);
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(c.logged));
        }

        // Either source follows a child and a grandchild to their ends.
        rig.Tree().SetProgram("setup.exe", {Proc("setup.exe", kor::kSimStartedProgram, 0, 100),
                                            Proc("child.exe", 0, 50, 300), Proc("grand.exe", 1, 200, 600)});
        kor::ExeParameter exe;
        exe.InstallPath = "C:\\setup.exe";
        ASSERT_TRUE(engine.StartMonitored(exe));
        bool finishedEarly = false;
        for (int step = 0; step < 3; ++step) { // up to 450 ms
            rig.machine.Get().Clock().SleepMs(150);
            engine.FlushEvents();
            finishedEarly = finishedEarly || engine.IsTreeFinished();
        }
        EXPECT_FALSE(finishedEarly);
        rig.machine.Get().Clock().SleepMs(150);
        engine.FlushEvents();
        EXPECT_TRUE(engine.IsTreeFinished());
        EXPECT_EQ(engine.Snapshot().tree.size(), 3u);
    }
}

} // namespace
