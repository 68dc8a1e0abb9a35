#pragma once
// The machine's network state as the installer asks for it: the connection test and the
// notification that an IP address changed.
#include <cstdint>

namespace kor {

class INetworkState {
public:
    virtual ~INetworkState() = default;
    // True when the machine counts as connected; flags receives the connection flags (modem,
    // LAN, proxy, offline...) as the system reports them.
    virtual bool IsConnected(uint32_t& flags) = 0;
    // Arms a one-shot notification of the next address change; false when it cannot be armed.
    virtual bool ArmAddressChange() = 0;
    // Waits up to timeoutMs for the armed notification; true when an address changed (the
    // notification is then used up and must be armed again).
    virtual bool WaitAddressChange(uint32_t timeoutMs) = 0;
    // Drops an armed notification.
    virtual void CancelAddressChange() = 0;
};

} // namespace kor
