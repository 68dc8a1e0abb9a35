#pragma once
// LoadLayout: the whole main window from the configuration and the core worker's item
// collection, in its fixed step order. Pictures and fonts are named, not loaded: the window
// loads what the result names.
#include <functional>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Network/Corethread.h"
#include "Platform/Registry.h"
#include "Setup/Model/DescriptionModel.h"
#include "Setup/Model/LayoutModel.h"
#include "Setup/Model/TabModel.h"
#include "Setup/Model/TabView.h"
#include "Survey/SystemInfo.h"

namespace kor {

// What the layout needs of the core worker.
class ILayoutCore {
public:
    virtual ~ILayoutCore() = default;
    // Filters the items and fills the per-tab tables (CollectMBInfomation).
    virtual void CollectItems() = 0;
    virtual TSetupTabs SetupTabs() const = 0;
    virtual TTabsItems TabsItems() const = 0;
};

class CoreLayoutSource : public ILayoutCore {
public:
    explicit CoreLayoutSource(TKorNetCore& core) : m_core(core) {}
    void CollectItems() override { m_core.CollectMBInfomation(); }
    TSetupTabs SetupTabs() const override { return m_core.SetupTabs(); }
    TTabsItems TabsItems() const override { return m_core.TabsItems(); }

private:
    TKorNetCore& m_core;
};

struct LayoutInputs {
    std::string languageId; // UserLanguageId: the [OSLanguage] key
    std::string boardModel; // the raw model name: [Substitution] key and background section
    std::string osVersionString;
    bool mediaCenter = false;
    int servicePack = 0;
    // The system information values, asked for after the overlays.
    std::function<SystemInfoValues(TCustomIniFile&)> systemInfo;
    InstallablePredicate installable; // null: every item counts as installable
    ContactDefaults contactDefaults;
    IRegistry* registry = nullptr; // where MainFormTitle goes; null: not stored
    bool firstLayout = true;       // select DefaultTabIndex
    int selectedTab = 0;           // the selection kept otherwise
};

struct MainLayout {
    int itemQuantity = 0;
    std::vector<std::string> privateFonts;
    SystemInfoValues systemInfo; // MBProduct as the string table renames it
    std::string systemInfoText;
    PictureChoice background;
    FontSpec tabFont;
    LabelLayout tabName, description, osName, status, contactAddress, contactEmail, contactWeb;
    int statusWidth = 0;
    std::string osText;
    TabModel tabs;
    ContactTexts contacts;
    std::string caption;
    bool captionStored = false;
    int selectedTab = 0;
    TabView view;
    ScrollBarLayout scrollBar;
    std::string liveUpdateCaption;
};

MainLayout LoadLayout(TmiFile& config, ILayoutCore& core, const LayoutInputs& in);

// The inputs of the running program: the shared board identity and enumeration engine (its
// Windows facts and HD audio check), the machine's registry and this machine's system
// information. The first layout unless told otherwise.
LayoutInputs ProcessLayoutInputs(const std::string& languageId, const ContactDefaults& contacts);

} // namespace kor
