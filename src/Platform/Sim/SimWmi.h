#pragma once
// Simulated WMI: the two classes the program asks about, answered from a machine profile.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Wmi.h"

namespace kor {

struct SimWmiFacts {
    std::optional<std::string> baseBoardProduct; // none: no Win32_BaseBoard instance
    std::vector<std::string> hotfixes;           // HotFixID of each Win32_QuickFixEngineering instance
};

class SimWmi : public IWmi {
public:
    explicit SimWmi(SimWmiFacts facts = {}) : m_facts(std::move(facts)) {}
    bool QueryFirst(const std::string& wql, WmiProperties& out) override;
    bool QueryAll(const std::string& wql, std::vector<WmiProperties>& out) override;
    // Every query seen, for tests that check what was asked.
    std::vector<std::string> Queries();

private:
    // Up to limit matching objects; false for a query the simulation cannot answer.
    bool Run(const std::string& wql, size_t limit, std::vector<WmiProperties>& out);

    SimWmiFacts m_facts;
    std::mutex m_lock;
    std::vector<std::string> m_queries;
};

// The WQL subset the simulation understands; false for anything else.
//   query   = "SELECT" props "FROM" name [ "WHERE" name "=" literal ]   keywords in any case
//   props   = "*" | name { "," name }
//   literal = "'" { char | "\" char } "'" | '"' { char | "\" char } '"'
//   (a backslash takes the next character literally)
struct WqlQuery {
    std::vector<std::string> properties; // empty for "*"
    std::string className;
    bool hasWhere = false;
    std::string whereProperty;
    std::string whereValue;
};
bool ParseWql(const std::string& text, WqlQuery& out);

} // namespace kor
