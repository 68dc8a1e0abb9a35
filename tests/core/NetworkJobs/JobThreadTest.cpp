// Job threads: completions reach the main thread's queue, stop requests end the work, and a job
// destroyed from its own thread lets the thread go instead of joining it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Network/JobThread.h"
#include "Platform/MainThreadQueue.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

// Polls until the condition holds or two seconds have passed.
template <typename Condition> bool Eventually(Condition condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

TEST(MainThreadQueue, RunsPostedTasksInOrderOnTheCallingThreadOnly) {
    kor::MainThreadQueue queue;
    std::vector<int> order;
    std::atomic<int> wakes{0};
    queue.SetWaker([&] { ++wakes; });
    std::thread poster([&] {
        for (int i = 1; i <= 3; ++i)
            queue.Post([&order, i] { order.push_back(i); });
    });
    poster.join();
    EXPECT_TRUE(order.empty()); // nothing runs on the posting thread
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(queue.WaitForWork(0ms));

    // A task posted while the queue runs waits for the next call, so one call cannot spin forever.
    queue.Post([&] { queue.Post([&order] { order.push_back(4); }); });
    EXPECT_EQ(queue.RunPending(), 4u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.Pending(), 1u);
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(queue.WaitForWork(10ms));
}

// Work and completion record the threads they ran on.
struct Trace {
    std::atomic<int> works{0}, completions{0};
    std::thread::id workThread, completionThread;
};

TEST(JobThread, CompletionRunsOnTheThreadThatPumpsTheQueue) {
    kor::MainThreadQueue queue;
    Trace trace;
    kor::JobThread job(&queue);
    ASSERT_TRUE(job.Start(
        [&] {
            trace.workThread = std::this_thread::get_id();
            ++trace.works;
        },
        [&] {
            trace.completionThread = std::this_thread::get_id();
            ++trace.completions;
        }));
    EXPECT_FALSE(job.Start([] {}, [] {})); // one run per job
    EXPECT_TRUE(job.Wait());
    EXPECT_TRUE(job.Finished());
    ASSERT_TRUE(queue.WaitForWork(2s));
    EXPECT_EQ(trace.completions, 0); // not before the main thread takes it
    queue.RunPending();
    EXPECT_EQ(trace.works, 1);
    EXPECT_EQ(trace.completions, 1);
    EXPECT_NE(trace.workThread, std::this_thread::get_id());
    EXPECT_EQ(trace.completionThread, std::this_thread::get_id());
}

TEST(JobThread, StopRequestEndsTheWorkAndDestructionAsksForItToo) {
    kor::MainThreadQueue queue;
    std::atomic<bool> entered{false};
    auto spinUntilStopped = [&](kor::JobThread& job) {
        return [&] {
            entered = true;
            while (!job.StopRequested())
                std::this_thread::sleep_for(1ms);
        };
    };
    {
        kor::JobThread job(&queue);
        ASSERT_TRUE(job.Start(spinUntilStopped(job), nullptr));
        ASSERT_TRUE(Eventually([&] { return entered.load(); }));
        EXPECT_FALSE(job.Finished());
        job.RequestStop();
        EXPECT_TRUE(job.StopFlag()->load());
        EXPECT_TRUE(job.Wait());
        EXPECT_TRUE(job.Finished());
    }
    entered = false;
    auto job = std::make_unique<kor::JobThread>(&queue);
    ASSERT_TRUE(job->Start(spinUntilStopped(*job), nullptr));
    ASSERT_TRUE(Eventually([&] { return entered.load(); }));
    auto started = std::chrono::steady_clock::now();
    job.reset(); // would hang here if the destructor joined without asking the work to stop
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(JobThread, CompletionThatDestroysItsJobOnTheJobsThread) {
    // Before, the destructor skipped the join on the job's own thread and the still joinable
    // thread object ended the program.
    Trace trace;
    std::atomic<bool> destroyed{false}, waitedOnItself{true};
    auto* job = new kor::JobThread(nullptr);
    ASSERT_TRUE(job->Start([&] { waitedOnItself = job->Wait(); },
                           [&] {
                               trace.completionThread = std::this_thread::get_id();
                               EXPECT_TRUE(job->OnOwnThread());
                               delete job;
                               destroyed = true;
                           }));
    ASSERT_TRUE(Eventually([&] { return destroyed.load(); }));
    EXPECT_FALSE(waitedOnItself); // waiting on itself returns at once instead of deadlocking
    EXPECT_NE(trace.completionThread, std::this_thread::get_id());
}

TEST(JobThread, CompletionThatDestroysItsJobOnTheMainThread) {
    kor::MainThreadQueue queue;
    std::atomic<bool> destroyed{false};
    auto* job = new kor::JobThread(&queue);
    ASSERT_TRUE(
        job->Start([] {},
                   [&] {
                       delete job; // joins the job's thread, which has only the posting left to finish
                       destroyed = true;
                   }));
    ASSERT_TRUE(queue.WaitForWork(2s));
    queue.RunPending();
    EXPECT_TRUE(destroyed);
}

TEST(JobThread, CompletionOfAJobDestroyedBeforeTheQueueRanIsDropped) {
    kor::MainThreadQueue queue;
    int completions = 0;
    {
        kor::JobThread job(&queue);
        ASSERT_TRUE(job.Start([] {}, [&] { ++completions; }));
        job.Wait();
    }
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(completions, 0);
}

TEST(JobThread, ReportsGoBeforeTheCompletionAndAreDroppedWithTheirJob) {
    kor::MainThreadQueue queue;
    std::vector<std::string> order;
    {
        kor::JobThread job(&queue);
        ASSERT_TRUE(job.Start([&] { job.PostToMain([&order] { order.push_back("report"); }); },
                              [&] { order.push_back("done"); }));
        job.Wait();
        queue.RunPending();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"report", "done"}));

    // The owner went first: a report that would write into it never runs.
    order.clear();
    {
        kor::JobThread job(&queue);
        ASSERT_TRUE(job.Start([&] { job.PostToMain([&order] { order.push_back("report"); }); }, nullptr));
        job.Wait();
    }
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_TRUE(order.empty());

    // Without a queue the report runs on the job's thread at once.
    std::atomic<bool> ran{false};
    kor::JobThread inline_(nullptr);
    ASSERT_TRUE(inline_.Start([&] { inline_.PostToMain([&ran] { ran = true; }); }, nullptr));
    inline_.Wait();
    EXPECT_TRUE(ran);
}

TEST(JobThread, ThrowingWorkIsLoggedAndStillCompletes) {
    kortest::LogCapture log;
    kor::MainThreadQueue queue;
    int completions = 0;
    kor::JobThread job(&queue);
    ASSERT_TRUE(job.Start([] { throw std::runtime_error("disk gone"); }, [&] { ++completions; }));
    job.Wait();
    queue.RunPending();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(log.Contains("disk gone"));
}

TEST(JobThread, UnstartedJobNeitherWaitsNorFinishes) {
    kor::JobThread job(nullptr);
    EXPECT_FALSE(job.Wait());
    EXPECT_FALSE(job.Started());
    EXPECT_FALSE(job.Finished());
}

} // namespace
