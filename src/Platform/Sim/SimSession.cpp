/*
 * Provides the simulated machine's network state, privilege and restart handling, signature
 * verdicts and message-box answers, plus parsers for the words a profile uses. Network
 * connectivity can switch on by itself after a set number of queries. An address-change wait must
 * be armed first, and it is woken through a condition variable when SetConnected is called with
 * notify. SimNetworkState, SimTrust and SimPrompts each guard their state with their own mutex,
 * while SimPower keeps plain counters. Prompts and trust answer from scripted data first and fall
 * back to fixed defaults.
 */
#include "Platform/Sim/SimSession.h"

#include <chrono>

#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

bool SimNetworkState::IsConnected(uint32_t& flags) {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_queries;
    // The counter rises before the check. For example, with 5 queries made, ConnectAtQuery(1) sets
    // the threshold to 6 and the next query connects. The threshold stays set, so a later
    // SetConnected(false) is undone at the next query until ConnectAtQuery(0) is called.
    if (m_connectAtQuery && m_queries >= m_connectAtQuery) m_connected = true;
    flags = m_flags;
    return m_connected;
}

void SimNetworkState::ConnectAtQuery(uint32_t n) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The count is relative to the queries made so far, and 0 turns the automatic connect off.
    m_connectAtQuery = n ? m_queries + n : 0;
}

bool SimNetworkState::ArmAddressChange() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_failArming) return false;
    m_armed = true;
    // Clearing fired means only changes made after arming wake a waiter.
    m_fired = false;
    return true;
}

bool SimNetworkState::WaitAddressChange(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // A wait that was never armed fails at once instead of sleeping for the timeout.
    if (!m_armed) return false;
    // The predicate returns at once when a change fired before the wait began. On a timeout the
    // wait stays armed.
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_fired; }))
        return false;
    // A wait that succeeds disarms, so each later wait needs a new ArmAddressChange.
    m_armed = false;
    m_fired = false;
    return true;
}

void SimNetworkState::CancelAddressChange() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_armed = false;
    m_fired = false;
}

void SimNetworkState::SetConnected(bool connected, uint32_t flags, bool notify) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_connected = connected;
        m_flags = flags;
        // A change while nothing is armed fires nothing, so a wait armed later does not see it.
        if (notify && m_armed) m_fired = true;
    }
    // Waiters are woken after the lock is released.
    m_changed.notify_all();
}

void SimNetworkState::FailArming(bool fail) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_failArming = fail;
}

uint32_t SimNetworkState::Queries() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queries;
}

namespace {

// The privileges an elevated administrator's token holds; any other name is refused.
const char* const kHeldPrivileges[] = {"SeBackupPrivilege",
                                       "SeChangeNotifyPrivilege",
                                       "SeCreateGlobalPrivilege",
                                       "SeCreatePagefilePrivilege",
                                       "SeCreateSymbolicLinkPrivilege",
                                       "SeDebugPrivilege",
                                       "SeDelegateSessionUserImpersonatePrivilege",
                                       "SeImpersonatePrivilege",
                                       "SeIncreaseBasePriorityPrivilege",
                                       "SeIncreaseQuotaPrivilege",
                                       "SeIncreaseWorkingSetPrivilege",
                                       "SeLoadDriverPrivilege",
                                       "SeManageVolumePrivilege",
                                       "SeProfileSingleProcessPrivilege",
                                       "SeRemoteShutdownPrivilege",
                                       "SeRestorePrivilege",
                                       "SeSecurityPrivilege",
                                       "SeShutdownPrivilege",
                                       "SeSystemEnvironmentPrivilege",
                                       "SeSystemProfilePrivilege",
                                       "SeSystemtimePrivilege",
                                       "SeTakeOwnershipPrivilege",
                                       "SeTimeZonePrivilege",
                                       "SeUndockPrivilege"};

} // namespace

bool SimPower::EnablePrivilege(const std::string& name) {
    // The refusal flag is checked first and turns down even the privileges in the list.
    if (m_refusePrivilege) return false;
    for (const char* held : kHeldPrivileges)
        if (EqualsNoCase(name, held)) return true;
    return false;
}

bool SimPower::RestartNow() {
    // A restart is only counted and logged; no machine state is reset here.
    ++m_restarts;
    LogLine("Simulated machine: restart requested");
    return true;
}

SignatureVerdict SimTrust::VerifySignature(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_verdicts.find(UpperCase(path));
    if (it != m_verdicts.end()) return it->second;
    // An explicit verdict comes first. Without one, a path is Unsigned when no file check is set
    // or when the check finds the file, and Unknown otherwise.
    return !m_exists || m_exists(path) ? SignatureVerdict::Unsigned : SignatureVerdict::Unknown;
}

void SimTrust::SetFileCheck(std::function<bool(const std::string&)> exists) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_exists = std::move(exists);
}

void SimTrust::SetVerdict(const std::string& path, SignatureVerdict verdict) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_verdicts[UpperCase(path)] = verdict;
}

int32_t SimPrompts::Show(const PromptRequest& request) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Every request is recorded, including those answered from the script.
    m_shown.push_back(request);
    if (!m_answers.empty()) {
        // Scripted answers are used in order, whatever buttons the box has.
        int32_t answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    switch (request.buttons) {
    case kPromptOk:
        return kAnswerOk;
    case kPromptYesNo:
        return kAnswerNo;
    case kPromptAbortRetryIgnore:
        return kAnswerAbort;
    default:
        // Any other button set gets cancel.
        return kAnswerCancel;
    }
}

void SimPrompts::QueueAnswer(int32_t answer) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.push_back(answer);
}

std::vector<PromptRequest> SimPrompts::Shown() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shown;
}

bool ParseVerdict(const std::string& word, SignatureVerdict& out) {
    static const struct {
        const char* name;
        SignatureVerdict verdict;
    } kWords[] = {{"VALID", SignatureVerdict::Valid},
                  {"UNSIGNED", SignatureVerdict::Unsigned},
                  {"INVALID", SignatureVerdict::Invalid},
                  {"UNKNOWN", SignatureVerdict::Unknown}};
    // Words are trimmed and compared in upper case, and out is left unchanged for an unknown word.
    std::string upper = UpperCase(Trim(word));
    for (const auto& w : kWords)
        if (upper == w.name) {
            out = w.verdict;
            return true;
        }
    return false;
}

bool ParseAnswer(const std::string& word, int32_t& out) {
    // Words are trimmed and matched without regard to case, and out is left unchanged when no word
    // matches.
    std::string upper = UpperCase(Trim(word));
    if (upper == "OK")
        out = kAnswerOk;
    else if (upper == "CANCEL")
        out = kAnswerCancel;
    else if (upper == "RETRY")
        out = kAnswerRetry;
    else if (upper == "YES")
        out = kAnswerYes;
    else if (upper == "NO")
        out = kAnswerNo;
    else if (upper == "ABORT")
        out = kAnswerAbort;
    else if (upper == "IGNORE")
        out = kAnswerIgnore;
    else
        return false;
    return true;
}

} // namespace kor
