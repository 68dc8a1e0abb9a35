/*
 * Builds the selection tree from the ordered candidates and applies box clicks and quick
 * selections to it. ItemTree owns every node in Nodes, in creation order, while Root and each
 * node's Children hold only raw pointers into those nodes. Each node lists itself first in its own
 * Children, which is what IsGroup and the traversals rely on, so every loop over Children skips
 * the node itself. BuildItemTree must run before ClickBox or ApplyQuickSelection, because those
 * only change the check flags on nodes that already exist.
 */
#include "Setup/Model/SelectTree.h"

#include <string>
#include <utility>

#include "Config/SetupIniLayout.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Log.h"

namespace kor {

// Counts the ancestors, so a top-level node is level 0 and its direct sub-item is level 1.
int ItemInfo::Level() const {
    int level = 0;
    for (const ItemInfo* p = Parent; p != nullptr; p = p->Parent)
        ++level;
    return level;
}

namespace {

ItemInfo* NewNode(TCustomIniFile& config, ItemTree& tree, int32_t item, ItemInfo* parent) {
    const std::string section = ItemSection(item);
    auto node = std::make_unique<ItemInfo>();
    node->Item = item;
    node->Title = config.ReadString(section, "Title", "");
    node->CheckLocal = config.ReadBool(section, "CheckedDef", true);
    node->CheckInternet = false;
    node->Required = config.ReadBool(section, "Required", false);
    node->TopLevel = parent == nullptr;
    node->Parent = parent;
    // A node starts as its own first child, so it counts as a group only once a sub-item is added.
    node->Children.push_back(node.get());
    // Row is the node's index in Nodes, which is also the build order: a group comes first, then
    // its subtree depth first.
    node->Row = static_cast<int>(tree.Nodes.size());
    tree.Nodes.push_back(std::move(node));
    return tree.Nodes.back().get();
}

// Checks the node and its ancestors, so an item may appear under two different groups but never
// inside itself. For example, Item_5 listing 7 and Item_7 listing 5 leaves the second 5 out.
bool OnPath(const ItemInfo* node, int32_t item) {
    for (; node != nullptr; node = node->Parent)
        if (node->Item == item) return true;
    return false;
}

// The sub-items of top, depth first with an explicit stack of (rest of a list, its parent).
void BuildSubItems(TCustomIniFile& config, ItemTree& tree, ItemInfo* top, const std::string& subItems) {
    struct Pending {
        std::vector<std::string> list;
        size_t next = 0;
        ItemInfo* parent = nullptr;
    };
    std::vector<Pending> stack;
    stack.push_back({SplitCommaText(subItems), 0, top});
    while (!stack.empty()) {
        Pending& current = stack.back();
        if (current.next >= current.list.size()) {
            stack.pop_back();
            continue;
        }
        // The entry and the parent are copied out before the push_back below can reallocate the
        // stack and invalidate current.
        const std::string entry = current.list[current.next++];
        ItemInfo* parent = current.parent;
        int32_t n = 0;
        if (!ParseDecimal32(entry, n)) {
            LogLine("BuildItemTree: Item_" + std::to_string(parent->Item) + " SubItems entry \"" + entry +
                    "\" is not an item number");
            continue;
        }
        if (OnPath(parent, n)) {
            LogLine("BuildItemTree: Item_" + std::to_string(parent->Item) + " lists Item_" +
                    std::to_string(n) + ", which holds it already; left out");
            continue;
        }
        if (!config.SectionExists(ItemSection(n))) {
            LogLine("BuildItemTree: Item_" + std::to_string(parent->Item) + " lists Item_" +
                    std::to_string(n) + ", which does not exist");
            continue;
        }
        if (tree.Nodes.size() >= kMaxTreeNodes) {
            LogLine("BuildItemTree: more than " + std::to_string(kMaxTreeNodes) + " rows; the rest left out");
            // Stops the whole subtree, and BuildItemTree's own check then ends the remaining
            // top-level items.
            stack.clear();
            return;
        }
        ItemInfo* node = NewNode(config, tree, n, parent);
        parent->Children.push_back(node);
        const std::string own = config.ReadString(ItemSection(n), "SubItems", "");
        if (!own.empty()) stack.push_back({SplitCommaText(own), 0, node}); // current may move now
    }
}

} // namespace

void BuildItemTree(TCustomIniFile& config, const std::vector<int32_t>& order, ItemTree& tree) {
    tree.Nodes.clear();
    tree.Root = ItemInfo{};
    if (order.empty()) return;
    // Stopping at size - 1 skips the last entry, the end marker; an order holding only the marker
    // gives an empty tree.
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        const int32_t item = order[i];
        if (!config.SectionExists(ItemSection(item))) {
            LogLine("BuildItemTree: candidate Item_" + std::to_string(item) + " does not exist");
            continue;
        }
        if (tree.Nodes.size() >= kMaxTreeNodes) {
            LogLine("BuildItemTree: more than " + std::to_string(kMaxTreeNodes) + " rows; the rest left out");
            return;
        }
        ItemInfo* top = NewNode(config, tree, item, nullptr);
        tree.Root.Children.push_back(top);
        const std::string subItems = config.ReadString(ItemSection(item), "SubItems", "");
        if (!subItems.empty()) BuildSubItems(config, tree, top, subItems);
    }
}

namespace {

void CopyToDescendants(ItemInfo& group, bool local, bool internet) {
    for (ItemInfo* child : group.Children) {
        if (child == &group) continue;
        // Required descendants keep their flags, but recursion still passes through them, so their
        // own sub-items are updated.
        if (!child->Required) {
            child->CheckLocal = local;
            child->CheckInternet = internet;
        }
        CopyToDescendants(*child, local, internet);
    }
}

void SetDescendantsLocal(ItemInfo& group, bool value) {
    for (ItemInfo* child : group.Children) {
        if (child == &group) continue;
        if (!child->Required) child->CheckLocal = value;
        SetDescendantsLocal(*child, value);
    }
}

} // namespace

bool ClickBox(ItemInfo& node, SelectBox box) {
    if (node.Required) return false;
    if (box == SelectBox::Internet) {
        node.CheckLocal = false;
        node.CheckInternet = !node.CheckInternet;
    } else {
        node.CheckInternet = false;
        node.CheckLocal = !node.CheckLocal;
    }
    // An ancestor no longer reflects all of its sub-items after one changes, so both of its boxes
    // are cleared.
    for (ItemInfo* p = node.Parent; p != nullptr; p = p->Parent) {
        p->CheckLocal = false;
        p->CheckInternet = false;
    }
    if (node.IsGroup()) CopyToDescendants(node, node.CheckLocal, node.CheckInternet);
    return true;
}

void ApplyQuickSelection(TCustomIniFile& config, ItemTree& tree, int mode) {
    for (ItemInfo* top : tree.Root.Children) {
        if (top->Required) continue;
        // Mode 0 selects every top-level node, and any other mode selects only the nodes whose Tab
        // is 1. A required top-level node and its whole subtree are left unchanged.
        const bool value = mode == 0 || config.ReadInteger(ItemSection(top->Item), "Tab", -1) == 1;
        if (top->CheckInternet && !top->CheckLocal)
            top->CheckInternet = value;
        else
            top->CheckLocal = value;
        // Only the descendants' Local flags are set; their Internet flags keep their value.
        if (top->IsGroup()) SetDescendantsLocal(*top, value);
    }
}

} // namespace kor
