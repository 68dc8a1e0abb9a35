#pragma once
// The tabs of the main window and the ten item slots: which item sits at which position of which
// tab, which slot shows it and where, and the scroll bar that pages a tab.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

inline constexpr int kMaxTabs = 10;
inline constexpr int kTabPositions = 100;
inline constexpr int kItemSlots = 10;

// Item type codes the window acts on (GetItemType words).
enum WindowItemType : int32_t {
    kTypeContact = 3,
    kTypeDocument = 4,
    kTypeSystem = 5,
    kTypePdfReader = 6,
    kTypeInstallAll = 9,
    kTypeGoogleChrome = 10,
    kTypeGoogleToolbar = 11,
};

struct TabModel {
    std::array<std::array<int, kTabPositions>, kMaxTabs> TabsItems{}; // 0: empty
    std::array<int, kMaxTabs> TabScrollOffset{};
    int ContactTabIndex = -1;
    int DefaultTabIndex = 0;
    int PdfReaderItem = -1;
    std::vector<int> TabHeaderItems;                  // one per tab, in tab order
    std::vector<std::string> Captions;                // one per tab
    std::map<std::string, PictureChoice> TitleImages; // by caption
    int HighestSilentLevel = 0;                       // of the install-all entries; 0 when there are none

    int TabCount() const { return static_cast<int>(TabHeaderItems.size()); }
    // Non-empty positions of the tab, over all 100.
    int ItemCount(int tab) const;
};

// Whether an item can be installed at all (the HD audio prerequisite); PruneInstallAllEntries asks.
using InstallablePredicate = std::function<bool(int item)>;

// headers: the untabbed items in order (one tab each); lists: list k holds the entries of tab k.
// Headers past 10 and entries past 100 are dropped with a log line. Descriptions naming
// $(INIFILEDIR) are expanded in the memory copy. Runs PruneInstallAllEntries for every silent
// level of an install-all entry, from 1 up to the highest.
TabModel BuildTabs(TmiFile& config, const std::vector<int>& headers,
                   const std::vector<std::vector<int>>& lists, const InstallablePredicate& installable);
// Clears the install-all entries of the level (leaving gaps) unless some item of the tables has
// that Silent level, a SilentCmd and can be installed.
void PruneInstallAllEntries(TabModel& tabs, TCustomIniFile& config, int level,
                            const InstallablePredicate& installable);

// One item slot after FillItemButtons.
struct SlotView {
    int slot = 0;      // 1..10
    int item = 0;      // 0: the slot stays hidden
    int tag = 0;       // item * 256 + slot
    bool move = false; // pos is meaningful
    IniPoint pos;
    int width = -1; // -1: keep the button's width
    FontSpec font;  // colour = the item's normal colour
    std::string caption;
    bool visible = false;
};
// The slots from the tab's scroll offset on, stopping at the first empty position; slots not
// filled stay hidden.
std::array<SlotView, kItemSlots> FillItemButtons(TmiFile& config, const TabModel& tabs, int tab);
inline constexpr int ItemTag(int item, int slot) {
    return item * 256 + slot;
}

struct ScrollState {
    bool visible = false;
    int max = 0;
    int thumbSize = 0; // per mille of the track
    int position = 0;
    bool operator==(const ScrollState&) const = default;
};
// Shown only when the tab holds more than ten items.
ScrollState UpdateScrollBar(const TabModel& tabs, int tab);
// FatScrollBarChange: the bar's position becomes the tab's first shown position.
void ScrollTab(TabModel& tabs, int tab, int position);

} // namespace kor
