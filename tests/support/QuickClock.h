#pragma once
// A machine clock for install runs: a sleep moves the time at once, with a short real pause so
// that the threads waiting on each other still take turns.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "Platform/Clock.h"

namespace kortest {

class QuickClock : public kor::IClock {
public:
    explicit QuickClock(std::chrono::microseconds pause = std::chrono::microseconds(200)) : m_pause(pause) {}
    uint64_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override {
        m_now += ms;
        std::this_thread::sleep_for(m_pause);
    }

private:
    std::chrono::microseconds m_pause;
    std::atomic<uint64_t> m_now{5'000'000};
};

} // namespace kortest
