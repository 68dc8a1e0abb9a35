#include "Fleet.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace kor {

unsigned WorkerCount(unsigned asked) {
    if (asked) return asked;
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The one script budget of all runs: the first run that gets a machine makes it from that
// machine's settings, the others wait for it rather than make their own.
class SharedBudget {
public:
    void Run(const std::string& disc, const std::string& path, ProfileOutcome& out) {
        std::shared_ptr<ScriptBudget> budget;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_budget) {
                Run(disc, path, out, budget);
                m_budget = budget;
                return;
            }
            budget = m_budget;
        }
        Run(disc, path, out, budget);
    }

private:
    static void Run(const std::string& disc, const std::string& path, ProfileOutcome& out,
                    std::shared_ptr<ScriptBudget>& budget) {
        out.name = std::filesystem::path(path).stem().string();
        if (!RunDisc(disc, path, "", out.run, out.error, budget) && out.error.empty())
            out.error = "cannot be run";
    }

    std::mutex m_lock;
    std::shared_ptr<ScriptBudget> m_budget;
};

} // namespace

void RunProfiles(const std::string& discFolder, const std::vector<std::string>& paths, unsigned jobs,
                 const OutcomeSink& take, const ProgressSink& progress) {
    SharedBudget budget;
    const size_t total = paths.size();
    const unsigned workers =
        static_cast<unsigned>(std::min<size_t>(WorkerCount(jobs), std::max<size_t>(total, 1)));
    if (workers <= 1) {
        for (size_t i = 0; i < total; ++i) {
            ProfileOutcome outcome;
            budget.Run(discFolder, paths[i], outcome);
            take(outcome);
            if (progress) progress(i + 1, total);
        }
        return;
    }
    // A window of outcomes in flight: a worker takes profile i only once i is within the window
    // past the last one handed over, so a slow profile holds back at most the window.
    const size_t window = size_t{4} * workers;
    std::vector<std::optional<ProfileOutcome>> slots(window);
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, handed = 0;
    auto work = [&] {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return next >= total || next < handed + window; });
                if (next >= total) return;
                i = next++;
            }
            ProfileOutcome outcome;
            budget.Run(discFolder, paths[i], outcome);
            {
                std::lock_guard<std::mutex> hold(lock);
                slots[i % window] = std::move(outcome);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back(work);
    for (size_t i = 0; i < total; ++i) {
        ProfileOutcome outcome;
        {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return slots[i % window].has_value(); });
            outcome = std::move(*slots[i % window]);
            slots[i % window].reset();
            ++handed;
        }
        changed.notify_all();
        take(outcome);
        if (progress) progress(i + 1, total);
    }
    for (std::thread& t : pool)
        t.join();
}

} // namespace kor
