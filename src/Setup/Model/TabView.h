#pragma once
// What showing a tab puts on the window (TabControlChange): the tab name, the background, which
// page the tab is, and for an item tab the slots, the scroll bar and the default description.
#include <array>
#include <string>

#include "Setup/Model/TabModel.h"

namespace kor {

enum class TabPage {
    BrowserOffer, // header of type GoogleChrome or GoogleToolbar
    Contact,      // the ContactTabIndex tab: the placed contact labels
    Items,        // the item slots, the scroll bar, the description and the file-source controls
};

struct TabView {
    int tab = 0;
    int headerItem = 0;
    std::string tabName;
    PictureChoice background; // empty file: the picture stays
    TabPage page = TabPage::Items;
    bool showTabName = true; // also LabelOSName
    bool showDescription = false;
    bool showFileSource = false;
    std::array<SlotView, kItemSlots> slots{};
    ScrollState scroll;
    std::string description;
};

// A tab caption as the tab name label shows it (and the log names it): at most kMaxTabNameChars
// characters, a longer one cut at a character start and ended with "...". The caption itself,
// which finds the tab's title picture, stays whole.
inline constexpr size_t kMaxTabNameChars = 64;
std::string ShownTabName(const std::string& caption);

// TabControlDrawTab: the tab's title picture, scaled into the tab; null when the caption is drawn
// in the tab font, centred on one line.
const PictureChoice* TabTitlePicture(const TabModel& tabs, int tab);

// descriptionShown: whether the layout placed the description label.
TabView TabControlChange(TmiFile& config, const TabModel& tabs, int tab, const std::string& boardModel,
                         bool descriptionShown);

} // namespace kor
