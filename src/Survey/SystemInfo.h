#pragma once
// The system information page: board, BIOS and processor values, each overridable from
// Setup.ini, and the text composed from them.
#include <string>

#include "Config/IniFile.h"

namespace kor {

class TKorSpec;
class TSmbiosBase;

struct SystemInfoValues {
    std::string MBRawProduct;
    std::string MBProduct;
    std::string SystemProduct;
    std::string MBManufacturer;
    std::string BIOSVersion;
    std::string BIOSVendor;
    std::string BIOSReleasedDate;
    std::string BIOSROMSize;
    std::string CPUProcessor;
    std::string CPUCurrentSpeed;
    std::string CPUExternalClock;
};

// Each value: [StringTable] key, [KORInfo] key, the detected value, the default; the first that
// is not empty wins, and a winner of exactly "" (two double quotes) is shown as empty. With the
// firmware board record the identity gives the values; without it the SMBIOS table does.
SystemInfoValues BuildSystemInfo(TCustomIniFile& config, const TKorSpec& identity, bool hasBoardRecord,
                                 const TSmbiosBase& smbios);
// The same for the installed machine and the shared board identity.
SystemInfoValues BuildSystemInfo(TCustomIniFile& config);

// "label value" lines with the [StringTable] labels; without a ROM size the text ends after the
// BIOS lines.
std::string BuildSystemInfoText(TCustomIniFile& config, const SystemInfoValues& values);

} // namespace kor
