/*
 * CheckItems checks the Item_ sections that reads reach. It looks at tab headers, item numbers
 * named in PreItemList and SubItems, circles among those references, SilentBefore and SilentAfter
 * targets, repeated titles, PreItem_ titles, and the silent groups of install-all entries. ItemsOf
 * picks the sections, and byNumber maps each number to its section for the lookups. Reference
 * reading runs before circle search, because ReadReferences puts only valid edges into the graphs.
 * Every finding goes through ctx.Add, which is given the entry whose line it reports.
 */
#include "Config/Lint/Items.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "Config/IniFile.h"
#include "Config/SetupIniLayout.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Text.h"

namespace kor::lint {

namespace {

struct Item {
    int number = 0;
    const Section* section = nullptr;
};

// The items reads reach, in ascending order.
std::vector<Item> ItemsOf(const Context& ctx) {
    std::vector<Item> items;
    for (const Section& s : ctx.doc.Sections()) {
        const int n = ItemNumberOf(s.name);
        // Numbers outside 1 to ctx.itemQuantity and shadowed copies are left out, since no read
        // reaches them.
        if (n > 0 && n <= ctx.itemQuantity && !s.shadowed) items.push_back({n, &s});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.number < b.number; });
    return items;
}

// def is returned both when the key is absent and when its value is not an integer.
int IntegerOf(const Document& doc, const Section& s, const char* key, int def) {
    const Entry* e = doc.Get(s, key);
    int32_t v = def;
    if (!e || !ParseIniInteger(e->value, v)) return def;
    return v;
}

void CheckTabs(const Context& ctx, const std::vector<Item>& items) {
    int headers = 0;
    for (const Item& it : items)
        if (IntegerOf(ctx.doc, *it.section, "Tab", -1) == 0) ++headers;
    for (const Item& it : items) {
        const int tab = IntegerOf(ctx.doc, *it.section, "Tab", -1);
        // With two Tab=0 headers, Tab=3 is warned and Tab=1 or Tab=2 is not. Negative tabs are not
        // checked.
        if (tab > headers)
            ctx.Add(Severity::Warning, *it.section, ctx.doc.Get(*it.section, "Tab"),
                    "tab " + std::to_string(tab) + " has no header item (" + std::to_string(headers) +
                        " items have Tab=0); the item is never shown");
    }
}

using Graph = std::map<int, std::vector<int>>;

// Numbers of a list key; entries that name no item are reported here.
void ReadReferences(const Context& ctx, const std::map<int, const Section*>& byNumber, const Item& it,
                    const char* key, Graph& graph) {
    const Entry* e = ctx.doc.Get(*it.section, key);
    if (!e || e->value.empty()) return;
    for (const std::string& word : SplitCommaText(e->value)) {
        int32_t n = 0;
        if (word.empty()) continue;
        if (!ParseDecimal32(word, n)) {
            ctx.Add(Severity::Error, *it.section, e, "\"" + word + "\" is not an item number");
            continue;
        }
        if (!byNumber.count(n)) {
            ctx.Add(Severity::Error, *it.section, e,
                    "names Item_" + std::to_string(n) + ", which does not exist");
            continue;
        }
        // A self-reference is reported and never enters the graph, so no one-item circle reaches
        // ReportCycles.
        if (n == it.number) {
            ctx.Add(Severity::Error, *it.section, e, "names the item itself");
            continue;
        }
        // Only numbers that name an existing other item become edges.
        graph[it.number].push_back(n);
    }
}

// One finding per circle, at the item with the lowest number in it.
void ReportCycles(const Context& ctx, const std::map<int, const Section*>& byNumber, const Graph& graph,
                  const char* key) {
    std::map<int, int> state; // 0 new, 1 on the path, 2 done
    std::vector<int> path;
    std::vector<std::vector<int>> cycles;
    // Depth first without recursion, so a long chain cannot exhaust the stack.
    for (const auto& [start, _] : graph) {
        // state[] inserts 0 for a node not seen yet, so any unvisited item reads as new.
        if (state[start]) continue;
        std::vector<std::pair<int, size_t>> stack{{start, 0}};
        state[start] = 1;
        path.push_back(start);
        while (!stack.empty()) {
            // node and next are taken again on each turn, because the emplace_back below can move
            // the stack's storage.
            auto& [node, next] = stack.back();
            auto edges = graph.find(node);
            // An item with no edges, or whose edges are all followed, is finished and leaves the
            // path.
            if (edges == graph.end() || next >= edges->second.size()) {
                state[node] = 2;
                path.pop_back();
                stack.pop_back();
                continue;
            }
            const int to = edges->second[next++];
            // An edge back to an item still on the path closes a circle: the path from that item
            // to the end. Items marked done are not entered again, so a later start does not walk
            // the same circle.
            if (state[to] == 1) {
                auto from = std::find(path.begin(), path.end(), to);
                cycles.emplace_back(from, path.end());
            } else if (state[to] == 0) {
                state[to] = 1;
                path.push_back(to);
                stack.emplace_back(to, 0);
            }
        }
    }
    for (std::vector<int>& cycle : cycles) {
        // Rotating puts the lowest number first: a path 5, 3, 7 with an edge back to 5 becomes 3,
        // 7, 5, reads "Item_3 -> Item_7 -> Item_5 -> Item_3" and is reported at Item_3.
        std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
        std::string text;
        for (int n : cycle)
            text += "Item_" + std::to_string(n) + " -> ";
        text += "Item_" + std::to_string(cycle.front());
        // Every node in the graph passed the byNumber check in ReadReferences, so at() finds it.
        const Section& s = *byNumber.at(cycle.front());
        ctx.Add(Severity::Error, s, ctx.doc.Get(s, key), "circle: " + text);
    }
}

void CheckSilentOrder(const Context& ctx, const std::map<int, const Section*>& byNumber, const Item& it) {
    for (const char* key : {"SilentBefore", "SilentAfter"}) {
        const Entry* e = ctx.doc.Get(*it.section, key);
        int32_t n = 0;
        // Absent, non-integer, zero and negative values are not checked.
        if (!e || !ParseIniInteger(e->value, n) || n <= 0) continue;
        if (n == it.number)
            ctx.Add(Severity::Error, *it.section, e, "names the item itself");
        else if (!byNumber.count(n))
            ctx.Add(Severity::Error, *it.section, e,
                    "names Item_" + std::to_string(n) + ", which does not exist");
    }
}

// An install-all entry whose silent group no item joins is removed from its tab, whatever its
// level; a level no item has (2147483647, say) is a typing slip, not a group.
void CheckSilentGroups(const Context& ctx, const std::vector<Item>& items) {
    std::unordered_set<int> groups;
    for (const Item& it : items) {
        const Entry* command = ctx.doc.Get(*it.section, "SilentCmd");
        if (!command || command->value.empty()) continue;
        // A candidate without a Silent key counts in group 0.
        groups.insert(IntegerOf(ctx.doc, *it.section, "Silent", 0));
        // A GPT system disk moves a candidate into the group its CheckGPTFlag names.
        const int gpt = IntegerOf(ctx.doc, *it.section, "CheckGPTFlag", 0);
        // The tens digit 1 marks a group: CheckGPTFlag=13 adds group 3, while 3 or 23 adds none.
        if (gpt / 10 == 1) groups.insert(gpt % 10);
    }
    for (const Item& it : items) {
        const Entry* type = ctx.doc.Get(*it.section, "Type");
        if (!type || TSCDEnumEngine::GetItemType(0, type->value) != ItemTypeInstallAll) continue;
        // An install-all entry without Silent is in group 1. Levels below 1 are not checked.
        const int level = IntegerOf(ctx.doc, *it.section, "Silent", 1);
        if (level < 1 || groups.count(level)) continue;
        const Entry* silent = ctx.doc.Get(*it.section, "Silent");
        // Without a Silent key, the default level is reported at the Type entry.
        ctx.Add(Severity::Warning, *it.section, silent ? silent : type,
                "silent group " + std::to_string(level) +
                    " has no item with a SilentCmd; the install-all entry is removed from its tab");
    }
}

void CheckTitles(const Context& ctx, const std::vector<Item>& items) {
    // Tab headers carry tab names, which may repeat an item's title; lookups by title are for items.
    std::map<std::string, std::vector<const Item*>> byTitle;
    for (const Item& it : items) {
        const Entry* title = ctx.doc.Get(*it.section, "Title");
        // Items without a Tab key (read as -1) take part; only Tab=0 headers are left out.
        if (title && !title->value.empty() && IntegerOf(ctx.doc, *it.section, "Tab", -1) != 0)
            byTitle[title->value].push_back(&it);
    }
    for (const auto& [title, list] : byTitle)
        for (size_t i = 1; i < list.size(); ++i)
            ctx.Add(Severity::Warning, *list[i]->section, ctx.doc.Get(*list[i]->section, "Title"),
                    "title \"" + title + "\" is also Item_" + std::to_string(list[0]->number) +
                        "'s; a lookup by title finds the first that fits");
    // Prerequisite rules name items by title.
    std::unordered_set<std::string> titles;
    // Here every item's title counts, headers included, because the rules match any title.
    for (const Item& it : items)
        if (const Entry* t = ctx.doc.Get(*it.section, "Title")) titles.insert(t->value);
    for (const Section& s : ctx.doc.Sections()) {
        if (!IniNameMatches("PreItem_#", s.name) || s.shadowed) continue;
        for (const char* key : {"Title", "Target"}) {
            const Entry* e = ctx.doc.Get(s, key);
            if (e && !e->value.empty() && !titles.count(e->value))
                ctx.Add(Severity::Error, s, e, "no item has the title \"" + e->value + "\"");
        }
    }
}

} // namespace

void CheckItems(Context& ctx) {
    const std::vector<Item> items = ItemsOf(ctx);
    std::map<int, const Section*> byNumber;
    for (const Item& it : items)
        byNumber.emplace(it.number, it.section);
    CheckTabs(ctx, items);
    Graph prerequisites, subItems;
    for (const Item& it : items) {
        ReadReferences(ctx, byNumber, it, "PreItemList", prerequisites);
        ReadReferences(ctx, byNumber, it, "SubItems", subItems);
        CheckSilentOrder(ctx, byNumber, it);
    }
    ReportCycles(ctx, byNumber, prerequisites, "PreItemList");
    ReportCycles(ctx, byNumber, subItems, "SubItems");
    CheckTitles(ctx, items);
    CheckSilentGroups(ctx, items);
}

} // namespace kor::lint
