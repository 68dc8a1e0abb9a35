// The process-list watcher: what a change between two looks is reported as.
#include <gtest/gtest.h>

#include "ExecuteRig.h"
#include "Platform/SnapshotProcessEvents.h"

namespace {

using kor::ProcessInfo;

struct ListCase {
    const char* name;
    std::vector<ProcessInfo> before, after;
    std::vector<std::string> events; // "start <pid>" / "stop <pid>" in delivery order
};

TEST(SnapshotProcessEvents, ReportsWhatChangedBetweenTwoLooks) {
    const ListCase cases[] = {
        {"a start and an end",
         {{4, 0, "System"}, {10, 4, "a.exe"}},
         {{4, 0, "System"}, {11, 4, "b.exe"}},
         {"start 11", "stop 10"}},
        {"parent before its child in one look",
         {{4, 0, "System"}},
         {{4, 0, "System"}, {30, 20, "c.exe"}, {20, 4, "p.exe"}},
         {"start 20", "start 30"}},
        // A starting process can be listed before its name is known; the name coming is no change.
        {"name filled in later", {{4, 0, "System"}, {10, 4, ""}}, {{4, 0, "System"}, {10, 4, "a.exe"}}, {}},
        {"id reused under another name",
         {{4, 0, "System"}, {10, 4, "a.exe"}},
         {{4, 0, "System"}, {10, 4, "b.exe"}},
         {"stop 10", "start 10"}},
        {"id reused under another parent",
         {{4, 0, "System"}, {10, 4, "a.exe"}},
         {{4, 0, "System"}, {10, 8, "a.exe"}},
         {"stop 10", "start 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exectest::Rig rig;
        rig.processes->SetProcesses(c.before);
        kor::SnapshotProcessEvents source(*rig.processes, 60'000); // looks only when flushed
        std::vector<std::string> events;
        ASSERT_TRUE(source.Subscribe(kor::ProcessEventKind::Start, [&](const kor::ProcessEvent& e) {
            events.push_back("start " + std::to_string(e.pid));
        }));
        ASSERT_TRUE(source.Subscribe(kor::ProcessEventKind::Stop, [&](const kor::ProcessEvent& e) {
            events.push_back("stop " + std::to_string(e.pid));
        }));
        rig.processes->SetProcesses(c.after);
        source.Flush();
        source.CancelAll();
        EXPECT_EQ(events, c.events);
    }
}

} // namespace
