#pragma once
// The texts of the main window's description panel, contact labels, live-update hint and debug
// line.
#include <cstdint>
#include <string>

#include "Config/IniFile.h"
#include "Network/Corethread.h"
#include "Setup/Model/TabModel.h"

namespace kor {

struct ItemVersions {
    std::string installed;
    std::string offered;
    bool operator==(const ItemVersions&) const = default;
};
// The item's record in the core's tables of the tab (the first match); empty when not found.
ItemVersions FindItemVersions(const TTabsItemsData& data, int tab, int item);

struct DescriptionView {
    std::string text;
    bool html = false; // shown as rich text in a panel with the description font
    bool operator==(const DescriptionView&) const = default;
};
// The panel for the item under the mouse: the system information text for a System item whose
// Description is MBINFORMATION; otherwise the Description, after the installed and offered
// versions (with [Layout] CurVerDesc / InstlVerDesc in front) for items that have versions.
DescriptionView DescribeItem(TCustomIniFile& config, int item, const ItemVersions& versions,
                             const std::string& systemInfoText);
// No item under the mouse: SetupDescription when the tab's first position holds an item, else NoItem.
std::string DefaultDescription(TCustomIniFile& config, const TabModel& tabs, int tab);
// The mouse on the background: true when the panel must go back to the default text, that is when
// it shows anything else. A rich-text panel in the plain panel's place counts as something else
// whatever the hidden plain panel still holds.
bool DefaultDescriptionNeeded(const DescriptionView& shown, const std::string& defaultText);

// The maker's contact texts used where Setup.ini has none; the program's settings file holds them
// ([Contact] Address, Email, Web), nothing is built in.
struct ContactDefaults {
    std::string address;
    std::string email;
    std::string web;
};
ContactDefaults ReadContactDefaults(TCustomIniFile& settings);

struct ContactTexts {
    std::string address;
    std::string email;     // "E-mail: " + address
    std::string web;       // "Web: " + address
    std::string emailOpen; // what a click opens with the "open" verb
    std::string webOpen;
};
ContactTexts LoadContactTexts(TCustomIniFile& config, const ContactDefaults& defaults);
// The e-mail and web labels are bold, and underlined while the mouse is over them.
inline FontStyles ContactLinkStyle(bool mouseOver) {
    return mouseOver ? kFontBold | kFontUnderline : kFontBold;
}

// The hint of the live-update button; false when [KORInfo] SupportLive is not 2.
bool LiveUpdateDescription(TCustomIniFile& config, std::string& text);

struct ExeVersion {
    uint32_t major = 0, minor = 0, release = 0, build = 0;
};
// "major.minor", then ".release" when release or build is not 0, then ".build" when build is not 0.
std::string VersionText(const ExeVersion& version);
// "CD: <CDLBL>, Ver: <version>, OS: <os text>", with " MCE" and " SP<n>" where the OS text leaves
// them out.
std::string DebugStatusText(TCustomIniFile& config, const ExeVersion& version, const std::string& osText,
                            bool mediaCenter, int servicePack);
// The debug line while an item is under the mouse.
std::string DebugStatusItemText(TCustomIniFile& config, const std::string& base, int item);

} // namespace kor
