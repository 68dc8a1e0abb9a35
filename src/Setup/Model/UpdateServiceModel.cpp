/*
 * Decides what to do about the Windows Update service from the OS version and an optional service
 * state. An empty optional equals no state constant, so both functions return false when the state
 * is unknown.
 */
#include "Setup/Model/UpdateServiceModel.h"

#include "Platform/Services.h"

namespace kor {

namespace {
constexpr uint8_t kWorkstation = 1;
}

bool NeedsDesktopStep(const OsVersionRecord& os, std::optional<uint32_t> serviceState) {
    const bool windows8 = os.major == 6 && (os.minor == 2 || os.minor == 3);
    return windows8 && os.productType == kWorkstation && serviceState == kServiceStopped;
}

bool NeedsUpdateServiceStart(std::optional<uint32_t> serviceState) {
    return serviceState == kServiceStopped || serviceState == kServiceStopPending;
}

} // namespace kor
