// The Task Scheduler 2.0 logon task. Wine 8 connects to its scheduler and deletes tasks, but
// refuses the highest run level and the logon trigger (not implemented there): the registration
// must then come back false with one log line, and deleting must still work. On Windows the task
// is registered for real and removed again.
#include <gtest/gtest.h>

#include <string>

#include "Install/Systemconfig.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHost.h"
#include "TestSupport.h"

using namespace kor;

namespace {

constexpr const char* kTask = "Korvel logon task test";

LogonTaskRequest Request() {
    LogonTaskRequest r;
    r.name = kTask;
    r.path = "C:\\windows\\system32\\notepad.exe";
    r.delay = LogonDelayText(15);
    r.author = "Author Name";
    return r;
}

TEST(Win32LogonTasks, DeletingATaskThatDoesNotExistSucceeds) {
    auto tasks = MakeWin32LogonTasks();
    kortest::LogCapture log;
    EXPECT_TRUE(tasks->Delete(kTask)) << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(tasks->Delete(kTask));
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
}

TEST(Win32LogonTasks, RegisterThenDelete) {
    auto tasks = MakeWin32LogonTasks();
    kortest::LogCapture log;
    const bool registered = tasks->Register(Request());
    if (RunningUnderWine()) {
        EXPECT_FALSE(registered);
        ASSERT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Lines());
        EXPECT_TRUE(log.Contains("Logon task Korvel logon task test: ")) << log.Lines()[0];
        // Printed so the run shows which call Wine refused.
        std::printf("Wine refused the logon task: %s\n", log.Lines()[0].c_str());
    } else {
        EXPECT_TRUE(registered) << ::testing::PrintToString(log.Lines());
    }
    EXPECT_TRUE(tasks->Delete(kTask));
}

TEST(Win32LogonTasks, ADelayThatIsNoDurationIsRefused) {
    auto tasks = MakeWin32LogonTasks();
    // A delay that is no duration: refused by the definition's check on Windows, earlier under Wine.
    LogonTaskRequest request = Request();
    request.delay = "fifteen seconds";
    kortest::LogCapture log;
    EXPECT_FALSE(tasks->Register(request));
    EXPECT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(tasks->Delete(kTask));
}

TEST(Win32LogonTasks, AutoRunCarriesOnWhenTheTaskIsRefused) {
    kortest::ScopedSimMachine sim;
    sim.Get().logonTasks = MakeWin32LogonTasks();
    TAutoRun run(6, kTask);
    kortest::LogCapture log;
    const bool registered = run.RegisterProgram("C:\\windows\\system32\\notepad.exe", 5);
    EXPECT_EQ(registered, !RunningUnderWine());
    EXPECT_EQ(log.Lines().size(), registered ? 0u : 1u) << ::testing::PrintToString(log.Lines());
    EXPECT_TRUE(run.Unregister());
}

} // namespace
