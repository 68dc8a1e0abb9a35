// The job source against real fakesetup.exe processes: the starts and ends of a tracked tree with
// their parents, nothing delivered once cancelled, and the processes that cannot join the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "Platform/Processes.h"
#include "RealRig.h"

using namespace kor;
using namespace realtest;

namespace {

class Recorder {
public:
    ProcessEventHandler Handler() {
        return [this](const ProcessEvent& e) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back(e);
        };
    }
    std::vector<ProcessEvent> Events() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }
    size_t Count(ProcessEventKind kind, uint32_t pid) {
        auto events = Events();
        return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const ProcessEvent& e) {
            return e.kind == kind && e.pid == pid;
        }));
    }
    // Flushes the source until the condition holds, for up to ten seconds.
    bool WaitFor(IProcessEvents& source, const std::function<bool()>& done) {
        for (int waited = 0; waited < 10000; waited += 50) {
            source.Flush();
            if (done()) return true;
            Sleep(50);
        }
        return false;
    }

private:
    std::mutex m_lock;
    std::vector<ProcessEvent> m_events;
};

struct Connected {
    Connected() : source(MakeJobProcessEvents()) {
        EXPECT_TRUE(source->Connect());
        EXPECT_TRUE(source->Subscribe(ProcessEventKind::Start, recorder.Handler()));
        EXPECT_TRUE(source->Subscribe(ProcessEventKind::Stop, recorder.Handler()));
    }
    std::unique_ptr<IProcessEvents> source;
    Recorder recorder;
};

// Started the way the tree wait starts an installer: through the shell, which cannot start it
// suspended.
ProcessHandle StartFakeSetup(const std::string& arguments, const std::string& exe = FakeSetupPath()) {
    ShellStartRequest request;
    request.file = exe;
    request.parameters = arguments;
    request.showCmd = 0;
    return CurrentMachine().Processes().ShellStart(request);
}

// The first event of that kind for the process, or the end.
std::vector<ProcessEvent>::const_iterator Find(const std::vector<ProcessEvent>& events, ProcessEventKind kind,
                                               uint32_t pid) {
    return std::find_if(events.begin(), events.end(),
                        [&](const ProcessEvent& e) { return e.kind == kind && e.pid == pid; });
}

uint32_t PidOf(const std::map<std::string, std::string>& report) {
    auto it = report.find("pid");
    return it == report.end() ? 0 : static_cast<uint32_t>(std::stoul(it->second));
}

} // namespace

// The root sleeps before it starts its children, so it is in the job by then; they join by
// themselves and every start comes before its end.
void CheckTrackedTree(const std::string& exe) {
    RealRig rig;
    Connected c;
    ProcessHandle root =
        StartFakeSetup("/id=r /sleep=400 /child=[/id=a /sleep=200" + rig.Report() +
                           "] /child=[/id=b /sleep=500" + rig.Report() + "] /wait" + rig.Report(),
                       exe);
    ASSERT_TRUE(root);
    c.source->Track(root->Pid());
    ASSERT_TRUE(root->WaitEnded(30000));
    const uint32_t r = PidOf(rig.Of("r")), a = PidOf(rig.Of("a")), b = PidOf(rig.Of("b"));
    ASSERT_EQ(r, root->Pid());
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_TRUE(c.recorder.WaitFor(*c.source, [&] {
        return c.recorder.Count(ProcessEventKind::Stop, r) && c.recorder.Count(ProcessEventKind::Stop, a) &&
               c.recorder.Count(ProcessEventKind::Stop, b);
    }));
    c.source->CancelAll();

    const auto events = c.recorder.Events();
    const struct { uint32_t pid, parent; } members[] = {{r, GetCurrentProcessId()}, {a, r}, {b, r}};
    for (const auto& m : members) {
        SCOPED_TRACE(m.pid);
        auto start = Find(events, ProcessEventKind::Start, m.pid);
        ASSERT_NE(start, events.end());
        EXPECT_TRUE(start->parentKnown);
        EXPECT_EQ(start->parentPid, m.parent);
        EXPECT_EQ(c.recorder.Count(ProcessEventKind::Start, m.pid), 1u);
        EXPECT_EQ(c.recorder.Count(ProcessEventKind::Stop, m.pid), 1u);
        EXPECT_LT(start, Find(events, ProcessEventKind::Stop, m.pid));
    }
    // The root joined when it already ran, so its file name is known.
    EXPECT_EQ(Find(events, ProcessEventKind::Start, r)->exeName, exe.substr(exe.find_last_of('\\') + 1));
}

TEST(JobEvents, ATrackedTreeArrivesWithItsParents) {
    CheckTrackedTree(FakeSetupPath());
}

// A job holds processes of both widths: a 64-bit tree tracked from the i686 build, a 32-bit one
// from the x86_64 build.
TEST(JobEvents, ATrackedTreeOfTheOtherWidthArrivesWithItsParents) {
    if (!OtherWidthRuns()) GTEST_SKIP() << "the i686 installer cannot run on this host (no 32-bit x86 mode)";
    CheckTrackedTree(OtherWidthFakeSetupPath());
}

// The root goes on to start a child after the cancel: the job still tells of it, nobody hears it.
TEST(JobEvents, NothingArrivesAfterCancelAll) {
    RealRig rig;
    Connected c;
    ProcessHandle root =
        StartFakeSetup("/id=r /sleep=800 /child=[/id=c /sleep=100" + rig.Report() + "] /wait" + rig.Report());
    ASSERT_TRUE(root);
    c.source->Track(root->Pid());
    ASSERT_TRUE(c.recorder.WaitFor(*c.source,
                                   [&] { return c.recorder.Count(ProcessEventKind::Start, root->Pid()); }));
    c.source->CancelAll();
    const size_t delivered = c.recorder.Events().size();
    ASSERT_TRUE(root->WaitEnded(30000));
    Sleep(300);
    c.source->Flush();
    EXPECT_NE(PidOf(rig.Of("c")), 0u) << "the child started";
    EXPECT_EQ(c.recorder.Events().size(), delivered);
}

// A process that has ended cannot join: it is reported as stopped all the same, so no wait keeps
// holding it, whether it is still held open (the join fails) or gone (the open fails; an id no
// process has stands for it, since the system may keep an ended one a while).
TEST(JobEvents, AnEndedProcessIsLoggedAndReportedAsStopped) {
    const struct {
        const char* name;
        bool gone;
        const char* logged;
    } cases[] = {
        {"still held", false, "AssignProcessToJobObject failed for process "},
        {"gone", true, "OpenProcess failed for process "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealRig rig;
        Connected events;
        ProcessHandle ended = StartFakeSetup("/id=e" + rig.Report());
        ASSERT_TRUE(ended);
        ASSERT_TRUE(ended->WaitEnded(30000));
        const uint32_t pid = c.gone ? 0x7FFFFFF0u : ended->Pid();
        kortest::LogCapture log;
        events.source->Track(pid);
        EXPECT_TRUE(log.Contains(c.logged + std::to_string(pid)));
        EXPECT_TRUE(events.recorder.WaitFor(
            *events.source, [&] { return events.recorder.Count(ProcessEventKind::Stop, pid); }));
        EXPECT_EQ(events.recorder.Count(ProcessEventKind::Start, pid), 0u);
    }
}

// A process already in a job of its own joins ours inside it, since ours is still empty: jobs nest
// on Windows 8 and later and under Wine 8.
TEST(JobEvents, AProcessInAnotherJobJoinsOursNested) {
    RealRig rig;
    Connected c;
    UniqueHandle otherJob(CreateJobObjectW(nullptr, nullptr));
    ASSERT_TRUE(otherJob);
    std::wstring line = ToWide("\"" + FakeSetupPath() + "\" /id=j /sleep=300" + rig.Report());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               nullptr, &si, &pi));
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    ASSERT_TRUE(AssignProcessToJobObject(otherJob.Get(), process.Get()));
    kortest::LogCapture log;
    c.source->Track(pi.dwProcessId);
    ResumeThread(thread.Get());
    ASSERT_EQ(WaitForSingleObject(process.Get(), 30000), WAIT_OBJECT_0);
    EXPECT_FALSE(log.Contains("AssignProcessToJobObject failed"));
    EXPECT_TRUE(c.recorder.WaitFor(*c.source,
                                   [&] { return c.recorder.Count(ProcessEventKind::Stop, pi.dwProcessId); }));
    EXPECT_EQ(c.recorder.Count(ProcessEventKind::Start, pi.dwProcessId), 1u);
}
