#pragma once
#include <map>
#include <memory>
#include <mutex>

#include "Platform/Registry.h"
#include "Platform/Sim/SimFaults.h"

namespace kor {

// An in-memory registry with two views. Default-view writes and deletes reach both views, so
// that shared keys read the same from either; explicit views keep values apart. On a 64-bit
// machine HKLM\Software\Wow6432Node of the 64-bit view is HKLM\Software of the 32-bit one.
class SimRegistry : public IRegistry {
public:
    explicit SimRegistry(bool is64BitOs = true) : m_is64(is64BitOs) {}

    bool KeyExists(Hive hive, const std::string& key, RegView view) override;
    bool CreateKey(Hive hive, const std::string& key, RegView view, bool isVolatile) override;
    bool ReadValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                   RegValue& out) override;
    bool WriteValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                    const RegValue& value) override;
    bool DeleteValue(Hive hive, const std::string& key, const std::string& name, RegView view) override;
    bool DeleteKeyTree(Hive hive, const std::string& key, RegView view) override;
    std::vector<std::string> SubKeys(Hive hive, const std::string& key, RegView view) override;
    std::vector<std::string> ValueNames(Hive hive, const std::string& key, RegView view) override;
    bool Flush(Hive hive, const std::string& key, RegView view) override;

    void SetIs64BitOs(bool is64) { m_is64 = is64; }
    // Drops every volatile key, as a restart of the machine does.
    void SimulateRestart();
    SimFaults& Faults() { return m_faults; }

private:
    struct Node {
        std::string name;
        bool isVolatile = false;
        std::map<std::string, std::pair<std::string, RegValue>> values; // by upper-case name
        std::map<std::string, std::unique_ptr<Node>> keys;              // by upper-case name
    };
    // Null when the key is missing (and not to be created) or would be a lasting key below a
    // volatile one.
    Node* Find(int tree, Hive hive, const std::string& key, bool create, bool isVolatile);
    std::vector<int> Trees(RegView view, bool forWrite) const;
    static void DropVolatile(Node& node);

    std::mutex m_lock;
    SimFaults m_faults;
    bool m_is64;
    Node m_roots[2][5]; // [view: 0 = 32-bit, 1 = 64-bit][hive]
};

} // namespace kor
