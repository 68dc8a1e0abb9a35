#pragma once
// Work handed to the main thread. Job threads post their completions here; the main thread runs
// them. A windowed program wakes its message loop through the waker (a posted message); tools and
// tests without a loop run the pending work themselves.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace kor {

class MainThreadQueue {
public:
    using Task = std::function<void()>;

    // Called on the posting thread after each post; it only signals, never runs the work.
    void SetWaker(std::function<void()> waker);
    // Tasks must not throw: they run inside the main thread's loop.
    void Post(Task task);
    // Runs the tasks posted before the call, in order, on the calling thread; tasks they post
    // wait for the next call. Returns how many ran.
    size_t RunPending();
    // Waits up to the timeout for at least one posted task; true when one is waiting.
    bool WaitForWork(std::chrono::milliseconds timeout);
    size_t Pending() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<Task> m_tasks;
    std::function<void()> m_waker;
};

// The process-wide queue of the main thread.
MainThreadQueue& MainThread();

} // namespace kor
