// Process events from a job object of our own. A tracked process is put in the job, the processes it
// starts join it by themselves, and the job's completion port tells of every process that joins and
// every one that ends: exact, and nothing is polled. Blind, though, to what a member has started
// through a service (or before it was put in the job), to children that break away, and to a process
// already in a job where jobs do not nest (before Windows 8).
#include "Platform/Win32/WinApi.h"
// after WinApi.h
#include <winternl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "Module/Utility/Log.h"
#include "Platform/EventPacing.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Completion keys: the job's own messages, and the packets this source posts to its reader.
constexpr ULONG_PTR kJobKey = 1, kQuitKey = 2, kFlushKey = 3, kEndedKey = 4;

// A flush waits no longer for the reader to pass its packet.
constexpr auto kFlushLimit = std::chrono::milliseconds(1000);

const char* const kSubject = "job process events";

std::string ProcessSubject(uint32_t pid) {
    return "process " + std::to_string(pid);
}

// The parent id and file name of a process that has just joined. The parent stays unknown when the
// process has already ended and nobody holds it open. Wine gives no file name for a process that
// is still starting; the name then stays empty.
void Describe(uint32_t pid, ProcessEvent& e) {
    using Query = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    static const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    e.parentKnown = false;
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) {
        LogApiError("OpenProcess", ProcessSubject(pid), GetLastError());
        return;
    }
    PROCESS_BASIC_INFORMATION basic{};
    if (query && query(process.Get(), ProcessBasicInformation, &basic, sizeof basic, nullptr) >= 0) {
        e.parentPid = static_cast<uint32_t>(basic.InheritedFromUniqueProcessId);
        e.parentKnown = true;
    }
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process.Get(), 0, path, &size)) {
        std::wstring_view full(path, size);
        e.exeName = FromWide(full.substr(full.find_last_of(L'\\') + 1));
    }
}

class JobProcessEvents final : public IProcessEvents, public IEventPacing {
public:
    ~JobProcessEvents() override { CancelAll(); }
    const char* Name() const override { return "job"; }

    bool Connect() override {
        if (m_reader.joinable()) return true;
        if (m_cancelled) return false;
        // No kill-on-close: our end must never end an installer. Breaking away stays allowed, so an
        // installer that asks for it starts its child as it would outside the job. No UI limits,
        // which would keep Windows 8 and later from nesting the job inside one the process is in.
        m_job.Reset(CreateJobObjectW(nullptr, nullptr));
        if (!m_job) return Failed("CreateJobObjectW");
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
        if (!SetInformationJobObject(m_job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits))
            return Failed("SetInformationJobObject(limits)");
        m_port.Reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
        if (!m_port) return Failed("CreateIoCompletionPort");
        JOBOBJECT_ASSOCIATE_COMPLETION_PORT port{};
        port.CompletionKey = reinterpret_cast<void*>(kJobKey);
        port.CompletionPort = m_port.Get();
        if (!SetInformationJobObject(m_job.Get(), JobObjectAssociateCompletionPortInformation, &port,
                                     sizeof port))
            return Failed("SetInformationJobObject(port)");
        try {
            m_reader = std::thread([this] { Read(); });
        } catch (...) {
            LogLine("Job process events: no reader thread");
            m_port.Reset();
            m_job.Reset();
            return false;
        }
        return true;
    }

    bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) override {
        if (!m_reader.joinable()) return false;
        std::lock_guard<std::mutex> lock(m_handlersLock);
        (kind == ProcessEventKind::Start ? m_onStart : m_onStop) = std::move(handler);
        return true;
    }

    // The process may have ended already, or be in a job that keeps it: then the job never tells of
    // it or its children. An ended one is reported as stopped, so no wait is left holding it.
    void Track(uint32_t pid) override {
        if (!m_reader.joinable() || m_cancelled) return;
        UniqueHandle process(OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!process) {
            DWORD error = GetLastError();
            LogApiError("OpenProcess", ProcessSubject(pid), error);
            if (error == ERROR_INVALID_PARAMETER) Post(kEndedKey, pid); // no such process any more
            return;
        }
        if (AssignProcessToJobObject(m_job.Get(), process.Get())) return;
        LogApiError("AssignProcessToJobObject", ProcessSubject(pid), GetLastError());
        if (WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) Post(kEndedKey, pid);
    }

    // Messages already queued are delivered before this returns: the reader passes a marker.
    void Flush() override {
        if (!m_reader.joinable() || std::this_thread::get_id() == m_reader.get_id()) return;
        std::unique_lock<std::mutex> lock(m_flushLock);
        if (m_readerDone) return;
        const uint64_t ticket = ++m_flushAsked;
        if (!Post(kFlushKey, ticket)) return;
        m_flushed.wait_for(lock, kFlushLimit, [&] { return m_flushPassed >= ticket || m_readerDone; });
    }

    // Messages come as things happen: the wait is the wake-up's own, in real time.
    bool SleepUntilEvent(uint32_t maxMs, Wakeup& wake, uint64_t seen) override {
        if (!m_reader.joinable() || m_cancelled) return false;
        wake.WaitPast(seen, maxMs);
        return true;
    }

    void CancelAll() override {
        m_cancelled = true;
        if (m_reader.joinable()) {
            // From a handler: the reader stops once the handler has returned.
            if (std::this_thread::get_id() == m_reader.get_id()) {
                Post(kQuitKey, 0);
                return;
            }
            // A port that takes no packet is closed instead, which ends the reader's wait as well.
            if (!Post(kQuitKey, 0)) m_port.Reset();
            m_reader.join();
        }
        std::lock_guard<std::mutex> lock(m_handlersLock);
        m_onStart = nullptr;
        m_onStop = nullptr;
    }

private:
    bool Failed(const char* call) {
        LogApiError(call, kSubject, GetLastError());
        m_port.Reset();
        m_job.Reset();
        return false;
    }

    bool Post(ULONG_PTR key, uint64_t value) {
        if (PostQueuedCompletionStatus(m_port.Get(), 0, key, reinterpret_cast<OVERLAPPED*>(value)))
            return true;
        LogApiError("PostQueuedCompletionStatus", kSubject, GetLastError());
        return false;
    }

    void Read() {
        const HANDLE port = m_port.Get(); // CancelAll may close it to end the wait
        for (;;) {
            DWORD message = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* value = nullptr;
            if (!GetQueuedCompletionStatus(port, &message, &key, &value, INFINITE)) {
                LogApiError("GetQueuedCompletionStatus", kSubject, GetLastError());
                break;
            }
            const auto number = reinterpret_cast<uintptr_t>(value);
            if (key == kQuitKey) break;
            if (key == kFlushKey) {
                std::lock_guard<std::mutex> lock(m_flushLock);
                m_flushPassed = number;
                m_flushed.notify_all();
            } else if (key == kEndedKey) {
                Deliver(ProcessEventKind::Stop, static_cast<uint32_t>(number));
            } else if (key == kJobKey && message == JOB_OBJECT_MSG_NEW_PROCESS) {
                Deliver(ProcessEventKind::Start, static_cast<uint32_t>(number));
            } else if (key == kJobKey && (message == JOB_OBJECT_MSG_EXIT_PROCESS ||
                                          message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS)) {
                Deliver(ProcessEventKind::Stop, static_cast<uint32_t>(number));
            }
        }
        std::lock_guard<std::mutex> lock(m_flushLock);
        m_readerDone = true;
        m_flushed.notify_all();
    }

    void Deliver(ProcessEventKind kind, uint32_t pid) {
        ProcessEvent e;
        e.kind = kind;
        e.pid = pid;
        if (kind == ProcessEventKind::Start)
            Describe(pid, e);
        else
            e.parentKnown = false; // an end needs no parent
        std::lock_guard<std::mutex> lock(m_handlersLock);
        const ProcessEventHandler& handler = kind == ProcessEventKind::Start ? m_onStart : m_onStop;
        if (handler && !m_cancelled) handler(e);
    }

    UniqueHandle m_job;
    UniqueHandle m_port;
    std::thread m_reader;
    std::atomic<bool> m_cancelled{false};

    // Held while a handler runs, so deliveries never overlap and none outlives CancelAll.
    std::mutex m_handlersLock;
    ProcessEventHandler m_onStart, m_onStop;

    std::mutex m_flushLock;
    std::condition_variable m_flushed;
    uint64_t m_flushAsked = 0, m_flushPassed = 0;
    bool m_readerDone = false;
};

} // namespace

std::unique_ptr<IProcessEvents> MakeJobProcessEvents() {
    return std::make_unique<JobProcessEvents>();
}

} // namespace kor
