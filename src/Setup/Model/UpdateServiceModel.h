#pragma once
// What the main window does about the Windows Update service when it shows and when it closes.
// The install flow stops the service while some items install; on Windows 8 and 8.1 the desktop
// then keeps the foreground, so the window pulls it forward and comes back on top after a while.
#include <cstdint>
#include <optional>

#include "Platform/OsInfo.h"

namespace kor {

inline constexpr const char* kUpdateServiceName = "wuauserv";
inline constexpr unsigned kBringToFrontDelayMs = 5000;

// serviceState: the service's state, none when it could not be opened or queried.
// True only on a Windows 8 or 8.1 workstation (6.2, 6.3, product type 1) with the service stopped.
bool NeedsDesktopStep(const OsVersionRecord& os, std::optional<uint32_t> serviceState);
// On close: the service is started again when it is stopped or stopping.
bool NeedsUpdateServiceStart(std::optional<uint32_t> serviceState);

} // namespace kor
