#pragma once
// Which Windows the program runs on, condensed into a version code (WNT_6.1A), a display name and
// a class. Gathering the facts goes through the platform seam; naming them is a pure function so
// every row of the naming rules can be tested without a Windows of that kind.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/OsInfo.h"

namespace kor {

// Everything the naming rules look at.
struct OsFacts {
    bool versionOk = false;
    OsVersionRecord version;
    uint16_t architecture = kArchX86;
    bool is64Bit = false;
    uint32_t productInfo = 0;
    bool mediaCenter = false;
    bool serverR2 = false;
};

struct OsIdentity {
    int32_t OsKind = 0;
    std::string VersionString = "Unknown";
    std::string OsName;
    bool Is64Bit = false;
    bool IsMediaCenter = false;
    int32_t ServicePackMajor = 0;
};

enum OsProductType : uint32_t { kProductStorageServer = 19, kProductHomeServer = 34 };

OsFacts GatherOsFacts(IOsInfo& info);
OsIdentity IdentifyOs(const OsFacts& facts);

struct NativeSystemInfoRecord {
    uint16_t processorArchitecture = kArchX86;
};

class TOsVersion {
public:
    TOsVersion();
    // Re-reads the machine and overwrites every field.
    void Detect();
    // Above 6.1 and a workstation.
    bool IsWin8OrLaterClient() const;

    OsVersionRecord VersionInfo;
    NativeSystemInfoRecord NativeSystemInfo;
    int32_t OsKind = 0;
    std::string VersionString;
    uint8_t Is64Bit = 0;
    uint8_t IsMediaCenter = 0;
    std::string OsName;
    int32_t ServicePackMajor = 0;
};

// Who asks for an alias decides whether the built-in table is a fallback and what a value
// without "=" yields.
enum class OsAliasCaller { ItemFilter, MainWindow, FileSource, InstallAll, VersionRetrieval };

struct OsAliasRow {
    std::string_view code;
    std::string_view value; // alias "=" display name
};
extern const std::array<OsAliasRow, 44> BuiltInOsTable;

// The built-in value for a version code (exact match); empty when there is no row.
std::string_view BuiltInOsValue(std::string_view versionString);

// Splits an [OSVersion]-style value as the caller treats it.
void SplitOsAliasValue(const std::string& value, OsAliasCaller caller, std::string& OsAlias,
                       std::string& OsDisplayName);

// [OSVersion] of the configuration, then the built-in table where the caller uses it.
void LookUpOsAlias(const std::string& versionString, OsAliasCaller caller, std::string& OsAlias,
                   std::string& OsDisplayName);

} // namespace kor
