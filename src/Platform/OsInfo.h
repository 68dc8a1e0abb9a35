#pragma once
// The facts about the running Windows that OS identification condenses into a version code.
#include <cstdint>
#include <string>

namespace kor {

// The extended version record as the version query fills it.
struct OsVersionRecord {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t platformId = 0; // 2 = NT, 1 = 9x
    std::string servicePack; // service-pack text
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
    uint16_t suiteMask = 0;
    uint8_t productType = 0; // 1 workstation, 2 domain controller, 3 server
};

enum ProcessorArchitecture : uint16_t {
    kArchX86 = 0,
    kArchItanium = 6,
    kArchX64 = 9,
};

enum class OsMetric { MediaCenter, ServerR2 };

class IOsInfo {
public:
    virtual ~IOsInfo() = default;
    // False when the version query fails.
    virtual bool GetVersion(OsVersionRecord& out) = 0;
    // Processor architecture of the machine (not of the process).
    virtual uint16_t NativeArchitecture() = 0;
    // The OS is 64-bit: the process runs under WOW64, or is itself a 64-bit process.
    virtual bool Is64BitOs() = 0;
    // The product-type query for the given version; 0 when unknown.
    virtual uint32_t ProductInfo(uint32_t major, uint32_t minor, uint32_t spMajor, uint32_t spMinor) = 0;
    virtual int SystemMetric(OsMetric metric) = 0;
    // The OEM code page, in which archives without the UTF-8 mark spell their names.
    virtual uint32_t OemCodePage() { return 437; }
};

} // namespace kor
