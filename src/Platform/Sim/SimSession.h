#pragma once
// The simulated machine's network state, power button, signature checks and message boxes.
// Tests drive them directly; a profile's [Network], [Trust] and [Prompts] sections fill them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Network.h"
#include "Platform/Power.h"
#include "Platform/Prompts.h"
#include "Platform/Trust.h"

namespace kor {

class SimNetworkState : public INetworkState {
public:
    bool IsConnected(uint32_t& flags) override;
    bool ArmAddressChange() override;
    bool WaitAddressChange(uint32_t timeoutMs) override;
    void CancelAddressChange() override;

    // Changes the state; an armed notification fires when notify is set.
    void SetConnected(bool connected, uint32_t flags, bool notify = true);
    // From now on ArmAddressChange fails.
    void FailArming(bool fail);
    // The machine counts as connected from the n-th connection test on (1: the next one).
    void ConnectAtQuery(uint32_t n);
    // How often the state was asked for.
    uint32_t Queries() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_connected = true;
    uint32_t m_flags = 0x12; // LAN, configured
    bool m_armed = false;
    bool m_fired = false;
    bool m_failArming = false;
    uint32_t m_queries = 0;
    uint32_t m_connectAtQuery = 0; // 0: never by itself
};

class SimPower : public IPower {
public:
    // Privileges are those of an elevated administrator's token: a name Windows does not know,
    // or one such a token does not hold (SeCreateTokenPrivilege, SeTcbPrivilege...), is refused.
    bool EnablePrivilege(const std::string& name) override;
    bool RestartNow() override;
    // Refuses every privilege, as a standard user's token does.
    void RefusePrivilege(bool refuse) { m_refusePrivilege = refuse; }
    uint32_t RestartRequests() const { return m_restarts; }

private:
    bool m_refusePrivilege = false;
    uint32_t m_restarts = 0;
};

class SimTrust : public ITrust {
public:
    SignatureVerdict VerifySignature(const std::string& path) override;
    // Verdict for a path (any letter case); every other file is unsigned, or not checked
    // (Unknown) when the file check, where one is set, does not find it.
    void SetVerdict(const std::string& path, SignatureVerdict verdict);
    void SetFileCheck(std::function<bool(const std::string&)> exists);

private:
    std::mutex m_lock;
    std::function<bool(const std::string&)> m_exists;
    std::map<std::string, SignatureVerdict> m_verdicts; // upper-case path
};

class SimPrompts : public IPrompts {
public:
    // Answers scripted answers in order; with none left, the box's cancel (OK when it has only
    // OK, No for Yes/No, Abort for Abort/Retry/Ignore), so that a prompt loop always ends.
    int32_t Show(const PromptRequest& request) override;
    void QueueAnswer(int32_t answer);
    std::vector<PromptRequest> Shown() const;

private:
    mutable std::mutex m_lock;
    std::deque<int32_t> m_answers;
    std::vector<PromptRequest> m_shown;
};

// Profile words for verdicts and answers; false for an unknown word.
bool ParseVerdict(const std::string& word, SignatureVerdict& out);
bool ParseAnswer(const std::string& word, int32_t& out);

} // namespace kor
