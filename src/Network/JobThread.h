#pragma once
// One job on a thread of its own: start, stop request, completion handed to the main thread, and
// the rule that a thread is never joined from itself. Downloads, extraction, version retrieval
// and the install and app-store jobs all run on one of these.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "Platform/MainThreadQueue.h"

namespace kor {

class JobThread {
public:
    using Work = std::function<void()>;

    // The completion is posted to completions; with null it runs on the job's thread right after
    // the work.
    explicit JobThread(MainThreadQueue* completions = &MainThread());
    // Asks the work to stop and waits for its end. On the job's own thread (a completion that
    // destroys its job) the thread is let go instead and ends by itself. A completion still
    // waiting in the queue is dropped: the owner that would hear it is gone.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Runs the work, then the completion; either may be empty. False when the job was started
    // before or no thread could be made.
    bool Start(Work work, Work completion);
    // The same for a job that reports one result: onDone gets the value result holds when the
    // work has ended. onDone is copied, so it may destroy the job that owns result.
    template <typename Result>
    bool Start(Work work, const std::function<void(Result)>& onDone, const std::atomic<Result>& result) {
        Work completion;
        if (onDone) completion = [onDone, &result] { onDone(result.load()); };
        return Start(std::move(work), std::move(completion));
    }
    // Hands a task to the main thread the way the completion goes: dropped once this job is
    // destroyed, so it may write into what the job's owner holds. Without a queue it runs here.
    void PostToMain(Work task);
    void RequestStop() { m_state->stop = true; }
    bool StopRequested() const { return m_state->stop; }
    // For blocking calls that watch a cancel flag; valid as long as the job's thread runs.
    const std::atomic<bool>* StopFlag() const { return &m_state->stop; }
    // Waits for the work (and a completion run on the job's thread). On the job's own thread it
    // returns false at once; the thread is then joined by whoever waits or destroys it later.
    bool Wait();
    bool Started() const { return m_started; }
    // True once the work has returned.
    bool Finished() const { return m_state->finished; }
    bool OnOwnThread() const;

private:
    // Shared with the thread and a posted completion, so neither depends on this object.
    struct State {
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> abandoned{false};
        std::atomic<std::thread::id> id{}; // set by the thread itself before the work
    };

    std::shared_ptr<State> m_state;
    MainThreadQueue* m_completions;
    bool m_started = false;
    std::mutex m_joinLock;
    std::thread m_thread;
};

} // namespace kor
