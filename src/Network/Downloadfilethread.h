#pragma once
// File downloads from the maker's servers: the resumable streaming download that runs on its
// own thread, and the whole-file download for small files.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Network/JobThread.h"

namespace kor {

// What the result slot of a download holds; the values are those the core reads.
enum class DownloadResult : int32_t { Pending = 0, Success = 1, Failure = 2 };

// nPassDownload value that reports success without a transfer.
constexpr int32_t kPassDownload = 1;

// The job the core fills before it starts a download; the thread keeps its own copy.
struct DownLoadStruct {
    std::string sURL;
    std::string sLocalPath;
    int32_t nPassDownload = 0;                // kPassDownload: report success without a transfer
    std::atomic<int32_t>* pnResult = nullptr; // a DownloadResult value
    int32_t nSpare = 0;
    // 64-bit, so that files past 2 GiB are counted whole.
    std::atomic<int64_t>* pnDownloaded = nullptr; // bytes in the local file so far; may be null
    std::atomic<int64_t>* pnTotalSize = nullptr;  // size the server announced; may be null
    // Optional lower- or upper-case hex SHA-256 of the complete file; a mismatch deletes the
    // file and fails the download.
    std::string sSha256;
};

// Every "+" of the URL as "%2B".
std::string EncodePlus(const std::string& url);

// Size from the Content-Length of a 200 answer; 0 on any failure or a non-HTTP URL.
int64_t GetRemoteFileSize(const std::string& url);
// True when a request for "bytes=5-" is answered with 200 or 206.
bool IsRangeSupported(const std::string& url);
// Loads a file in one request, written as it arrives; the answer must be 200 with a non-zero
// Content-Length that the body matches exactly, and no larger than limit bytes (a larger one is
// refused before anything is written, and tooLarge set: asking again cannot help).
inline constexpr int64_t kWholeFileNoLimit = INT64_MAX;
bool DownloadWholeFile(const std::string& url, const std::string& localPath,
                       int64_t limit = kWholeFileNoLimit, bool* tooLarge = nullptr);

class TDownLoadFile {
public:
    using Completion = std::function<void(DownloadResult result)>;

    // The completion runs through completions (the main thread's queue unless told otherwise).
    TDownLoadFile(const DownLoadStruct& job, Completion onDone, MainThreadQueue* completions = &MainThread());
    // Asks the transfer to stop and waits for it (never from the job's own thread).
    ~TDownLoadFile() = default;
    TDownLoadFile(const TDownLoadFile&) = delete;
    TDownLoadFile& operator=(const TDownLoadFile&) = delete;

    bool Start();
    // Asks a running transfer to stop; the job then ends with failure and keeps its partial file.
    void Terminate() { m_thread.RequestStop(); }
    void WaitFor() { m_thread.Wait(); }
    DownloadResult Result() const { return m_result; }

private:
    void Execute();
    bool ResumeDownload();
    bool VerifyChecksum();
    void SetResult(DownloadResult value);
    void StoreDownloaded(int64_t count);

    DownLoadStruct m_job;
    Completion m_onDone;
    std::string m_url; // with "+" encoded
    int64_t m_nTotalSize = 0;
    std::atomic<DownloadResult> m_result{DownloadResult::Pending};
    JobThread m_thread; // last: it ends before the members the work uses go away
};

} // namespace kor
