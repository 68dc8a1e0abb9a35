#include "Network/JobThread.h"

#include <exception>
#include <system_error>
#include <utility>

#include "Config/DebugConsole.h"

namespace kor {
namespace {

// Nothing thrown by a job may leave its thread or the main thread's loop.
void RunGuarded(const JobThread::Work& work, const char* what) {
    if (!work) return;
    try {
        work();
    } catch (const std::exception& e) {
        LogTagged(what, e.what(), kColourRed);
    } catch (...) {
        LogLine(what);
    }
}

} // namespace

JobThread::JobThread(MainThreadQueue* completions)
    : m_state(std::make_shared<State>()), m_completions(completions) {}

JobThread::~JobThread() {
    m_state->abandoned = true;
    m_state->stop = true;
    bool own = OnOwnThread();
    std::lock_guard<std::mutex> lock(m_joinLock);
    if (!m_thread.joinable()) return;
    // Joining itself would end the program; the thread owns everything it still touches.
    if (own)
        m_thread.detach();
    else
        m_thread.join();
}

bool JobThread::Start(Work work, Work completion) {
    if (m_started) return false;
    auto body = [state = m_state, queue = m_completions, work = std::move(work),
                 completion = std::move(completion)]() mutable {
        state->id = std::this_thread::get_id();
        RunGuarded(work, "Job thread stopped by an exception");
        state->finished = true;
        if (!completion) return;
        if (!queue) {
            // May destroy the job that owns this thread; nothing here touches it afterwards.
            RunGuarded(completion, "Job completion stopped by an exception");
            return;
        }
        queue->Post([state, completion = std::move(completion)] {
            if (!state->abandoned) RunGuarded(completion, "Job completion stopped by an exception");
        });
    };
    std::lock_guard<std::mutex> lock(m_joinLock);
    try {
        m_thread = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        LogTagged("Cannot start job thread", e.what(), kColourRed);
        return false;
    }
    m_started = true;
    return true;
}

void JobThread::PostToMain(Work task) {
    if (!task) return;
    if (!m_completions) {
        RunGuarded(task, "Job report stopped by an exception");
        return;
    }
    m_completions->Post([state = m_state, task = std::move(task)] {
        if (!state->abandoned) RunGuarded(task, "Job report stopped by an exception");
    });
}

bool JobThread::Wait() {
    // Checked before the lock: the owner may hold it while joining this very thread.
    if (OnOwnThread()) return false;
    std::lock_guard<std::mutex> lock(m_joinLock);
    if (!m_thread.joinable()) return m_started;
    m_thread.join();
    return true;
}

bool JobThread::OnOwnThread() const {
    return m_state->id.load() == std::this_thread::get_id();
}

} // namespace kor
