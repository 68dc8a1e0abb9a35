#pragma once
// Waking a waiter as soon as a process event has done its work, instead of at its next pause.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kor {

// Whoever changes what a sleeper waits for calls Notify. The sleeper reads Count before it looks and
// sleeps from that count, so a notice that comes in between is not lost.
class Wakeup {
public:
    void Notify() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_count;
        }
        m_changed.notify_all();
    }
    uint64_t Count() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_count;
    }
    // Waits up to ms of real time for the count to pass seen; true when it has.
    bool WaitPast(uint64_t seen, uint32_t ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_count != seen; });
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_count = 0;
};

// Offered by a process event source that can let its subscriber sleep until an event came: one
// that delivers as things happen, in real time, or a scripted one that knows when its next event is.
// A source without it paces its subscriber by the machine clock's plain sleep.
class IEventPacing {
public:
    virtual ~IEventPacing() = default;
    // Sleeps up to maxMs on the machine clock, less once wake's count has passed seen (the
    // subscriber's handlers notify it); false when this source cannot tell, and has not slept.
    virtual bool SleepUntilEvent(uint32_t maxMs, Wakeup& wake, uint64_t seen) = 0;
};

} // namespace kor
