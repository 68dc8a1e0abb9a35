/*
 * Reorders the candidate items by their Silent keys before the selection tree is built, and splits
 * off the document item. OrderCandidates runs two passes in a fixed order. AfterTabPass places
 * items by SilentAfterTab against other items' Tab values and writes the new Tab back into the
 * configuration. BeforeAfterPass then applies SilentAfter and SilentBefore to the order left by
 * the first pass. Both passes iterate over a snapshot, so each item is handled once while
 * positions shift. The last entry is treated as an end marker.
 */
#include "Setup/Model/SelectOrder.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "Config/SetupIniLayout.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

namespace {

// anchor is an index from before the removal; the decrement keeps that meaning. Example: A B C D
// with from 0 and anchor 3 gives B C A D.
void MoveBefore(std::vector<int32_t>& order, size_t from, size_t anchor) {
    const int32_t item = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    if (anchor > from) --anchor;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(anchor), item);
}

// Removes the item first, then puts it before what is last after the removal.
void MoveBeforeLast(std::vector<int32_t>& order, size_t from) {
    const int32_t item = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    const size_t at = order.empty() ? 0 : order.size() - 1;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), item);
}

// Returns order.size() when the item is absent, and callers test against that.
size_t IndexOf(const std::vector<int32_t>& order, int32_t item) {
    return static_cast<size_t>(std::find(order.begin(), order.end(), item) - order.begin());
}

// Tab values read once: a long candidate list must not read the same key over and over.
class TabCache {
public:
    explicit TabCache(TCustomIniFile& config) : m_config(config) {}
    int32_t operator()(int32_t item) {
        auto found = m_tabs.find(item);
        if (found != m_tabs.end()) return found->second;
        const int32_t tab = m_config.ReadInteger(ItemSection(item), "Tab", -1);
        m_tabs.emplace(item, tab);
        return tab;
    }
    // Writes through to the configuration, so later readers see the moved item's new tab.
    void Set(int32_t item, int32_t tab) {
        m_tabs[item] = tab;
        m_config.WriteInteger(ItemSection(item), "Tab", tab);
    }

private:
    TCustomIniFile& m_config;
    std::unordered_map<int32_t, int32_t> m_tabs;
};

void AfterTabPass(TCustomIniFile& config, std::vector<int32_t>& order) {
    TabCache tabs(config);
    const std::vector<int32_t> initial = order;
    for (int32_t r : initial) {
        // Only positive SilentAfterTab values move an item.
        const int32_t t = config.ReadInteger(ItemSection(r), "SilentAfterTab", -1);
        if (t <= 0 || order.empty()) continue;
        size_t anchor = order.size();
        // The anchor is the first other item whose tab exceeds t. Example: tabs 1 1 2 3 with t=2
        // anchor on the tab-3 item.
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] != r && tabs(order[i]) > t) {
                anchor = i;
                break;
            }
        const size_t at = IndexOf(order, r);
        if (anchor < order.size()) {
            MoveBefore(order, at, anchor);
            tabs.Set(r, t);
        } else if (t >= tabs(order.back())) {
            // Before the last entry, never after it: that one is the end marker.
            MoveBeforeLast(order, at);
            tabs.Set(r, t);
        }
    }
}

void BeforeAfterPass(TCustomIniFile& config, std::vector<int32_t>& order) {
    const std::vector<int32_t> copy = order;
    for (int32_t r : copy) {
        const std::string section = ItemSection(r);
        const int32_t after = config.ReadInteger(section, "SilentAfter", 0);
        const int32_t before = config.ReadInteger(section, "SilentBefore", 0);
        const size_t at = IndexOf(order, r);
        // SilentAfter of -1 outranks SilentBefore, and SilentBefore outranks a positive
        // SilentAfter.
        if (after == -1) {
            MoveBeforeLast(order, at);
        } else if (before > 0) {
            if (before == r) {
                LogLine("OrderCandidates: Item_" + std::to_string(r) + " names itself in SilentBefore");
                continue;
            }
            const size_t target = IndexOf(order, before);
            // An absent target leaves the item where it is.
            if (target < order.size()) MoveBefore(order, at, target);
        } else if (after > 0) {
            if (after == r) {
                LogLine("OrderCandidates: Item_" + std::to_string(r) + " names itself in SilentAfter");
                continue;
            }
            const size_t target = IndexOf(order, after);
            // target + 1 places the item directly after the target.
            if (target < order.size()) MoveBefore(order, at, target + 1);
        }
    }
}

} // namespace

std::vector<int32_t> OrderCandidates(TCustomIniFile& config, const std::vector<int32_t>& candidates) {
    std::vector<int32_t> order = candidates;
    if (order.empty()) return order;
    AfterTabPass(config, order);
    BeforeAfterPass(config, order);
    return order;
}

std::vector<int32_t> SplitDocumentItem(TCustomIniFile& config, const std::vector<int32_t>& order,
                                       int32_t& documentItem) {
    documentItem = 0;
    std::vector<int32_t> rest;
    rest.reserve(order.size());
    for (int32_t item : order) {
        // Type is compared upper-cased. If several items are documents, the last one is kept and
        // all of them leave rest.
        if (UpperCase(config.ReadString(ItemSection(item), "Type", "")) == "DOCUMENT")
            documentItem = item;
        else
            rest.push_back(item);
    }
    return rest;
}

} // namespace kor
