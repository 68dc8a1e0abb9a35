/*
 * Implements IHttp with libcurl: Open builds a CurlResponse, which puts one easy handle in a multi
 * handle and pumps curl_multi_perform until the final header block arrives, and Open returns null
 * if it never does. After that, Read pumps only when the caller asks for bytes. The body callback
 * copies into the caller's buffer while a Read is active and keeps any surplus in m_pending. The
 * header callback clears the header list on each status line, so only the last answer's headers
 * remain, and a cancel flag from the options is checked before each pump.
 */
#include "Platform/Posix/CurlHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {
namespace {

// call_once makes curl_global_init run exactly once, even when several threads open responses at
// the same time.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One GET driven through a multi handle, so that reads pull the body as the caller asks for it
// and the memory held stays at about one network buffer.
class CurlResponse final : public IHttpResponse {
public:
    CurlResponse(const std::string& url, const HttpOptions& options) : m_cancel(options.cancel) {
        InitCurlOnce();
        m_easy = curl_easy_init();
        m_multi = curl_multi_init();
        // If either handle failed, m_added stays false, so WaitForHeaders returns false and Open
        // gives null.
        if (!m_easy || !m_multi) return;
        curl_easy_setopt(m_easy, CURLOPT_URL, url.c_str());
        // "*" bypasses any proxy for every host, so the connection is always direct.
        curl_easy_setopt(m_easy, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlResponse::OnHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlResponse::OnBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        m_headerList = curl_slist_append(m_headerList, "Pragma: no-cache");
        m_headerList = curl_slist_append(m_headerList, "Cache-Control: no-cache");
        // options.headers is appended as one list entry, so it must hold a single header line.
        if (!options.headers.empty()) m_headerList = curl_slist_append(m_headerList, options.headers.c_str());
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
        curl_multi_add_handle(m_multi, m_easy);
        m_added = true;
    }

    ~CurlResponse() override {
        // The easy handle is taken out of the multi handle before it is cleaned up, the order
        // libcurl requires.
        if (m_added) curl_multi_remove_handle(m_multi, m_easy);
        if (m_easy) curl_easy_cleanup(m_easy);
        if (m_multi) curl_multi_cleanup(m_multi);
        if (m_headerList) curl_slist_free_all(m_headerList);
    }

    // Pumps until the final answer's headers are in; false when the transfer ended without one.
    bool WaitForHeaders() {
        if (!m_added) return false;
        while (!m_headersDone && !m_finished) {
            // Pump fails on cancellation or a multi error, which ends the wait with no headers.
            if (!Pump()) return false;
        }
        return m_headersDone;
    }

    int Status() override { return m_status; }

    bool Header(const std::string& name, std::string& value) override {
        // A case-insensitive linear scan; with a repeated name, the first one received wins.
        for (const auto& [key, text] : m_headers) {
            if (EqualsNoCase(key, name)) {
                value = text;
                return true;
            }
        }
        return false;
    }

    int64_t Read(char* buffer, size_t size) override {
        if (size == 0) return 0;
        // Bytes held back from an earlier callback go out first, so the body keeps its order.
        if (m_pending.size() > m_pendingPos) return TakePending(buffer, size);
        // Nothing held back: let curl write straight into the caller's buffer, keeping only
        // what does not fit.
        m_direct = buffer;
        m_directRoom = size;
        m_directFilled = 0;
        bool pumped = true;
        // Stops once anything was written directly or held back, or the transfer has ended.
        while (m_directFilled == 0 && m_pending.empty() && !m_finished) {
            if (!(pumped = Pump())) break;
        }
        size_t got = m_directFilled;
        // With the room reset to 0, a callback fired by the resume in TakePending sends everything
        // to m_pending.
        m_direct = nullptr;
        m_directRoom = m_directFilled = 0;
        if (got > 0) return static_cast<int64_t>(got);
        // A pump that failed with nothing received reports an error.
        if (!pumped) return -1;
        if (m_pending.size() > m_pendingPos) return TakePending(buffer, size);
        // 0 marks a clean end of the body, and -1 marks a transfer that failed.
        return m_result == CURLE_OK ? 0 : -1;
    }

private:
    int64_t TakePending(char* buffer, size_t size) {
        // Example: 500 bytes held and a 200-byte buffer gives 200 now, 200 on the next call and
        // 100 on the one after.
        size_t n = std::min(size, m_pending.size() - m_pendingPos);
        std::memcpy(buffer, m_pending.data() + m_pendingPos, n);
        m_pendingPos += n;
        // Only when the held buffer is used up is it cleared and a paused transfer resumed.
        if (m_pendingPos == m_pending.size()) {
            m_pending.clear();
            m_pendingPos = 0;
            // Resuming may hand over the held buffer at once; it lands in m_pending.
            if (std::exchange(m_paused, false)) curl_easy_pause(m_easy, CURLPAUSE_CONT);
        }
        return static_cast<int64_t>(n);
    }

    bool Pump() {
        if (m_cancel && m_cancel->load()) {
            LogLine("HTTP transfer cancelled");
            return false;
        }
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) return false;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                m_finished = true;
                m_result = msg->data.result;
                if (m_result != CURLE_OK) LogTagged("HTTP transfer", curl_easy_strerror(m_result));
            }
        }
        // Polls only when this pump brought nothing, waiting up to 100 ms so the cancel flag is
        // checked again soon.
        if (!m_finished && running > 0 && m_pending.empty() && m_directFilled == 0)
            curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
        return true;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* me = static_cast<CurlResponse*>(self);
        std::string line(data, size * count);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        if (StartsWithNoCase(line, "HTTP/")) {
            // A new answer (after a redirect or an interim 1xx) replaces the previous one.
            me->m_headers.clear();
            size_t space = line.find(' ');
            // For "HTTP/1.1 200 OK", the first space is at 8 and atoi reads "200 OK" as 200.
            me->m_status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        } else if (line.empty()) {
            long code = 0;
            curl_easy_getinfo(me->m_easy, CURLINFO_RESPONSE_CODE, &code);
            bool redirect = code >= 300 && code < 400 && me->HasHeader("Location");
            if (code >= 200 && !redirect) me->m_headersDone = true;
        } else {
            size_t colon = line.find(':');
            if (colon != std::string::npos)
                me->m_headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        }
        return size * count;
    }

    // One perform may deliver many network buffers; once one is held back the transfer pauses
    // until the reader has taken it, so at most one buffer waits here.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* me = static_cast<CurlResponse*>(self);
        // Body data also marks the headers done, so WaitForHeaders stops even if the blank-line
        // check never did.
        me->m_headersDone = true;
        size_t total = size * count;
        // Outside a Read the room is 0, so the whole chunk goes to m_pending.
        size_t direct = std::min(total, me->m_directRoom - me->m_directFilled);
        // Pauses only when a buffer is already held; for example, with 1000 bytes of room and a
        // 1500-byte chunk, 1000 go direct and 500 are held, and the next chunk pauses until Read
        // has taken them.
        if (direct < total && me->m_pending.size() > me->m_pendingPos) {
            me->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (direct > 0) {
            std::memcpy(me->m_direct + me->m_directFilled, data, direct);
            me->m_directFilled += direct;
        }
        me->m_pending.insert(me->m_pending.end(), data + direct, data + total);
        return total;
    }

    bool HasHeader(const char* name) {
        std::string ignored;
        return Header(name, ignored);
    }

    // May be null; the flag is read on each pump, so it must outlive the response.
    const std::atomic<bool>* m_cancel;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    curl_slist* m_headerList = nullptr;
    bool m_added = false;
    bool m_headersDone = false;
    bool m_finished = false;
    CURLcode m_result = CURLE_OK;
    int m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::vector<char> m_pending;
    // Read offset into m_pending; bytes before it are already handed out.
    size_t m_pendingPos = 0;
    bool m_paused = false; // the transfer waits until m_pending is taken
    // The caller's buffer during a Read that found nothing held back.
    char* m_direct = nullptr;
    size_t m_directRoom = 0;
    size_t m_directFilled = 0;
};

class CurlHttp final : public IHttp {
public:
    // Blocks until the final headers are in, so Status and Header are ready once Open returns.
    std::unique_ptr<IHttpResponse> Open(const std::string& url, const HttpOptions& options) override {
        auto response = std::make_unique<CurlResponse>(url, options);
        if (!response->WaitForHeaders()) return nullptr;
        return response;
    }
    // curl keeps no cache between transfers.
    bool DeleteCacheEntry(const std::string&) override { return false; }
};

} // namespace

std::unique_ptr<IHttp> MakeCurlHttp() {
    return std::make_unique<CurlHttp>();
}

} // namespace kor
