// Process start and stop traces from WMI. The connection, the subscriptions and their cancelling
// all run on one thread of the engine's own in the multi-threaded apartment, so the events reach
// the sinks on WMI's delivery threads whatever apartment the thread that asked for them is in.
#include "Platform/Win32/WinApi.h"
// after WinApi.h
#include <wbemidl.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Module/Utility/Log.h"
#include "Platform/EventPacing.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinCom.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Logs the HRESULT under a fixed context and returns false, so callers can write return Fail(...).
bool Fail(const char* call, HRESULT hr) {
    LogApiError(call, "WMI process events", static_cast<unsigned long>(hr));
    return false;
}

// Reads an id property; false when it cannot be read.
bool ReadId(IWbemClassObject* object, const wchar_t* name, uint32_t& out) {
    Variant value, number;
    if (FAILED(object->Get(name, 0, &value.v, nullptr, nullptr))) return false;
    // Converting to VT_UI4 accepts whatever numeric type the property arrives in; a property that
    // cannot be converted gives false and leaves out untouched.
    if (FAILED(::VariantChangeTypeEx(&number.v, &value.v, ::GetThreadLocale(), 0, VT_UI4))) return false;
    out = number.v.ulVal;
    return true;
}

class EventSink final : public IWbemObjectSink {
public:
    EventSink(int slot, ProcessEventKind kind, ProcessEventHandler handler)
        : m_slot(slot), m_kind(kind), m_handler(std::move(handler)) {}

    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG refs = ::InterlockedDecrement(&m_refs);
        // The count starts at 0, so whoever creates a sink must AddRef it once; it deletes itself
        // when the last reference goes.
        if (refs == 0) delete this;
        return static_cast<ULONG>(refs);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IWbemObjectSink) {
            *out = static_cast<IWbemObjectSink*>(this);
            AddRef();
            return WBEM_S_NO_ERROR;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Indicate(LONG count, IWbemClassObject** objects) override {
        LogLine("=====Enter Indicate Event=====");
        LogLine("lObjectCount = " + std::to_string(count));
        // The handler is copied under the lock and called without it, so Released can run during a
        // delivery; a batch already copied is finished, later batches see no handler.
        ProcessEventHandler handler;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            handler = m_handler;
        }
        for (LONG i = 0; i < count && handler; ++i) {
            ProcessEvent e;
            e.kind = m_kind;
            // Each flag says whether its id could be read, so a caller can tell an unread id from
            // a real value.
            e.parentKnown = ReadId(objects[i], L"ParentProcessId", e.parentPid);
            e.pidKnown = ReadId(objects[i], L"ProcessId", e.pid);
            Variant name;
            // The name is taken only from a non-null BSTR; otherwise exeName stays as ProcessEvent
            // built it.
            if (SUCCEEDED(objects[i]->Get(L"ProcessName", 0, &name.v, nullptr, nullptr)) &&
                name.v.vt == VT_BSTR && name.v.bstrVal)
                e.exeName = FromWide(name.v.bstrVal);
            handler(e);
        }
        LogLine("=====Leave Indicate Event=====");
        return WBEM_S_NO_ERROR;
    }
    // Status calls, which WBEM_FLAG_SEND_STATUS asks for, are accepted and ignored.
    HRESULT STDMETHODCALLTYPE SetStatus(LONG, HRESULT, BSTR, IWbemClassObject*) override {
        return WBEM_S_NO_ERROR;
    }
    // After this no handler runs from this sink.
    void Released() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_handler = nullptr;
    }
    // 0 for a start subscription, 1 for a stop one, as SubscribeHere assigns.
    int Slot() const { return m_slot; }

private:
    LONG m_refs = 0;
    int m_slot;
    ProcessEventKind m_kind;
    std::mutex m_lock;
    ProcessEventHandler m_handler;
};

class KorWMIEngine final : public IProcessEvents, public IEventPacing {
public:
    // Cancels the subscriptions and stops the engine thread before the members go.
    ~KorWMIEngine() override { CancelAll(); }
    const char* Name() const override { return "WMI"; }

    bool Connect() override {
        // Once the thread exists, later calls return the first result without connecting again.
        if (m_thread.joinable()) return m_connected;
        m_thread = std::thread([this] { Run(); });
        m_connected = Call([this] { return ConnectHere(); });
        return m_connected;
    }

    bool Subscribe(ProcessEventKind kind, ProcessEventHandler handler) override {
        if (!m_connected) return false;
        return Call([this, kind, handler = std::move(handler)]() mutable {
            return SubscribeHere(kind, std::move(handler));
        });
    }

    // Events are delivered as they happen: the wait is the wake-up's own, in real time.
    bool SleepUntilEvent(uint32_t maxMs, Wakeup& wake, uint64_t seen) override {
        if (!m_connected) return false;
        // The wait is on the caller's Wakeup, not on WMI; events arrive through the handlers
        // independently of it.
        wake.WaitPast(seen, maxMs);
        return true;
    }

    void CancelAll() override {
        if (!m_thread.joinable()) return;
        // Subscriptions are cancelled on the engine thread, where they were made, before that
        // thread is told to quit.
        Call([this] {
            CancelHere();
            return true;
        });
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
        m_connected = false;
    }

private:
    struct Subscription {
        ComPtr<IUnsecuredApartment> apartment;
        ComPtr<IUnknown> stub;
        EventSink* sink = nullptr;
        ComPtr<IWbemObjectSink> stubSink;
    };

    // Runs the work on the engine's thread and waits for its answer.
    bool Call(std::function<bool()> work) {
        // The caller blocks on the future until the engine thread has run the work, so Call must
        // never be made from the engine thread itself: it would wait on its own queue.
        std::packaged_task<bool()> task(std::move(work));
        auto answer = task.get_future();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
        return answer.get();
    }

    void Run() {
        ComScope com; // multi-threaded for the whole life of the connection
        m_comUsable = com.Usable();
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_tasks.empty(); });
            // The loop leaves only when quit is set and the queue is empty, so work queued before
            // CancelAll still runs.
            if (m_tasks.empty() && m_quit) break;
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // The lock is dropped while a task runs so other threads can queue work meanwhile.
            lock.unlock();
            task();
            lock.lock();
        }
        lock.unlock();
        // Clears any subscriptions still held, then releases the services before the locator that
        // produced them.
        CancelHere();
        m_services.Reset();
        m_locator.Reset();
    }

    bool ConnectHere() {
        if (!m_comUsable) return Fail("CoInitializeEx", E_FAIL);
        HRESULT hr = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        // RPC_E_TOO_LATE means process-wide security was already set, which is accepted.
        if (FAILED(hr) && hr != RPC_E_TOO_LATE) return Fail("CoInitializeSecurity", hr);
        // kWbemAdministrativeLocator is tried first; CLSID_WbemLocator only when it cannot be
        // created.
        hr = ::CoCreateInstance(kWbemAdministrativeLocator, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(m_locator.Put()));
        if (FAILED(hr))
            hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                    IID_IWbemLocator, reinterpret_cast<void**>(m_locator.Put()));
        if (FAILED(hr)) return Fail("CoCreateInstance(WbemLocator)", hr);
        Bstr ns(L"ROOT\\CIMV2");
        // Null credentials connect to ROOT\CIMV2 as the current user.
        hr = m_locator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      m_services.Put());
        if (FAILED(hr)) {
            m_locator.Reset();
            return Fail("ConnectServer", hr);
        }
        // On failure both services and locator are released, leaving the engine as unconnected as
        // before.
        hr = ::CoSetProxyBlanket(m_services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        if (FAILED(hr)) {
            m_services.Reset();
            m_locator.Reset();
            return Fail("CoSetProxyBlanket", hr);
        }
        return true;
    }

    bool SubscribeHere(ProcessEventKind kind, ProcessEventHandler handler) {
        bool start = kind == ProcessEventKind::Start;
        Subscription s;
        HRESULT hr = ::CoCreateInstance(CLSID_UnsecuredApartment, nullptr, CLSCTX_LOCAL_SERVER,
                                        IID_IUnsecuredApartment, reinterpret_cast<void**>(s.apartment.Put()));
        if (FAILED(hr)) return Fail("CoCreateInstance(UnsecuredApartment)", hr);
        // This AddRef is the Subscription's own reference, dropped in CancelHere or on failure
        // below.
        s.sink = new EventSink(start ? 0 : 1, kind, std::move(handler));
        s.sink->AddRef();
        // WMI delivers to the stub the unsecured apartment wraps around the sink, not to the sink
        // directly.
        hr = s.apartment->CreateObjectStub(s.sink, s.stub.Put());
        if (SUCCEEDED(hr))
            hr = s.stub->QueryInterface(IID_IWbemObjectSink, reinterpret_cast<void**>(s.stubSink.Put()));
        if (SUCCEEDED(hr)) {
            Bstr language(L"WQL");
            Bstr query(start ? L"SELECT * FROM Win32_ProcessStartTrace"
                             : L"SELECT * FROM Win32_ProcessStopTrace");
            hr = m_services->ExecNotificationQueryAsync(language.Get(), query.Get(), WBEM_FLAG_SEND_STATUS,
                                                        nullptr, s.stubSink.Get());
        }
        if (FAILED(hr)) {
            // The handler is cleared before the own reference is dropped; the ComPtrs in s release
            // the stub and apartment on return.
            s.sink->Released();
            s.sink->Release();
            return Fail("ExecNotificationQueryAsync", hr);
        }
        m_subscriptions.push_back(std::move(s));
        return true;
    }

    void CancelHere() {
        for (auto& s : m_subscriptions) {
            // CancelAsyncCall takes the same sink pointer that was given to
            // ExecNotificationQueryAsync.
            if (m_services.Get() && s.stubSink.Get()) m_services->CancelAsyncCall(s.stubSink.Get());
            // Clearing the handler first means a delivery still in flight on a WMI thread calls
            // nothing.
            s.sink->Released();
            s.stubSink.Reset();
            s.stub.Reset();
            // Drops the reference taken in SubscribeHere; the sink is deleted once the stub has
            // let go of its own.
            s.sink->Release();
            s.apartment.Reset();
        }
        m_subscriptions.clear();
    }

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    // Work queued by Call and run in order by Run on the engine thread.
    std::deque<std::packaged_task<bool()>> m_tasks;
    bool m_quit = false;
    bool m_comUsable = false;
    bool m_connected = false;
    ComPtr<IWbemLocator> m_locator;
    ComPtr<IWbemServices> m_services;
    // Added to and cleared only on the engine thread.
    std::vector<Subscription> m_subscriptions;
};

} // namespace

std::unique_ptr<IProcessEvents> MakeWmiProcessEvents() {
    return std::make_unique<KorWMIEngine>();
}

} // namespace kor
