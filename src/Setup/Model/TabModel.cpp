/*
 * Builds the main window's tab table from header items and per-tab entry lists, and derives from
 * it the item slots and the scroll bar for the current tab. BuildTabs fills the table through
 * AddTab and AddEntries, and expands description paths in the configuration's memory copy along
 * the way. It then calls PruneInstallAllEntries once per silent level that is actually used.
 * FillItemButtons, UpdateScrollBar and ScrollTab share each tab's TabScrollOffset: ScrollTab sets
 * it, and the other two read it to page through the tab's positions.
 */
#include "Setup/Model/TabModel.h"

#include <algorithm>
#include <set>

#include "Config/SetupIniLayout.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Setup/Model/ItemLook.h"
#include "Setup/Model/LayoutChecks.h"

namespace kor {

namespace {

// A description that names the configuration's folder is stored expanded, without the "\." that
// a relative path after the macro leaves.
void ExpandDescriptionPath(TCustomIniFile& config, int item) {
    const std::string section = ItemSection(item);
    const std::string description = config.ReadString(section, "Description", "");
    // The macro is matched without regard to case, and descriptions without it are left untouched.
    if (UpperCase(description).find("$(INIFILEDIR)") == std::string::npos) return;
    std::string expanded = ExpandPath(description);
    const size_t dot = expanded.find("\\.");
    // Only the first "\." is erased, so "X\.\doc.pdf" becomes "X\doc.pdf".
    if (dot != std::string::npos) expanded.erase(dot, 2);
    config.WriteString(section, "Description", expanded);
}

void AddTab(TabModel& tabs, TmiFile& config, int header) {
    // The new tab's index is the count before its header is appended.
    const int tab = tabs.TabCount();
    const std::string section = ItemSection(header);
    const std::string title = config.ReadString(section, "Title", "");
    tabs.TabHeaderItems.push_back(header);
    tabs.Captions.push_back(title);
    const std::string image = config.ReadString(section, "TitleImg", "");
    // A picture is keyed by caption and needs both a title and an image; a missing file only logs,
    // and the caption is drawn instead.
    if (!title.empty() && !image.empty()) {
        if (Files().FileExists(image))
            tabs.TitleImages[title] = {image, PictureKindOf(image, false)};
        else
            ReportLayoutProblem("tab picture " + image + " does not exist; the caption is drawn");
    }
    if (ItemTypeOf(config, header) == kTypeContact) tabs.ContactTabIndex = tab;
    // A later header of the same kind overrides an earlier one, for both the contact tab and the
    // default tab.
    if (config.ReadInteger(section, "DefaultTab", 0) != 0) tabs.DefaultTabIndex = tab;
}

void AddEntries(TabModel& tabs, TmiFile& config, int tab, const std::vector<int>& entries) {
    int position = 0;
    for (int item : entries) {
        if (position == kTabPositions) {
            LogLine("TabsItems: tab " + std::to_string(tab) +
                    " holds more than 100 items; the rest is dropped");
            return;
        }
        ExpandDescriptionPath(config, item);
        const int32_t type = ItemTypeOf(config, item);
        if (type == kTypePdfReader) tabs.PdfReaderItem = item;
        // Any install-all entry raises the highest level to at least 1, even when its Silent value
        // is lower.
        if (type == kTypeInstallAll)
            tabs.HighestSilentLevel =
                std::max({tabs.HighestSilentLevel, 1,
                          ReadIniInteger(config, ItemSection(item), "Silent", IniReader::InstallAllItem)});
        tabs.TabsItems[tab][position] = item;
        LogLine("TabsItems[" + std::to_string(tab) + "][" + std::to_string(position) +
                "]=" + std::to_string(item));
        ++position;
    }
}

} // namespace

int TabModel::ItemCount(int tab) const {
    if (tab < 0 || tab >= kMaxTabs) return 0;
    return static_cast<int>(
        std::count_if(TabsItems[tab].begin(), TabsItems[tab].end(), [](int n) { return n != 0; }));
}

TabModel BuildTabs(TmiFile& config, const std::vector<int>& headers,
                   const std::vector<std::vector<int>>& lists, const InstallablePredicate& installable) {
    TabModel tabs;
    for (size_t k = 0; k < headers.size(); ++k) {
        if (tabs.TabCount() == kMaxTabs) {
            LogLine("BuildTabs: more than 10 tab headers; the rest is dropped");
            break;
        }
        AddTab(tabs, config, headers[k]);
        // A header without a list gets an empty tab, and lists beyond the headers are ignored.
        if (k < lists.size()) AddEntries(tabs, config, static_cast<int>(k), lists[k]);
    }
    // Only the levels of the entries themselves can prune anything; counting up to the highest
    // would take for ever for a level near INT_MAX. Lower levels first, as the counting went.
    std::set<int> levels;
    for (const auto& row : tabs.TabsItems)
        for (int item : row)
            if (item != 0 && ItemTypeOf(config, item) == kTypeInstallAll) {
                // Levels outside 1 to HighestSilentLevel are never pruned. The set visits levels
                // in ascending order and holds each level once, however many entries share it.
                const int level = config.ReadInteger(ItemSection(item), "Silent", 1);
                if (level >= 1 && level <= tabs.HighestSilentLevel) levels.insert(level);
            }
    for (int level : levels)
        PruneInstallAllEntries(tabs, config, level, installable);
    return tabs;
}

void PruneInstallAllEntries(TabModel& tabs, TCustomIniFile& config, int level,
                            const InstallablePredicate& installable) {
    // Any item in the table, not only install-all entries, keeps the level alive if it has that
    // Silent value, a SilentCmd and passes the predicate. Without a predicate, every such item
    // passes.
    for (const auto& row : tabs.TabsItems)
        for (int item : row) {
            if (item == 0) continue;
            const std::string section = ItemSection(item);
            if (config.ReadInteger(section, "Silent", 0) == level &&
                !config.ReadString(section, "SilentCmd", "").empty() && (!installable || installable(item)))
                return;
        }
    // Here Silent defaults to 1, unlike the check above. For example, with level 2 and no
    // qualifying item, every install-all entry with Silent 2 becomes 0.
    for (auto& row : tabs.TabsItems)
        for (int& item : row)
            if (item != 0 && ItemTypeOf(config, item) == kTypeInstallAll &&
                config.ReadInteger(ItemSection(item), "Silent", 1) == level)
                item = 0;
}

std::array<SlotView, kItemSlots> FillItemButtons(TmiFile& config, const TabModel& tabs, int tab) {
    std::array<SlotView, kItemSlots> slots{};
    // Slot numbers are set even for slots that stay empty, so each slot can still be matched to
    // its button.
    for (int i = 0; i < kItemSlots; ++i)
        slots[i].slot = i + 1;
    if (tab < 0 || tab >= kMaxTabs) return slots;
    const IniPoint scrollBar = ReadCheckedPoint(config, "Layout", "ScrollBarXY");
    int position = std::clamp(tabs.TabScrollOffset[tab], 0, kTabPositions);
    for (SlotView& view : slots) {
        if (position >= kTabPositions) break;
        const int item = tabs.TabsItems[tab][position++];
        // The first empty position ends the page, so items after a pruning gap are not shown here,
        // although ItemCount counts them.
        if (item == 0) break;
        const std::string section = ItemSection(item);
        view.item = item;
        view.tag = ItemTag(item, view.slot);
        // An item's own ItemXY takes precedence over the layout's per-slot position.
        view.pos = config.ValueExists(section, "ItemXY")
                       ? ReadCheckedPoint(config, section, "ItemXY")
                       : ReadCheckedPoint(config, "Layout", "ItemXY" + std::to_string(view.slot));
        view.move = view.pos != IniPoint{};
        // The button is trimmed to end 10 short of the scroll bar: a bar at x 600 and an item at x
        // 40 give width 550.
        if (view.move && scrollBar != IniPoint{}) view.width = scrollBar.x - view.pos.x - 10;
        view.font = ItemFont(config, item);
        view.caption = config.ReadString(section, "Title", "");
        view.visible = ReadIniBool(config, section, "Visible");
    }
    return slots;
}

ScrollState UpdateScrollBar(const TabModel& tabs, int tab) {
    ScrollState state;
    const int n = tabs.ItemCount(tab);
    // A tab out of range has a count of 0 and returns here, before its offset is read.
    if (n <= kItemSlots) return state;
    state.visible = true;
    state.max = n - kItemSlots;
    // For example, 25 items give a maximum of 15 and a thumb of 40 per mille of the track.
    state.thumbSize = 1000 / n;
    state.position = tabs.TabScrollOffset[tab];
    return state;
}

void ScrollTab(TabModel& tabs, int tab, int position) {
    if (tab < 0 || tab >= kMaxTabs) return;
    // The offset is limited to 0..99 and is not checked against the tab's item count.
    tabs.TabScrollOffset[tab] = std::clamp(position, 0, kTabPositions - 1);
}

} // namespace kor
