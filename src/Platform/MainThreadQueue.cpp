/*
 * A mutex-guarded deque of tasks: any thread appends with Post, which wakes WaitForWork and calls
 * the waker; the main thread drains it with RunPending.
 */
#include "Platform/MainThreadQueue.h"

#include <utility>

namespace kor {

void MainThreadQueue::SetWaker(std::function<void()> waker) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_waker = std::move(waker);
}

void MainThreadQueue::Post(Task task) {
    std::function<void()> waker;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks.push_back(std::move(task));
        waker = m_waker;
    }
    m_posted.notify_all();
    // Called after the lock is released, so a waker that posts or sets a waker does not block on
    // m_lock.
    if (waker) waker();
}

size_t MainThreadQueue::RunPending() {
    std::deque<Task> batch;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Swapping out the deque lets tasks run unlocked and post new work.
        batch.swap(m_tasks);
    }
    for (Task& task : batch)
        if (task) task();
    return batch.size();
}

bool MainThreadQueue::WaitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_posted.wait_for(lock, timeout, [this] { return !m_tasks.empty(); });
}

size_t MainThreadQueue::Pending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tasks.size();
}

MainThreadQueue& MainThread() {
    static MainThreadQueue queue;
    return queue;
}

} // namespace kor
