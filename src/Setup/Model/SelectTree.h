#pragma once
// The item tree of the install-all selection window: one node per candidate, sub-items under
// their group, each with a "Local" (disc) and an "Internet" (download server) box; and what a
// click on a box or a quick-selection button does to it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

struct ItemInfo {
    // A leaf holds only itself; a group itself first, then its sub-items in SubItems order; the
    // root the top-level nodes.
    std::vector<ItemInfo*> Children;
    ItemInfo* Parent = nullptr; // none for top-level nodes
    std::string Title;
    int32_t Item = 0;
    int Row = -1; // index of its row
    bool CheckLocal = false;
    bool CheckInternet = false;
    bool Required = false;
    bool TopLevel = false;

    bool IsGroup() const { return Children.size() > 1; }
    bool Checked() const { return CheckLocal || CheckInternet; }
    int Level() const;
};

// More nodes than this are not built (SubItems that fan out again and again); one log line.
inline constexpr size_t kMaxTreeNodes = 4096;

struct ItemTree {
    ItemInfo Root;
    std::vector<std::unique_ptr<ItemInfo>> Nodes; // tree order: a group, then its sub-items
};

// A node for every entry of order except the last (the end marker), and below each its SubItems,
// depth first. A SubItems entry that names the item itself or one above it, is not a number, or
// names an item without a section is left out with a log line.
void BuildItemTree(TCustomIniFile& config, const std::vector<int32_t>& order, ItemTree& tree);

enum class SelectBox { Local, Internet };

// A box click on a node that is not Required: the clicked box toggles and the other clears;
// every ancestor loses both; a group hands its two flags to every non-required descendant.
// False (nothing changes) for a Required node.
bool ClickBox(ItemInfo& node, SelectBox box);

// Quick selection: value for each top-level non-required node (1 in mode 0; in mode 1 when its
// Tab is 1). A node with no box or only "Local" gets CheckLocal = value, one with only
// "Internet" CheckInternet = value; a group sets "Local" of its non-required descendants.
void ApplyQuickSelection(TCustomIniFile& config, ItemTree& tree, int mode);
// The mode after button n is pressed in the current mode.
inline int NextQuickMode(int current, int button) {
    return button == current ? 1 - current : button;
}

// Calls f for every leaf below node (node itself when it is no group), depth first.
template <typename F> void ForEachLeaf(ItemInfo& node, F&& f) {
    if (!node.IsGroup()) {
        f(node);
        return;
    }
    for (ItemInfo* child : node.Children)
        if (child != &node) ForEachLeaf(*child, f);
}
template <typename F> void ForEachLeafOf(ItemTree& tree, F&& f) {
    for (ItemInfo* top : tree.Root.Children)
        ForEachLeaf(*top, f);
}

} // namespace kor
