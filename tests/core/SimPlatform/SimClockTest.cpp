// The simulated clock: a sleep moves the time on without blocking the thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Sim/SimParts.h"

namespace kortest {
namespace {

TEST(SimClock, SleepAdvancesTheTimeWithoutWaiting) {
    kor::SimClock clock;
    const auto realStart = std::chrono::steady_clock::now();
    const uint64_t start = clock.NowMs();
    for (int i = 0; i < 3; ++i)
        clock.SleepMs(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
    EXPECT_GE(clock.NowMs() - start, 180000u);
    // Real time still counts between sleeps.
    const uint64_t before = clock.NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(clock.NowMs() - before, 30u);
}

} // namespace
} // namespace kortest
