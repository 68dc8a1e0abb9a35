/*
 * Opens HTTP requests through WinINet and returns one of two IHttpResponse kinds. Without
 * streaming, a blocking session and request are opened and SyncResponse reads straight from them.
 * With streaming, AsyncResponse opens an asynchronous session whose status callback finds the
 * transfer's shared AsyncState through a numeric key in a process-wide table. Each call that may
 * pend first arms that state; on ERROR_IO_PENDING the caller polls the completion event while
 * watching the cancel flag. Closing an asynchronous transfer closes its handles, waits a bounded
 * time for a call still pending, and only then drops the state from the table.
 */
#include "Platform/Win32/Win32Http.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <wininet.h>

namespace kor {
namespace {

// Lets UniqueResource own an HINTERNET: null is the empty value and closing goes through
// InternetCloseHandle.
struct InternetHandleTraits {
    using Type = HINTERNET;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::InternetCloseHandle(h); }
};
using UniqueInternet = UniqueResource<InternetHandleTraits>;

constexpr DWORD kUrlFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
// One asynchronous read asks for this much. A pending read completes only once its buffer is
// full or the body has ended, so the size also bounds how long a stop request waits on a slow
// server.
constexpr size_t kAsyncChunk = 8192;
// How long a closing transfer waits for WinINet to settle a call it has already accepted.
constexpr DWORD kSettleMs = 5000;

// flags is 0 for a blocking session or INTERNET_FLAG_ASYNC for a streaming one; the agent string
// is empty and no proxy is used.
UniqueInternet OpenSession(DWORD flags) {
    UniqueInternet session(::InternetOpenW(L"", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, flags));
    if (!session) LogApiError("InternetOpen", "", ::GetLastError());
    return session;
}

// Returns 0 when the status cannot be queried, which callers see as no status at all.
int QueryStatus(HINTERNET request) {
    DWORD code = 0;
    DWORD size = sizeof code;
    if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr)) {
        LogApiError("HttpQueryInfo", "status", ::GetLastError());
        return 0;
    }
    return static_cast<int>(code);
}

bool QueryHeader(HINTERNET request, const std::string& name, std::string& value) {
    const std::wstring wide = ToWide(name);
    // Starts with at least 64 characters, and never fewer than the header name plus its
    // terminator.
    std::vector<wchar_t> buffer(std::max<size_t>(wide.size() + 1, 64));
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The buffer names the header on the way in and holds its value on the way out.
        std::fill(buffer.begin(), buffer.end(), L'\0');
        std::copy(wide.begin(), wide.end(), buffer.begin());
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        DWORD index = 0;
        // index 0 asks for the first occurrence of the header. On success size holds the value's
        // length in bytes without the terminator, hence the division.
        if (::HttpQueryInfoW(request, HTTP_QUERY_CUSTOM, buffer.data(), &size, &index)) {
            value = FromWide(std::wstring_view(buffer.data(), size / sizeof(wchar_t)));
            return true;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        // On ERROR_INSUFFICIENT_BUFFER, size holds the bytes needed, so the second try gets that
        // many characters plus one: 300 bytes gives 151 wchar_t. A second failure returns false.
        buffer.resize(std::max<size_t>(size / sizeof(wchar_t) + 1, wide.size() + 1));
    }
    return false;
}

HINTERNET OpenUrl(HINTERNET session, const std::string& url, const std::string& headers, DWORD_PTR context) {
    const std::wstring wideUrl = ToWide(url);
    const std::wstring wideHeaders = ToWide(headers);
    // A length of -1 tells WinINet the headers are null-terminated; empty headers are passed as
    // null with length 0. context is the callback key, 0 for a blocking request.
    return ::InternetOpenUrlW(session, wideUrl.c_str(), wideHeaders.empty() ? nullptr : wideHeaders.c_str(),
                              wideHeaders.empty() ? 0 : static_cast<DWORD>(-1), kUrlFlags, context);
}

// A null flag means the transfer cannot be cancelled.
bool Cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// A blocking request: probes and whole-file loads.
class SyncResponse final : public IHttpResponse {
public:
    SyncResponse(UniqueInternet session, UniqueInternet request, const std::atomic<bool>* cancel)
        : m_session(std::move(session)), m_request(std::move(request)), m_cancel(cancel) {}

    int Status() override { return QueryStatus(m_request.Get()); }
    bool Header(const std::string& name, std::string& value) override {
        return QueryHeader(m_request.Get(), name, value);
    }
    int64_t Read(char* buffer, size_t size) override {
        if (Cancelled(m_cancel)) return -1;
        DWORD got = 0;
        // Clamps the request to 1 GiB so it fits in a DWORD. A successful read of 0 bytes means
        // the body has ended, and that 0 is returned as is.
        DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        if (!::InternetReadFile(m_request.Get(), buffer, want, &got)) {
            LogApiError("InternetReadFile", "", ::GetLastError());
            return -1;
        }
        return got;
    }

private:
    UniqueInternet m_session; // declared first: the request goes before its session
    UniqueInternet m_request;
    const std::atomic<bool>* m_cancel;
};

// What the status callback shares with one streaming transfer. WinINet writes the read buffer
// and its length when a pending read completes, so they live here rather than with the caller.
struct AsyncState {
    // The event is manual-reset and starts unsignalled, so it stays set after a completion until
    // the next Arm.
    AsyncState() : done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), buffer(kAsyncChunk) {}

    // Before a call that may complete later.
    void Arm() {
        // Clearing under the lock keeps a previous completion's result and error from being read
        // as this call's.
        std::lock_guard<std::mutex> hold(lock);
        lastError = ERROR_SUCCESS;
        result = 0;
        ::ResetEvent(done.Get());
    }

    UniqueHandle done; // set by REQUEST_COMPLETE
    std::mutex lock;
    HINTERNET created = nullptr; // from HANDLE_CREATED
    // For an open this is the new request handle; for a read, only lastError is looked at.
    DWORD_PTR result = 0;
    DWORD lastError = ERROR_SUCCESS;
    std::vector<char> buffer;
    INTERNET_BUFFERSA buffers{};
};

// The callback context is a key into this table rather than a pointer: a status that arrives
// after its transfer has gone finds nothing instead of freed memory.
class CallbackTargets {
public:
    // Keys start at 1 and only grow, so the blocking requests' context of 0 never finds a state.
    DWORD_PTR Add(std::shared_ptr<AsyncState> state) {
        std::lock_guard<std::mutex> hold(m_lock);
        DWORD_PTR key = ++m_next;
        m_states[key] = std::move(state);
        return key;
    }
    // Returns a shared copy, so a state removed meanwhile stays alive while the callback uses it.
    std::shared_ptr<AsyncState> Find(DWORD_PTR key) {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_states.find(key);
        return it == m_states.end() ? nullptr : it->second;
    }
    void Remove(DWORD_PTR key) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_states.erase(key);
    }

private:
    std::mutex m_lock;
    DWORD_PTR m_next = 0;
    std::map<DWORD_PTR, std::shared_ptr<AsyncState>> m_states;
};

// A function-local static: built on first use, with thread-safe initialisation, and shared by
// every transfer.
CallbackTargets& Targets() {
    static CallbackTargets targets;
    return targets;
}

// Names only the statuses worth a tagged log line; any other status is logged by number alone.
const char* StatusName(DWORD status) {
    switch (status) {
    case INTERNET_STATUS_HANDLE_CREATED:
        return "HANDLE_CREATED";
    case INTERNET_STATUS_REQUEST_COMPLETE:
        return "REQUEST_COMPLETE";
    case INTERNET_STATUS_REDIRECT:
        return "REDIRECT";
    case INTERNET_STATUS_INTERMEDIATE_RESPONSE:
        return "INTERMEDIATE_RESPONSE";
    case INTERNET_STATUS_STATE_CHANGE:
        return "STATE_CHANGE";
    default:
        return nullptr;
    }
}

// Runs on WinINet's worker threads.
void CALLBACK InternetStatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                     DWORD infoLength) {
    LogLine("Internet Status: " + std::to_string(status));
    if (const char* name = StatusName(status)) LogTagged("Internet Status", name);
    // Only handle creation and request completion change the state; every other status stops here.
    if (status != INTERNET_STATUS_HANDLE_CREATED && status != INTERNET_STATUS_REQUEST_COMPLETE) return;
    if (!info || infoLength < sizeof(INTERNET_ASYNC_RESULT)) return;
    auto state = Targets().Find(context);
    // No entry means the transfer has already removed its key, so the status is dropped.
    if (!state) return;
    const auto* async = static_cast<const INTERNET_ASYNC_RESULT*>(info);
    std::lock_guard<std::mutex> hold(state->lock);
    if (status == INTERNET_STATUS_HANDLE_CREATED) {
        // Keeping the handle here lets Open fall back to it and lets the destructor close it if
        // Open never took it.
        state->created = reinterpret_cast<HINTERNET>(async->dwResult);
        return;
    }
    if (async->dwError == ERROR_SUCCESS)
        LogLine("Success");
    else
        LogTagged("REQUEST_ERROR", "Error Code = " + std::to_string(async->dwError), kColourRed);
    // Written under the lock before the event is set, so a waiter that locks after the wait sees
    // this result.
    state->result = async->dwResult;
    state->lastError = async->dwError;
    ::SetEvent(state->done.Get());
}

// A streaming transfer on an asynchronous handle: each call that WinINet accepts as pending
// is waited for on the completion event, watching the cancel flag meanwhile.
class AsyncResponse final : public IHttpResponse {
public:
    // m_state is declared before m_key, so it is built first and Add registers a live state.
    explicit AsyncResponse(const std::atomic<bool>* cancel)
        : m_state(std::make_shared<AsyncState>()), m_key(Targets().Add(m_state)), m_cancel(cancel) {}

    ~AsyncResponse() override {
        // Closing the request aborts a pending call, which WinINet still completes into the
        // shared state; the state is released only once that has happened.
        HINTERNET orphan = nullptr;
        // When no request was taken, the handle announced by HANDLE_CREATED is the only one there
        // is to close.
        if (!m_request) {
            std::lock_guard<std::mutex> hold(m_state->lock);
            orphan = m_state->created;
        }
        m_request.Reset();
        if (orphan) ::InternetCloseHandle(orphan);
        // Only a call left pending, by cancellation or a failed wait, is waited for, and for at
        // most kSettleMs (5000 ms).
        bool settled = !m_pending || ::WaitForSingleObject(m_state->done.Get(), kSettleMs) == WAIT_OBJECT_0;
        if (m_pending && settled && !orphan) {
            // An open that completed only now: its handle is ours to close.
            std::lock_guard<std::mutex> hold(m_state->lock);
            if (m_state->lastError == ERROR_SUCCESS && m_state->result)
                ::InternetCloseHandle(reinterpret_cast<HINTERNET>(m_state->result));
        }
        // Detaching the callback before the session closes stops it from being called for this
        // session.
        if (m_session) ::InternetSetStatusCallbackW(m_session.Get(), nullptr);
        m_session.Reset();
        // On a timeout the entry stays in the table for good, so a late completion still writes
        // into live memory.
        if (settled)
            Targets().Remove(m_key);
        else
            LogLine("WinINet call still pending at close; its buffers are kept");
    }

    bool Open(const std::string& url, const std::string& headers) {
        m_session = OpenSession(INTERNET_FLAG_ASYNC);
        if (!m_session) return false;
        // The callback must be in place before the open, or HANDLE_CREATED and REQUEST_COMPLETE
        // for this key would be lost.
        if (::InternetSetStatusCallbackW(m_session.Get(), &InternetStatusCallback) ==
            INTERNET_INVALID_STATUS_CALLBACK) {
            LogApiError("InternetSetStatusCallback", url, ::GetLastError());
            return false;
        }
        m_state->Arm();
        HINTERNET request = OpenUrl(m_session.Get(), url, headers, m_key);
        if (request) {
            m_request.Reset(request);
            return true;
        }
        DWORD error = ::GetLastError();
        // ERROR_IO_PENDING means the open continues and reports through REQUEST_COMPLETE; any
        // other error ends it.
        if (error != ERROR_IO_PENDING) {
            LogApiError("InternetOpenUrl", url, error);
            return false;
        }
        if (!WaitPending()) return false;
        std::lock_guard<std::mutex> hold(m_state->lock);
        // Prefers the handle the completion reports and falls back to the one from HANDLE_CREATED.
        HINTERNET handle = m_state->result ? reinterpret_cast<HINTERNET>(m_state->result) : m_state->created;
        if (m_state->lastError != ERROR_SUCCESS || !handle) {
            LogApiError("InternetOpenUrl", url, m_state->lastError);
            if (handle) ::InternetCloseHandle(handle);
            // Cleared so the destructor does not close the same handle a second time.
            m_state->created = nullptr;
            return false;
        }
        m_request.Reset(handle);
        return true;
    }

    int Status() override { return QueryStatus(m_request.Get()); }
    bool Header(const std::string& name, std::string& value) override {
        return QueryHeader(m_request.Get(), name, value);
    }

    int64_t Read(char* out, size_t size) override {
        // Once the body has ended, or for a zero size, this returns 0 without calling WinINet; -1
        // stands for an error or cancellation.
        if (m_ended || size == 0) return 0;
        if (Cancelled(m_cancel)) return -1;
        AsyncState& s = *m_state;
        // Rebuilt on each call because WinINet overwrites dwBufferLength with the count it read.
        s.buffers = {};
        s.buffers.dwStructSize = sizeof s.buffers;
        s.buffers.lpvBuffer = s.buffer.data();
        // At most one chunk per call: asking for 65536 bytes reads up to 8192.
        s.buffers.dwBufferLength = static_cast<DWORD>(std::min(size, s.buffer.size()));
        s.Arm();
        // On immediate success dwBufferLength is already filled in; on a pending read it is filled
        // in before REQUEST_COMPLETE.
        if (!::InternetReadFileExA(m_request.Get(), &s.buffers, IRF_ASYNC, m_key)) {
            DWORD error = ::GetLastError();
            if (error != ERROR_IO_PENDING) {
                LogApiError("InternetReadFileEx", "", error);
                return -1;
            }
            if (!WaitPending()) return -1;
            std::lock_guard<std::mutex> hold(s.lock);
            if (s.lastError != ERROR_SUCCESS) {
                LogApiError("InternetReadFileEx", "completion", s.lastError);
                return -1;
            }
        }
        DWORD got = s.buffers.dwBufferLength;
        // A read of zero bytes marks the end, so later calls return 0 straight away.
        if (got == 0) {
            m_ended = true;
            return 0;
        }
        std::memcpy(out, s.buffer.data(), got);
        return got;
    }

private:
    // Polls every 50 ms so the cancel flag is seen quickly. On failure m_pending stays true, which
    // tells the destructor a call is still outstanding.
    bool WaitPending() {
        m_pending = true;
        for (;;) {
            DWORD wait = ::WaitForSingleObject(m_state->done.Get(), 50);
            if (wait == WAIT_OBJECT_0) break;
            // Any wait result other than signalled or timed out ends the wait as a failure.
            if (wait != WAIT_TIMEOUT) return false;
            if (Cancelled(m_cancel)) {
                LogLine("HTTP transfer cancelled");
                return false;
            }
        }
        m_pending = false;
        return true;
    }

    std::shared_ptr<AsyncState> m_state;
    DWORD_PTR m_key;
    const std::atomic<bool>* m_cancel;
    UniqueInternet m_session;
    UniqueInternet m_request;
    bool m_pending = false;
    bool m_ended = false;
};

class Win32Http final : public IHttp {
public:
    std::unique_ptr<IHttpResponse> Open(const std::string& url, const HttpOptions& options) override {
        // A streaming request gets its own asynchronous session, and nullptr is returned when Open
        // fails.
        if (options.streaming) {
            auto response = std::make_unique<AsyncResponse>(options.cancel);
            if (!response->Open(url, options.headers)) return nullptr;
            return response;
        }
        UniqueInternet session = OpenSession(0);
        if (!session) return nullptr;
        UniqueInternet request(OpenUrl(session.Get(), url, options.headers, 0));
        if (!request) {
            LogApiError("InternetOpenUrl", url, ::GetLastError());
            return nullptr;
        }
        // The blocking response owns both its session and its request; cancellation is checked
        // only before each Read.
        return std::make_unique<SyncResponse>(std::move(session), std::move(request), options.cancel);
    }

    bool DeleteCacheEntry(const std::string& url) override {
        // Failing because nothing was cached is the usual case.
        return ::DeleteUrlCacheEntryW(ToWide(url).c_str()) != FALSE;
    }
};

} // namespace

std::unique_ptr<IHttp> MakeWin32Http() {
    return std::make_unique<Win32Http>();
}

} // namespace kor
