// The connection test through WinINet and address changes through IP Helper. Wine 8 answers the
// connection test (LAN) but its address notification stays pending for good and cannot be
// cancelled; the request then keeps its OVERLAPPED for the life of the process.
#include "Platform/Win32/Win32Machine.h"

#include <memory>
#include <mutex>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <iphlpapi.h>
#include <wininet.h>

namespace kor {
namespace {

// How long a cancelled request may take to report its end before its block is given up.
constexpr DWORD kCancelWaitMs = 1000;

// One armed request: the system writes into the OVERLAPPED until the request has ended.
struct AddressRequest {
    OVERLAPPED overlapped{};
    UniqueHandle event;
};

class Win32NetworkState final : public INetworkState {
public:
    ~Win32NetworkState() override { CancelAddressChange(); }

    bool IsConnected(uint32_t& flags) override {
        DWORD f = 0;
        const bool connected = InternetGetConnectedState(&f, 0) != FALSE;
        flags = f;
        return connected;
    }

    bool ArmAddressChange() override {
        std::lock_guard<std::mutex> lock(m_lock);
        Drop();
        auto request = std::make_unique<AddressRequest>();
        // Manual reset, as a socket event is: the signal stays until the next request.
        request->event.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!request->event) {
            LogApiError("CreateEventW", "address change", GetLastError());
            return false;
        }
        request->overlapped.hEvent = request->event.Get();
        // The handle belongs to IP Helper and is never closed here.
        HANDLE notify = nullptr;
        const DWORD result = NotifyAddrChange(&notify, &request->overlapped);
        if (result != ERROR_IO_PENDING && result != NO_ERROR) {
            LogApiError("NotifyAddrChange", "address change", result);
            return false;
        }
        m_request = std::move(request);
        return true;
    }

    bool WaitAddressChange(uint32_t timeoutMs) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_request) return false;
        if (WaitForSingleObject(m_request->event.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
        m_request.reset(); // ended: the system no longer writes into it
        return true;
    }

    void CancelAddressChange() override {
        std::lock_guard<std::mutex> lock(m_lock);
        Drop();
    }

private:
    // Ends the armed request. A request that will not end keeps its block and event alive, since
    // the system may still complete it into them.
    void Drop() {
        if (!m_request) return;
        if (WaitForSingleObject(m_request->event.Get(), 0) == WAIT_OBJECT_0 ||
            (CancelIPChangeNotify(&m_request->overlapped) &&
             WaitForSingleObject(m_request->event.Get(), kCancelWaitMs) == WAIT_OBJECT_0)) {
            m_request.reset();
            return;
        }
        LogLine(
            "CancelIPChangeNotify: the address-change request could not be cancelled; it is left pending");
        (void)m_request.release();
    }

    std::mutex m_lock; // arming, waiting and cancelling never overlap
    std::unique_ptr<AddressRequest> m_request;
};

} // namespace

std::unique_ptr<INetworkState> MakeWin32NetworkState() {
    return std::make_unique<Win32NetworkState>();
}

} // namespace kor
