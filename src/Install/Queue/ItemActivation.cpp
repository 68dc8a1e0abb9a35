/*
 * Works out an item click's prerequisites without any window. It reads the stored configuration's
 * [Config], [PreItem_m] and [Item_n] sections, and asks the enumeration engine whether each
 * candidate fits the board model and whether it is already installed. FindPrerequisites finds
 * prerequisites by title through FindUninstalledByTitle. ExpandPreItemLists then puts each list
 * entry's own PreItemList entries before it and drops repeats. SupportsLiveUpdate is a separate
 * check on whether an item may be fetched from the server.
 */
#include "Install/Queue/ItemActivation.h"

#include <algorithm>

#include "Enumeration/Scdenumengine.h"
#include "Install/Queue/PendingLists.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

namespace {

std::string Section(int32_t item) {
    return "Item_" + std::to_string(item);
}

bool Contains(const std::vector<int32_t>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A PreItemList entry: a decimal item number; anything else reads 0 and is skipped.
int32_t ItemNumber(const std::string& text) {
    const std::string t = Trim(text);
    // The nine-digit cap keeps std::stoi inside int32_t, since the largest accepted value is
    // 999999999. For example, " 12 " reads 12, while "-3", "1a" and "" read 0.
    if (t.empty() || t.size() > 9 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(t);
}

} // namespace

// The filter is tried on n = 1, 2, … and the loop stops at the first accepted n or when n reaches
// the bound. With ItemQuantity 5, only items 1 to 4 can be returned: reaching 5 yields 0 even if
// the filter accepted it.
int32_t FindUninstalledByTitle(const PrerequisiteSource& in, const std::string& title) {
    const int32_t bound = in.stored.ReadInteger("Config", "ItemQuantity", 1);
    int32_t n = 1;
    while (!in.engine.FilterItem(n, in.stored, title, in.model) && n < bound)
        ++n;
    if (n >= bound) return 0;
    // An empty detected version means the item is not installed. An installed match gives 0, and
    // the search does not go on to later items with the same title.
    return in.engine.DetectInstalledVersion(n, in.stored).empty() ? n : 0;
}

// A [PreItem_m] section counts when its Target equals this item's Title. Its own Title is then
// searched with FindUninstalledByTitle. Results keep section order, never include the item itself
// and never repeat.
std::vector<int32_t> FindPrerequisites(const PrerequisiteSource& in, int32_t item) {
    std::vector<int32_t> out;
    const int32_t quantity = in.stored.ReadInteger("Config", "PreItemQuantity", 1);
    const std::string title = in.stored.ReadString(Section(item), "Title", "");
    for (int32_t m = 1; m <= quantity; ++m) {
        const std::string section = "PreItem_" + std::to_string(m);
        const std::string pre = in.stored.ReadString(section, "Title", "");
        if (pre.empty() || in.stored.ReadString(section, "Target", "") != title) continue;
        const int32_t n = FindUninstalledByTitle(in, pre);
        if (n != 0 && n != item && !Contains(out, n)) out.push_back(n);
    }
    return out;
}

void ExpandPreItemLists(const PrerequisiteSource& in, std::vector<int32_t>& items,
                        std::vector<int32_t>* sources) {
    std::vector<int32_t> newItems, newSources;
    auto add = [&](int32_t entry, int32_t source) {
        // End markers skip the repeat check, so every marker is kept. A repeated item keeps its
        // first position and only the later copy is logged and dropped.
        if (!IsEndMarker(entry) && Contains(newItems, entry)) {
            LogLine("Item_" + std::to_string(entry) + " is already in the install list; not added again");
            return;
        }
        newItems.push_back(entry);
        newSources.push_back(source);
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const int32_t j = items[i];
        // When sources is null or shorter than items, the entry and its inserted prerequisites get
        // source 0.
        const int32_t source = sources && i < sources->size() ? (*sources)[i] : 0;
        const std::string section = Section(j);
        // The j > 0 test keeps markers and 0 from being looked up. Only one level is expanded:
        // entries taken from a PreItemList are not searched for their own PreItemList. Example:
        // Item_7 with PreItemList "3, 7, 5" (3 and 5 fitting and not installed) turns {7} into {3,
        // 5, 7}; the 7 in the list is skipped because n == j.
        if (j > 0 && in.stored.ValueExists(section, "PreItemList")) {
            for (const std::string& word : SplitCommaText(in.stored.ReadString(section, "PreItemList", ""))) {
                const int32_t n = ItemNumber(word);
                if (n <= 0 || n == j || !in.stored.SectionExists(Section(n))) continue;
                if (!in.engine.FilterItem(n, in.stored, "", in.model)) continue;
                if (!in.engine.DetectInstalledVersion(n, in.stored).empty()) continue;
                add(n, source);
            }
        }
        add(j, source);
    }
    items = std::move(newItems);
    if (sources) *sources = std::move(newSources);
}

// Titles are matched as substrings, so any title containing one of the three names is refused.
// Type 4 is the queue's document type. A missing SupportUpd reads 1, which means supported.
bool SupportsLiveUpdate(TCustomIniFile& config, const std::string& title, int32_t item, int32_t type) {
    for (const char* never : {"CyberLink MediaEspresso", "Norton Internet Security", "Adobe Reader"})
        if (title.find(never) != std::string::npos) return false;
    if (type == 4) return false;
    return config.ReadInteger(Section(item), "SupportUpd", 1) != 0;
}

} // namespace kor
