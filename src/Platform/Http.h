#pragma once
// HTTP transfers straight to the server: no proxy, no cache. One request is one GET whose
// answer is read as a stream; the probes read the status and headers only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kor {

struct HttpOptions {
    // Extra request header lines as the caller writes them, e.g. "Range:bytes=5-".
    std::string headers;
    // false: a plain blocking handle (probes, whole-file loads); true: the transfer handle of a
    // streaming download (WinINet: the asynchronous handle with its status callback).
    bool streaming = false;
    // Set by another thread to abandon the transfer; the pending call then fails.
    const std::atomic<bool>* cancel = nullptr;
};

// An open request whose status line and headers have arrived.
class IHttpResponse {
public:
    virtual ~IHttpResponse() = default;
    virtual int Status() = 0;
    // Raw value of a response header (first occurrence, name without regard to case);
    // false when the header is absent.
    virtual bool Header(const std::string& name, std::string& value) = 0;
    // Reads up to size bytes of the body: the count read, 0 at the end of the body, -1 when
    // the transfer failed or was cancelled.
    virtual int64_t Read(char* buffer, size_t size) = 0;
};

class IHttp {
public:
    virtual ~IHttp() = default;
    // Sends the GET and waits for the answer's headers; null when no answer came.
    virtual std::unique_ptr<IHttpResponse> Open(const std::string& url, const HttpOptions& options) = 0;
    // Forgets any cached copy of the URL; true when there was one.
    virtual bool DeleteCacheEntry(const std::string& url) = 0;
};

} // namespace kor
