#pragma once
// The simulated machine's task scheduler: keeps the registered logon tasks so that tests can read
// them; a profile's [LogonTasks] section can make registration or deletion fail.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/LogonTasks.h"

namespace kor {

class SimLogonTasks : public ILogonTasks {
public:
    bool Register(const LogonTaskRequest& request) override;
    bool Delete(const std::string& name) override;

    void FailRegister(bool fail);
    void FailDelete(bool fail);
    // The task of that name (any letter case) as it was registered; empty when there is none.
    std::optional<LogonTaskRequest> Find(const std::string& name) const;
    size_t Count() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, LogonTaskRequest> m_tasks; // by upper-case name
    bool m_failRegister = false;
    bool m_failDelete = false;
};

} // namespace kor
