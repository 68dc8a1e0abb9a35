#pragma once
// The install log: one registry value per finished item install under
// HKEY_CURRENT_USER\Software\Korvel\SetupLog, written only while that key exists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kor {

inline constexpr const char* kInstallLogKey = "Software\\Korvel\\SetupLog";

// "Item_" + number + ":" + raw title, then "..." + result when the result is not empty.
std::string InstallLogValueName(int32_t itemNumber, std::string_view rawTitle, std::string_view result);

// Mode 0 deletes the key; mode 1 with item -1 creates it; mode 1 with an item number writes the
// value (data without terminating zero) and flushes, but only when the key exists and the item's
// raw title is known (the configuration is loaded). Best effort: nothing is reported.
void WriteInstallLog(int mode, int32_t itemNumber, std::string_view result, std::string_view data,
                     const std::optional<std::string>& rawTitle);

} // namespace kor
