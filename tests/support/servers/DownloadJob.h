#pragma once
// What the download tests share: reproducible random bodies and one download run to its end
// with its counters read back.
#include <atomic>
#include <cstdint>
#include <random>
#include <string>

#include "Network/Downloadfilethread.h"

namespace kortest {

inline std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen());
    return out;
}

struct DownloadOutcome {
    int32_t result = 0;
    int64_t downloaded = -1, total = -1;
    int32_t completions = 0;
};

inline DownloadOutcome RunDownload(const std::string& url, const std::string& local,
                                   const std::string& sha = "", int32_t pass = 0) {
    std::atomic<int32_t> result{0};
    std::atomic<int64_t> downloaded{-1}, total{-1};
    kor::DownLoadStruct job;
    job.sURL = url;
    job.sLocalPath = local;
    job.nPassDownload = pass;
    job.pnResult = &result;
    job.pnDownloaded = &downloaded;
    job.pnTotalSize = &total;
    job.sSha256 = sha;
    std::atomic<int> completions{0};
    kor::MainThreadQueue mainThread;
    kor::TDownLoadFile thread(
        job, [&](kor::DownloadResult) { ++completions; }, &mainThread);
    thread.Start();
    thread.WaitFor();
    mainThread.RunPending(); // the completion waits for the main thread
    return {result, downloaded, total, completions};
}

} // namespace kortest
