/*
 * Keeps registered logon tasks in memory, keyed by upper-case name so lookups ignore letter case.
 * Switches make registration or deletion fail with a log line, and each member takes the one
 * mutex.
 */
#include "Platform/Sim/SimLogonTasks.h"

#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

bool SimLogonTasks::Register(const LogonTaskRequest& request) {
    std::lock_guard<std::mutex> lock(m_lock);
    // The real scheduler refuses a task without a name or a program as well.
    if (m_failRegister || request.name.empty() || request.path.empty()) {
        LogLine("Simulated machine: logon task " + request.name + " not registered");
        return false;
    }
    // Registering a name again, in any case, replaces the earlier task.
    m_tasks[UpperCase(request.name)] = request;
    return true;
}

bool SimLogonTasks::Delete(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_failDelete) {
        LogLine("Simulated machine: logon task " + name + " not deleted");
        return false;
    }
    // Deleting an unknown name still succeeds.
    m_tasks.erase(UpperCase(name));
    return true;
}

void SimLogonTasks::FailRegister(bool fail) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_failRegister = fail;
}

void SimLogonTasks::FailDelete(bool fail) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_failDelete = fail;
}

std::optional<LogonTaskRequest> SimLogonTasks::Find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_tasks.find(UpperCase(name));
    if (it == m_tasks.end()) return std::nullopt;
    return it->second;
}

size_t SimLogonTasks::Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tasks.size();
}

} // namespace kor
