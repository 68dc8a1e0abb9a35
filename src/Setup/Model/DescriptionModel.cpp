/*
 * Builds the description panel's text for the item under the mouse from the configuration and the
 * core's version tables. It also builds the resting default text, the contact labels, the
 * live-update hint and the debug status line. FindItemVersions supplies the versions DescribeItem
 * shows. DefaultDescription and DefaultDescriptionNeeded decide when the panel goes back to its
 * resting text.
 */
#include "Setup/Model/DescriptionModel.h"

#include "Config/SetupIniLayout.h"
#include "Module/Utility/Text.h"
#include "Setup/Model/LayoutChecks.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

ItemVersions FindItemVersions(const TTabsItemsData& data, int tab, int item) {
    // A tab outside the tables, or an item not in the tab, gives empty versions.
    if (tab < 0 || static_cast<size_t>(tab) >= data.size()) return {};
    for (const _SetupItem& record : data[tab])
        if (record.m_nItem == item) return {record.m_szInstalledVersion, record.m_szServerVersion};
    return {};
}

bool DefaultDescriptionNeeded(const DescriptionView& shown, const std::string& defaultText) {
    // A rich-text panel always needs replacing, whatever the plain text holds.
    return shown.html || shown.text != defaultText;
}

DescriptionView DescribeItem(TCustomIniFile& config, int item, const ItemVersions& versions,
                             const std::string& systemInfoText) {
    const std::string section = ItemSection(item);
    // The Description is limited first, so the MBINFORMATION test below sees the limited text.
    const std::string description = LimitDescription(config.ReadString(section, "Description", ""), item);
    const int32_t type = ItemTypeOf(config, item);
    DescriptionView view;
    // html is set before the early return, so the system information can also show as rich text.
    view.html = config.ReadInteger(section, "HTMLabel", 0) != 0;
    // UpperCase makes the match case-insensitive, so "MbInformation" also selects the system
    // information.
    if (type == kTypeSystem && UpperCase(description) == "MBINFORMATION") {
        view.text = systemInfoText;
        return view;
    }
    // Version lines appear only for types other than System, Document and InstallAll. Each line is
    // left out when its label is empty. For example, CurVerDesc "Current: " with installed "1.2"
    // gives "Current: 1.2" followed by a line break.
    if (type != kTypeSystem && type != kTypeDocument && type != kTypeInstallAll) {
        const std::string current = ReadIniText(config, "Layout", "CurVerDesc");
        const std::string offered = ReadIniText(config, "Layout", "InstlVerDesc");
        if (!current.empty()) view.text += current + versions.installed + kLineBreak;
        if (!offered.empty()) view.text += offered + versions.offered + kLineBreak;
    }
    view.text += description;
    return view;
}

std::string DefaultDescription(TCustomIniFile& config, const TabModel& tabs, int tab) {
    // The tab is bounds-checked before TabsItems is indexed. A zero in position 0 counts as an
    // empty tab.
    const bool any = tab >= 0 && tab < kMaxTabs && tabs.TabsItems[tab][0] != 0;
    return ReadIniText(config, "StringTable", any ? "SetupDescription" : "NoItem");
}

ContactDefaults ReadContactDefaults(TCustomIniFile& settings) {
    return {settings.ReadString("Contact", "Address", ""), settings.ReadString("Contact", "Email", ""),
            settings.ReadString("Contact", "Web", "")};
}

ContactTexts LoadContactTexts(TCustomIniFile& config, const ContactDefaults& defaults) {
    ContactTexts texts;
    const std::string a1 = config.ReadString("Contact", "CompanyAddress1", "");
    const std::string a2 = config.ReadString("Contact", "CompanyAddress2", "");
    const std::string a3 = config.ReadString("Contact", "CompanyAddress3", "");
    // The defaults are used only when all three lines are empty. Otherwise all three are joined
    // with breaks, even when one or two are empty.
    texts.address =
        a1.empty() && a2.empty() && a3.empty() ? defaults.address : a1 + kLineBreak + a2 + kLineBreak + a3;
    // The defaults are only the ReadString fallbacks, so a key present with an empty value gives
    // an empty address.
    const std::string email = config.ReadString("Contact", "EmailAddress", defaults.email);
    const std::string web = config.ReadString("Contact", "WebAddress", defaults.web);
    texts.email = "E-mail: " + email;
    texts.web = "Web: " + web;
    texts.emailOpen = "mailto:" + email;
    // Disc makers often write "www.example.com": the shell is given a web address, not a name
    // it might resolve as a local file.
    texts.webOpen = web.empty() || web.find(':') != std::string::npos ? web : "http://" + web;
    return texts;
}

bool LiveUpdateDescription(TCustomIniFile& config, std::string& text) {
    // Any other SupportLive value leaves text untouched.
    if (ReadIniInteger(config, "KORInfo", "SupportLive") != 2) return false;
    text = ReadIniText(config, "LiveUpdItem", "Description");
    return true;
}

std::string VersionText(const ExeVersion& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor);
    if (version.release != 0 || version.build != 0) text += "." + std::to_string(version.release);
    if (version.build != 0) text += "." + std::to_string(version.build);
    return text;
}

std::string DebugStatusText(TCustomIniFile& config, const ExeVersion& version, const std::string& osText,
                            bool mediaCenter, int servicePack) {
    std::string text = "CD: " + ReadIniText(config, "KORInfo", "CDLBL") + ", Ver: " + VersionText(version) +
                       ", OS: " + osText;
    // The MCE and SP suffixes are added only when the matching Display flag is not set. Service
    // pack 0 is never shown.
    if (mediaCenter && !ReadIniBool(config, "Config", "DisplayMCE")) text += " MCE";
    if (servicePack != 0 && !ReadIniBool(config, "Config", "DisplaySP"))
        text += " SP" + std::to_string(servicePack);
    return text;
}

std::string DebugStatusItemText(TCustomIniFile& config, const std::string& base, int item) {
    // For example, base B and item 7 give "B, Item_7: " followed by that item's InstallCmd, or
    // nothing when the item has none.
    return base + ", " + "Item_" + std::to_string(item) + ": " +
           config.ReadString(ItemSection(item), "InstallCmd", "");
}

} // namespace kor
