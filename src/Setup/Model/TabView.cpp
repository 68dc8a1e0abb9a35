/*
 * Turns a tab index into what the window shows for it. ShownTabName shortens a caption for the
 * label and the log. TabTitlePicture looks up the whole caption in the tab model's title images.
 * TabControlChange fills a TabView and picks the page from the header item's type and the contact
 * tab index; only the Items page gets slots, scroll state and a description. An index outside the
 * tabs gives header item 0 and an empty name.
 */
#include "Setup/Model/TabView.h"

#include "Module/Utility/Log.h"
#include "Setup/Model/DescriptionModel.h"
#include "Setup/Model/LayoutModel.h"

namespace kor {

std::string ShownTabName(const std::string& caption) {
    size_t chars = 0;
    for (size_t i = 0; i < caption.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so only lead bytes are counted and
        // the cut never splits a character.
        if ((static_cast<unsigned char>(caption[i]) & 0xC0) == 0x80) continue; // inside a character
        // The cut happens at the first lead byte after kMaxTabNameChars characters. With the limit
        // 64, a 65-character caption keeps 64 characters plus "...", and a caption of exactly 64
        // characters comes back whole.
        if (chars++ == kMaxTabNameChars) return caption.substr(0, i) + "...";
    }
    return caption;
}

const PictureChoice* TabTitlePicture(const TabModel& tabs, int tab) {
    const std::string caption = tab >= 0 && tab < tabs.TabCount() ? tabs.Captions[tab] : std::string();
    auto it = tabs.TitleImages.find(caption);
    if (it == tabs.TitleImages.end()) {
        LogTagged("Draw Tab Title Normal", ShownTabName(caption));
        return nullptr;
    }
    LogTagged("Draw Tab Title Image", ShownTabName(caption));
    return &it->second;
}

TabView TabControlChange(TmiFile& config, const TabModel& tabs, int tab, const std::string& boardModel,
                         bool descriptionShown) {
    TabView view;
    view.tab = tab;
    // Slot numbers start at 1; an Items page later replaces the whole array with FillItemButtons.
    for (int i = 0; i < kItemSlots; ++i)
        view.slots[i].slot = i + 1;
    const bool known = tab >= 0 && tab < tabs.TabCount();
    view.headerItem = known ? tabs.TabHeaderItems[tab] : 0;
    view.tabName = known ? ShownTabName(tabs.Captions[tab]) : std::string();
    view.background = ChooseTabBackground(config, view.headerItem, boardModel);
    const int32_t type = known ? ItemTypeOf(config, view.headerItem) : 0;
    // A browser offer returns before the slots, scroll and description are filled, and it hides
    // the tab name.
    if (type == kTypeGoogleChrome || type == kTypeGoogleToolbar) {
        view.page = TabPage::BrowserOffer;
        view.showTabName = false;
        return view;
    }
    if (known && tab == tabs.ContactTabIndex) {
        view.page = TabPage::Contact;
        return view;
    }
    view.page = TabPage::Items;
    view.showDescription = descriptionShown;
    view.showFileSource = true;
    view.scroll = UpdateScrollBar(tabs, tab);
    view.slots = FillItemButtons(config, tabs, tab);
    view.description = DefaultDescription(config, tabs, tab);
    return view;
}

} // namespace kor
