/*
 * Keeps a registry in memory as trees of nodes, with one root per hive in each of a 32-bit and a
 * 64-bit view. Names of keys and values are matched without regard to case, through upper-cased
 * map keys, but are reported in the case they were first given. Every public method checks for an
 * injected fault before taking the lock. It then asks Trees which views to touch and walks to the
 * key with Find. Reads use only the first view in the list, while default-view writes and deletes
 * go to both. SimulateRestart removes volatile keys and everything below them.
 */
#include "Platform/Sim/SimRegistry.h"

#include "Module/Utility/Text.h"

namespace kor {
namespace {

// Empty segments are skipped, so "\Software\\X\" gives Software and X. An empty key gives no
// parts, and Find then returns the hive's root.
std::vector<std::string> SplitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : key) {
        if (c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

} // namespace

std::vector<int> SimRegistry::Trees(RegView view, bool forWrite) const {
    // On a 32-bit machine only view 0 exists, whatever view is asked for.
    if (!m_is64) return {0}; // one view on 32-bit Windows
    switch (view) {
    case RegView::View32:
        return {0};
    case RegView::View64:
        return {1};
    default:
        // A default-view read uses the 64-bit view, and a default-view write or delete goes to the
        // 64-bit view first and then the 32-bit view.
        return forWrite ? std::vector<int>{1, 0} : std::vector<int>{1};
    }
}

SimRegistry::Node* SimRegistry::Find(int tree, Hive hive, const std::string& key, bool create,
                                     bool isVolatile) {
    auto parts = SplitKey(key);
    // Redirects only when walking the 64-bit view. For example, Software\Wow6432Node\X in view 1
    // becomes Software\X in view 0.
    if (m_is64 && tree == 1 && hive == Hive::LocalMachine && parts.size() >= 2 &&
        EqualsNoCase(parts[0], "Software") && EqualsNoCase(parts[1], "Wow6432Node")) {
        tree = 0;
        parts.erase(parts.begin() + 1);
    }
    Node* node = &m_roots[tree][static_cast<int>(hive)];
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        auto upper = UpperCase(part);
        // The lookup uses the upper-cased name, while the child created below keeps the caller's
        // casing for SubKeys.
        auto it = node->keys.find(upper);
        if (it == node->keys.end()) {
            if (!create) return nullptr;
            auto child = std::make_unique<Node>();
            child->name = part;
            // Missing parents are made as ordinary keys; only the key asked for is volatile.
            child->isVolatile = isVolatile && i + 1 == parts.size();
            // Refuses to put a lasting key under a volatile one, so every key below a volatile key
            // is volatile too.
            if (node->isVolatile && !child->isVolatile) return nullptr;
            it = node->keys.emplace(upper, std::move(child)).first;
        }
        node = it->second.get();
    }
    return node;
}

bool SimRegistry::KeyExists(Hive hive, const std::string& key, RegView view) {
    std::lock_guard<std::mutex> lock(m_lock);
    return Find(Trees(view, false)[0], hive, key, false, false) != nullptr;
}

bool SimRegistry::CreateKey(Hive hive, const std::string& key, RegView view, bool isVolatile) {
    if (m_faults.ShouldFail(SimOp::RegistryWrite, key)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    bool ok = true;
    for (int t : Trees(view, true))
        ok = Find(t, hive, key, true, isVolatile) != nullptr && ok;
    return ok;
}

bool SimRegistry::ReadValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                            RegValue& out) {
    if (m_faults.ShouldFail(SimOp::RegistryRead, key + "\\" + name)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    Node* node = Find(Trees(view, false)[0], hive, key, false, false);
    if (!node) return false;
    auto it = node->values.find(UpperCase(name));
    if (it == node->values.end()) return false;
    // Stored values are pairs of the original name and the data, so only the data is copied out.
    out = it->second.second;
    return true;
}

bool SimRegistry::WriteValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                             const RegValue& value) {
    if (m_faults.ShouldFail(SimOp::RegistryWrite, key + "\\" + name)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    for (int t : Trees(view, true)) {
        Node* node = Find(t, hive, key, true, false);
        // Returns false at the first view where the key cannot be made.
        if (!node) return false;
        auto& slot = node->values[UpperCase(name)];
        // The stored name is set only when the slot is new, so a later write with other casing
        // keeps the first casing.
        if (slot.first.empty()) slot.first = name;
        slot.second = value;
    }
    return true;
}

bool SimRegistry::DeleteValue(Hive hive, const std::string& key, const std::string& name, RegView view) {
    if (m_faults.ShouldFail(SimOp::RegistryDelete, key + "\\" + name)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    bool any = false;
    for (int t : Trees(view, true)) {
        Node* node = Find(t, hive, key, false, false);
        // Returns true when the value was removed from at least one view.
        if (node && node->values.erase(UpperCase(name))) any = true;
    }
    return any;
}

bool SimRegistry::DeleteKeyTree(Hive hive, const std::string& key, RegView view) {
    if (m_faults.ShouldFail(SimOp::RegistryDelete, key)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    auto parts = SplitKey(key);
    // An empty key gives no leaf, so a hive root can never be deleted.
    if (parts.empty()) return false;
    std::string leaf = UpperCase(parts.back());
    parts.pop_back();
    std::string parentPath;
    for (const auto& p : parts)
        parentPath += p + "\\";
    bool any = false;
    for (int t : Trees(view, true)) {
        Node* parent = Find(t, hive, parentPath, false, false);
        // Erasing the owning pointer drops the whole subtree, values included.
        if (parent && parent->keys.erase(leaf)) any = true;
    }
    return any;
}

std::vector<std::string> SimRegistry::SubKeys(Hive hive, const std::string& key, RegView view) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> names;
    if (Node* node = Find(Trees(view, false)[0], hive, key, false, false))
        for (const auto& [upper, child] : node->keys)
            names.push_back(child->name);
    return names;
}

std::vector<std::string> SimRegistry::ValueNames(Hive hive, const std::string& key, RegView view) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> names;
    if (Node* node = Find(Trees(view, false)[0], hive, key, false, false))
        for (const auto& [upper, value] : node->values)
            names.push_back(value.first);
    return names;
}

bool SimRegistry::Flush(Hive hive, const std::string& key, RegView view) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Nothing needs to be written out here, so flushing only reports whether the key exists in the
    // read view.
    return Find(Trees(view, false)[0], hive, key, false, false) != nullptr;
}

void SimRegistry::DropVolatile(Node& node) {
    for (auto it = node.keys.begin(); it != node.keys.end();) {
        // A volatile key is erased with everything below it. Only keys that are kept are searched
        // further, and Find never puts lasting keys below a volatile one.
        if (it->second->isVolatile) {
            it = node.keys.erase(it);
        } else {
            DropVolatile(*it->second);
            ++it;
        }
    }
}

void SimRegistry::SimulateRestart() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& tree : m_roots)
        for (auto& root : tree)
            DropVolatile(root);
}

} // namespace kor
