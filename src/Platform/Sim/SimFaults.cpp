/*
 * Keeps per-operation failure rules that the simulated parts consult through ShouldFail: pending
 * counts from FailNext and predicates from FailWhen. One mutex guards them, and each refusal is
 * counted and logged.
 */
#include "Platform/Sim/SimFaults.h"

#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

void SimFaults::FailNext(SimOp op, int count) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Counts add up, so calling FailNext with 1 twice makes the next two calls fail.
    m_next[op] += count;
}

void SimFaults::FailWhen(SimOp op, std::function<bool(const std::string&)> predicate) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_predicates.emplace_back(op, std::move(predicate));
}

void SimFaults::FailWhenContains(SimOp op, const std::string& fragment) {
    std::string upper = UpperCase(fragment);
    FailWhen(op, [upper](const std::string& subject) {
        return UpperCase(subject).find(upper) != std::string::npos;
    });
}

void SimFaults::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_next.clear();
    m_predicates.clear();
}

bool SimFaults::ShouldFail(SimOp op, const std::string& subject) {
    std::lock_guard<std::mutex> lock(m_lock);
    bool fail = false;
    auto it = m_next.find(op);
    // A pending count takes precedence and is used up whatever the subject, and predicates are
    // consulted only when no count remains. Predicates run under the lock, so they must not call
    // back into this object.
    if (it != m_next.end() && it->second > 0) {
        --it->second;
        fail = true;
    } else {
        for (const auto& [which, predicate] : m_predicates)
            if (which == op && predicate(subject)) fail = true;
    }
    if (fail) {
        ++m_refused;
        LogLine("Sim: refused call " + std::to_string(static_cast<int>(op)) + " on " + subject);
    }
    return fail;
}

int SimFaults::Refused() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_refused;
}

} // namespace kor
