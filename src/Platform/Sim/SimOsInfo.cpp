/*
 * Answers OS queries from one SimOsFacts record, which SetFacts replaces as a whole and each
 * reader copies under the mutex.
 */
#include "Platform/Sim/SimOsInfo.h"

namespace kor {

bool SimOsInfo::GetVersion(OsVersionRecord& out) {
    std::lock_guard<std::mutex> hold(m_lock);
    // A cleared versionOk makes the query fail, leaving out untouched.
    if (!m_facts.versionOk) return false;
    out = m_facts.version;
    return true;
}

uint16_t SimOsInfo::NativeArchitecture() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_facts.architecture;
}

bool SimOsInfo::Is64BitOs() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_facts.is64Bit;
}

// The arguments are ignored; the same value always comes back.
uint32_t SimOsInfo::ProductInfo(uint32_t, uint32_t, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_facts.productInfo;
}

int SimOsInfo::SystemMetric(OsMetric metric) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Any metric other than MediaCenter returns serverR2.
    return metric == OsMetric::MediaCenter ? m_facts.mediaCenter : m_facts.serverR2;
}

uint32_t SimOsInfo::OemCodePage() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_facts.oemCodePage;
}

void SimOsInfo::SetFacts(const SimOsFacts& facts) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_facts = facts;
}

SimOsFacts SimOsInfo::Facts() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_facts;
}

} // namespace kor
