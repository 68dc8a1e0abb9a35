/*
 * Fetches one HTTP file to disk on a worker thread, resuming a partial local copy with a Range
 * request when the server accepts ranges, then checks it against the job's SHA-256. Execute asks
 * the remote size first, then runs ResumeDownload and VerifyChecksum, and publishes the outcome
 * through SetResult to m_result and the job's result pointer; m_result is handed to the thread's
 * start for the completion. Progress and the total size are written to the job's optional pointers
 * while data flows. DownloadWholeFile is a separate single-request fetch that refuses bodies
 * announced above a limit and never stores more than announced.
 */
#include "Network/Downloadfilethread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Config/DebugConsole.h"
#include "Module/Utility/Text.h"
#include "Network/Sha256.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// Network reads fill this much at a time; the open file is written in larger pieces so that a
// fast loopback transfer is not bound by write calls. Memory stays the same whatever the size.
constexpr size_t kReadSize = 256 * 1024;
constexpr size_t kFlushSize = 1024 * 1024;
// DownloadWholeFile reads in chunks of this size.
constexpr size_t kWholeFileBuffer = 64 * 1024;

std::unique_ptr<IHttpResponse> OpenUrl(const std::string& url, const std::string& headers, bool streaming,
                                       const std::atomic<bool>* cancel = nullptr) {
    HttpOptions options;
    options.headers = headers;
    options.streaming = streaming;
    // When a cancel flag is given, it is passed to the HTTP layer with the request.
    options.cancel = cancel;
    return CurrentMachine().Http().Open(url, options);
}

// Decimal Content-Length; 0 for anything else. Sizes past 2 GiB are kept whole.
int64_t ParseLength(std::string text) {
    // At most 18 digits are accepted, so value * 10 cannot overflow int64. For example, " 1048576
    // " gives 1048576, while "12a" and "-5" give 0.
    if (text.size() > 31) text.resize(31);
    text = Trim(text);
    if (text.empty() || text.size() > 18) return 0;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

int64_t ContentLength(IHttpResponse& response) {
    std::string text;
    // A missing header gives 0, which callers treat as an unknown size and therefore a failure.
    return response.Header("Content-Length", text) ? ParseLength(text) : 0;
}

// First byte of a "Content-Range: bytes a-b/n" answer; -1 when absent or unreadable.
int64_t RangeStart(IHttpResponse& response) {
    std::string text;
    if (!response.Header("Content-Range", text)) return -1;
    size_t pos = UpperCase(text).find("BYTES");
    if (pos == std::string::npos) return -1;
    pos += 5;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    int64_t value = 0;
    size_t digits = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits)
        value = value * 10 + (text[pos] - '0');
    return digits ? value : -1;
}

} // namespace

// Only '+' is escaped, so "a+b" becomes "a%2Bb" and every other character passes unchanged.
std::string EncodePlus(const std::string& url) {
    std::string out;
    out.reserve(url.size());
    for (char c : url) {
        if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    return out;
}

int64_t GetRemoteFileSize(const std::string& url) {
    // Any scheme not starting with "HTTP" in any case gives 0, and Execute turns that into a
    // failure.
    if (!StartsWith(UpperCase(url), "HTTP")) return 0;
    auto response = OpenUrl(EncodePlus(url), "", false);
    if (!response || response->Status() != 200) return 0;
    return ContentLength(*response);
}

bool IsRangeSupported(const std::string& url) {
    // The request asks from byte 5 onward. A 200 also counts, and ResumeDownload then handles a
    // full-body answer by starting over.
    auto response = OpenUrl(EncodePlus(url), "Range:bytes=5-", false);
    if (!response) return false;
    int status = response->Status();
    return status == 200 || status == 206;
}

bool DownloadWholeFile(const std::string& url, const std::string& localPath, int64_t limit, bool* tooLarge) {
    auto response = OpenUrl(EncodePlus(url), "", false);
    if (!response) return false;
    // A status other than 200 and a missing or zero length both fail here.
    int64_t size = response->Status() == 200 ? ContentLength(*response) : 0;
    if (size == 0) {
        LogTagged("DownloadWholeFile failed", url + " (HTTP " + std::to_string(response->Status()) + ")",
                  kColourRed);
        return false;
    }
    // The limit is checked against the announced size before the file is opened, so nothing is
    // written.
    if (size > limit) {
        if (tooLarge) *tooLarge = true;
        LogTagged("DownloadWholeFile refused",
                  url + ": " + std::to_string(size) + " bytes, more than the limit of " +
                      std::to_string(limit),
                  kColourRed);
        return false;
    }
    std::unique_ptr<IFileWriter> out = Files().OpenWrite(localPath, false);
    if (!out) return false;
    // The announced size only decides success: a server may announce far more than it sends.
    std::vector<char> buffer(kWholeFileBuffer);
    int64_t stored = 0;
    bool written = true, tooLong = false;
    for (;;) {
        int64_t n = response->Read(buffer.data(), buffer.size());
        if (n <= 0) break;
        // For example, with size 100, stored 90 and a read of 64, keep is 10: those 10 bytes are
        // written, tooLong is set and the loop stops.
        int64_t keep = std::min(n, size - stored);
        if (keep < n) tooLong = true;
        if (keep > 0 && !out->Write(buffer.data(), static_cast<size_t>(keep))) {
            written = false;
            break;
        }
        stored += keep;
        if (tooLong) break;
    }
    if (!out->Close()) written = false;
    if (!written) LogTagged("Cannot write", localPath, kColourRed);
    if (tooLong) LogTagged("Body longer than announced", url, kColourRed);
    // A body shorter than announced leaves stored below size and fails too.
    return written && !tooLong && stored == size;
}

TDownLoadFile::TDownLoadFile(const DownLoadStruct& job, Completion onDone, MainThreadQueue* completions)
    : m_job(job), m_onDone(std::move(onDone)), m_url(EncodePlus(job.sURL)), m_thread(completions) {}

bool TDownLoadFile::Start() {
    return m_thread.Start([this] { Execute(); }, m_onDone, m_result);
}

void TDownLoadFile::SetResult(DownloadResult value) {
    // The value is mirrored to the job's pointer when one is given.
    m_result = value;
    if (m_job.pnResult) *m_job.pnResult = static_cast<int32_t>(value);
}

void TDownLoadFile::StoreDownloaded(int64_t count) {
    if (m_job.pnDownloaded) *m_job.pnDownloaded = count;
}

void TDownLoadFile::Execute() {
    try {
        LogTagged("Pass Download", std::to_string(m_job.nPassDownload));
        // A job marked kPassDownload succeeds without touching the network.
        if (m_job.nPassDownload == kPassDownload) {
            SetResult(DownloadResult::Success);
        } else {
            // The pause lets the removal of a cached copy settle; with nothing removed there is
            // nothing to wait for.
            if (CurrentMachine().Http().DeleteCacheEntry(m_url))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            m_nTotalSize = GetRemoteFileSize(m_url);
            // The evaluation short-circuits: a size of 0 skips the transfer, and a failed transfer
            // skips the checksum.
            bool ok = m_nTotalSize != 0 && ResumeDownload() && VerifyChecksum();
            SetResult(ok ? DownloadResult::Success : DownloadResult::Failure);
        }
    } catch (...) {
        LogLine("Download thread stopped by an exception");
        // Any exception still leaves a Failure result for the completion to report.
        SetResult(DownloadResult::Failure);
    }
}

bool TDownLoadFile::ResumeDownload() {
    const std::string& path = m_job.sLocalPath;
    int64_t offset = 0;
    std::string header;
    if (IsRangeSupported(m_url)) {
        int64_t size = Files().FileSize(path);
        // A file as large as the remote one is no part of it (a finished earlier copy, or another
        // file): asking for the bytes after its end could only fail, so it is fetched afresh.
        if (size >= m_nTotalSize && size > 0) {
            LogTagged("Local file not smaller than the remote one, restarting", std::to_string(size),
                      kColourYellow);
            size = 0;
        }
        if (size > 0) {
            offset = size;
            header = "Range:bytes=" + std::to_string(offset) + "-";
            LogTagged("Start Byte", std::to_string(offset));
        }
    }
    auto response = OpenUrl(m_url, header, true, m_thread.StopFlag());
    if (!response) return false;
    int status = response->Status();
    if (status == 200) {
        // A whole body: anything already on disk would sit in front of it, so start afresh.
        if (offset > 0) LogTagged("Whole file sent, restarting", std::to_string(offset), kColourYellow);
        // A 206 without a range request falls to the failure branch below.
        offset = 0;
    } else if (status == 206 && offset > 0) {
        int64_t start = RangeStart(*response);
        // A missing Content-Range gives -1 and is accepted as starting at the offset asked for.
        if (start >= 0 && start != offset) {
            LogTagged("Range answered from another byte", std::to_string(start), kColourRed);
            return false;
        }
    } else {
        LogTagged("HTTP status", std::to_string(status), kColourRed);
        return false;
    }
    // The file is appended to only when resuming. Otherwise it is rewritten from the start.
    std::unique_ptr<IFileWriter> out = Files().OpenWrite(path, offset > 0);
    if (!out) {
        LogTagged("Cannot write", path, kColourRed);
        return false;
    }

    if (m_job.pnTotalSize) *m_job.pnTotalSize = m_nTotalSize;
    int64_t counter = offset;
    StoreDownloaded(counter);
    std::vector<char> buffer(kFlushSize + kReadSize);
    size_t filled = 0;
    bool ok = true;
    // The counter advances only after a successful write, so published progress never exceeds what
    // is on disk.
    auto flush = [&] {
        if (filled == 0) return true;
        if (!out->Write(buffer.data(), filled)) return false;
        counter += static_cast<int64_t>(filled);
        filled = 0;
        StoreDownloaded(counter);
        return true;
    };
    for (;;) {
        // Each read lands right after the buffered bytes, and the buffer's extra kReadSize keeps
        // room for it.
        int64_t n = response->Read(buffer.data() + filled, kReadSize);
        if (n <= 0) break;
        filled += static_cast<size_t>(n);
        if (filled >= kFlushSize && !flush()) {
            ok = false;
            break;
        }
    }
    if (!flush()) ok = false;
    if (!out->Close()) ok = false;
    if (!ok) LogTagged("Cannot write", path, kColourRed);
    // Success needs the bytes on disk to equal the remote size. For example, a resume from 400
    // followed by 600 new bytes reaches 1000.
    bool complete = ok && counter == m_nTotalSize;
    if (complete)
        StoreDownloaded(counter);
    else
        LogTagged("Download incomplete", std::to_string(counter) + "/" + std::to_string(m_nTotalSize),
                  kColourRed);
    return complete;
}

bool TDownLoadFile::VerifyChecksum() {
    // A job without a hash is accepted without a check.
    if (m_job.sSha256.empty()) return true;
    std::string actual = Sha256FileHex(m_job.sLocalPath);
    if (actual.empty()) {
        LogTagged("Cannot read for SHA256", m_job.sLocalPath, kColourRed);
        return false;
    }
    if (EqualsNoCase(actual, Trim(m_job.sSha256))) return true;
    LogTagged("SHA256 mismatch, file removed", m_job.sLocalPath, kColourRed);
    // The file is deleted and progress reset to 0, so a later attempt finds no local file and asks
    // for no range.
    Files().DeleteFile(m_job.sLocalPath);
    StoreDownloaded(0);
    return false;
}

} // namespace kor
