// The download and extraction jobs on their job threads: named results, completions through the
// main thread's queue, and completions that destroy their own job.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Network/Downloadfilethread.h"
#include "Network/Korzipfileprocthread.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

template <typename Condition> bool Eventually(Condition condition) {
    for (int i = 0; i < 400 && !condition(); ++i)
        std::this_thread::sleep_for(5ms);
    return condition();
}

// Jobs that finish without network or archive: a passed download, a missing archive.
kor::DownLoadStruct PassedDownload(std::atomic<int32_t>& slot) {
    kor::DownLoadStruct job;
    job.sURL = "http://127.0.0.1:1/never.bin";
    job.sLocalPath = "C:\\never.bin";
    job.nPassDownload = kor::kPassDownload;
    job.pnResult = &slot;
    return job;
}

kor::CompressFileStruct MissingArchive(std::atomic<int32_t>& slot) {
    kor::CompressFileStruct job;
    job.sSrcFile = "C:\\missing.zip";
    job.sDstFolder = "C:\\Out";
    job.pnResult = &slot;
    return job;
}

// Runs a job whose completion deletes it, delivered on the job's thread or through a queue.
template <typename Job, typename Make, typename Result>
void RunSelfDestroying(Make make, Result expected, bool throughQueue) {
    kortest::ScopedSimMachine sim;
    kor::MainThreadQueue queue;
    std::atomic<int32_t> slot{-1};
    std::atomic<bool> destroyed{false};
    std::atomic<Result> reported{};
    Job* job = nullptr;
    job = new Job(
        make(slot),
        [&](Result result) {
            reported = result;
            delete job;
            destroyed = true;
        },
        throughQueue ? &queue : nullptr);
    ASSERT_TRUE(job->Start());
    if (throughQueue) {
        ASSERT_TRUE(queue.WaitForWork(2s));
        EXPECT_FALSE(destroyed);
        queue.RunPending();
    }
    ASSERT_TRUE(Eventually([&] { return destroyed.load(); }));
    EXPECT_EQ(reported.load(), expected);
}

TEST(JobClasses, CompletionMayDestroyItsJobWhereverItRuns) {
    for (bool throughQueue : {false, true}) {
        SCOPED_TRACE(throughQueue ? "through the queue" : "on the job's thread");
        RunSelfDestroying<kor::TDownLoadFile>(PassedDownload, kor::DownloadResult::Success, throughQueue);
        RunSelfDestroying<kor::ZipFileProc>(MissingArchive, kor::ExtractState::Pending, throughQueue);
    }
}

TEST(JobClasses, ResultSlotsCarryTheNumbersTheCoreReads) {
    kortest::ScopedSimMachine sim;
    std::atomic<int32_t> slot{-1};
    kor::TDownLoadFile download(PassedDownload(slot), nullptr);
    ASSERT_TRUE(download.Start());
    download.WaitFor();
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(download.Result(), kor::DownloadResult::Success);

    // A missing archive is started (0) but never finished.
    slot = -1;
    kor::ZipFileProc extract(MissingArchive(slot), nullptr);
    ASSERT_TRUE(extract.Start());
    extract.WaitFor();
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(extract.State(), kor::ExtractState::Pending);
}

} // namespace
