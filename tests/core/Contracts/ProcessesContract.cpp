// The process seam: named mutexes and semaphores, and programs started and waited for.
#include <gtest/gtest.h>

#include "ContractSides.h"
#include "Platform/Processes.h"

namespace kortest {
namespace {

// The same tests run against each machine from MachineSides, through its IProcesses.
class ProcessesContract : public ::testing::TestWithParam<Side> {
protected:
    SideMachine machine{GetParam()};
    kor::IProcesses& processes = machine.Get().Processes();
};

TEST_P(ProcessesContract, MutexExistsWhileAHandleIsOpen) {
    // A unique name keeps other runs, or leftovers from earlier ones, from making the mutex appear
    // to exist.
    std::string name = machine.Unique("KorvelTestMutex");
    EXPECT_FALSE(processes.MutexExists(name));
    auto held = processes.CreateMutex(name);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(processes.MutexExists(name));
    auto second = processes.CreateMutex(name); // opens the same one
    ASSERT_NE(second, nullptr);
    // The mutex outlives its first handle and disappears only when the last handle, `second`, is
    // closed.
    held.reset();
    EXPECT_TRUE(processes.MutexExists(name));
    second.reset();
    EXPECT_FALSE(processes.MutexExists(name));
}

// Two handles to one name share the single count, as two programs serialising firmware access do.
TEST_P(ProcessesContract, SemaphoreCountIsSharedByName) {
    std::string name = "Global\\" + machine.Unique("KorvelTestSemaphore");
    // The arguments are the initial count and then the maximum, as the test shows. With (1, 1) the
    // first Wait succeeds; with (0, 2) Wait fails but two Releases succeed.
    auto first = processes.CreateNamedSemaphore(name, 1, 1);
    auto second = processes.CreateNamedSemaphore(name, 1, 1);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->Wait(0));
    // `first` holds the only count, so `second` times out after 50 ms.
    EXPECT_FALSE(second->Wait(50));
    EXPECT_TRUE(first->Release());
    EXPECT_TRUE(second->Wait(0));
    EXPECT_TRUE(second->Release());
    EXPECT_FALSE(second->Release()); // already at its maximum
    // An initial count of 2 above the maximum of 1 is refused.
    EXPECT_EQ(processes.CreateNamedSemaphore(name, 2, 1), nullptr);
    // Once every handle is closed the name is free for new counts.
    first.reset();
    second.reset();
    auto fresh = processes.CreateNamedSemaphore(name, 0, 2);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->Wait(0));
    EXPECT_TRUE(fresh->Release());
    EXPECT_TRUE(fresh->Release());
    EXPECT_FALSE(fresh->Release());
}

TEST_P(ProcessesContract, ProgramsRunInTheirFolderAndReturnTheirExitCode) {
    // The test program is started again with --kor-exit and --kor-touch arguments. A touched file
    // appearing in Scratch shows the program ran in that folder. The quoted case checks that a
    // space inside quotes stays in one argument.
    std::string self = machine.SelfProgram();
    if (self.empty()) GTEST_SKIP() << "this machine starts no programs";
    struct Case {
        std::string arguments;
        uint32_t exitCode;
        const char* touched;
    };
    const Case cases[] = {
        {"--kor-exit=0", 0, nullptr},
        {"--kor-exit=7", 7, nullptr},
        {"--kor-exit=200 --kor-touch=mark.txt", 200, "mark.txt"},
        {"\"--kor-touch=with space.txt\"", 0, "with space.txt"},
    };
    for (const auto& c : cases) {
        // 12345 is a sentinel that shows whether RunAndWait wrote the exit code.
        uint32_t code = 12345;
        ASSERT_TRUE(processes.RunAndWait(self, c.arguments, machine.Scratch(), true, code)) << c.arguments;
        EXPECT_EQ(code, c.exitCode) << c.arguments;
        if (c.touched) {
            EXPECT_TRUE(machine.Get().Files().FileExists(machine / c.touched)) << c.arguments;
        }
    }
    uint32_t code = 12345;
    // A missing program or a missing working folder fails, and the sentinel stays untouched.
    EXPECT_FALSE(processes.RunAndWait(machine / "missing.exe", "", machine.Scratch(), true, code));
    EXPECT_FALSE(processes.RunAndWait(self, "--kor-exit=1", machine / "no-such-folder", true, code));
    EXPECT_EQ(code, 12345u);
}

// The suite runs once for each machine side, named by SideName.
INSTANTIATE_TEST_SUITE_P(Machines, ProcessesContract, ::testing::ValuesIn(MachineSides()),
                         [](const auto& info) { return SideName(info.param); });

} // namespace
} // namespace kortest
