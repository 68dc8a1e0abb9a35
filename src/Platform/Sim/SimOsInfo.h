#pragma once
// OS facts of a simulated machine, as a machine profile's [OS] section states them.
#include <mutex>

#include "Platform/OsInfo.h"

namespace kor {

struct SimOsFacts {
    bool versionOk = true; // false: the version query fails
    OsVersionRecord version{10, 0, 19045, 2, "", 0, 0, 0x0100, 1};
    uint16_t architecture = kArchX64;
    bool is64Bit = true;
    uint32_t productInfo = 48;
    int mediaCenter = 0;
    int serverR2 = 0;
    uint32_t oemCodePage = 437;
};

class SimOsInfo : public IOsInfo {
public:
    explicit SimOsInfo(SimOsFacts facts = {}) : m_facts(std::move(facts)) {}

    bool GetVersion(OsVersionRecord& out) override;
    uint16_t NativeArchitecture() override;
    bool Is64BitOs() override;
    uint32_t ProductInfo(uint32_t major, uint32_t minor, uint32_t spMajor, uint32_t spMinor) override;
    int SystemMetric(OsMetric metric) override;
    uint32_t OemCodePage() override;

    void SetFacts(const SimOsFacts& facts);
    SimOsFacts Facts();

private:
    std::mutex m_lock;
    SimOsFacts m_facts;
};

} // namespace kor
