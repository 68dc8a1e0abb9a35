/*
 * ProcessLayoutInputs gathers the process-wide facts (board, OS version, registry, filters) into
 * LayoutInputs, and LoadLayout turns them and the configuration into a MainLayout in a fixed
 * order. Reports are reset first. Items are collected before the language and board overlays
 * change the configuration. The OS text is built before SetMachineNames, so that the caption's
 * expansion, which reads CurrentMachineNames, already sees the machine names.
 */
#include "Setup/Model/MainLayout.h"

#include "Config/ConfigReader.h"
#include "Config/SetupIniLayout.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Platform/Machine.h"
#include "Setup/Model/LayoutChecks.h"
#include "Survey/Korspec.h"

namespace kor {

namespace {

// Step 5: the board's product name as the string table renames it, and the texts built on it.
void BuildBoardTexts(TmiFile& config, const LayoutInputs& in, MainLayout& out) {
    // Without a systemInfo function, the default info is used, with an empty product.
    if (in.systemInfo) out.systemInfo = in.systemInfo(config);
    std::string& product = out.systemInfo.MBProduct;
    // The product name is its own default, so a name the string table does not list stays
    // unchanged.
    if (!product.empty()) product = config.ReadString("StringTable", product, product);
    out.systemInfoText = BuildSystemInfoText(config, out.systemInfo);
}

// Step 8.
void ReadLabels(TmiFile& config, MainLayout& out) {
    out.tabName = ReadLabelLayout(config, "TabName");
    out.description = ReadLabelLayout(config, "Description");
    out.osName = ReadLabelLayout(config, "OSName");
    out.status = ReadLabelLayout(config, "Status");
    out.contactAddress = ReadLabelLayout(config, "ContactAddress");
    out.contactEmail = ReadLabelLayout(config, "ContactEmail");
    out.contactWeb = ReadLabelLayout(config, "ContactWeb");
    out.statusWidth = ReadCheckedExtent(config, "Layout", "StatusStrWidth",
                                        IniIntegerDefault("Layout", "StatusStrWidth"), kMainClientWidth);
}

} // namespace

LayoutInputs ProcessLayoutInputs(const std::string& languageId, const ContactDefaults& contacts) {
    LayoutInputs in;
    in.languageId = languageId;
    // Without a board identity, boardModel stays empty.
    if (TKorSpec* board = GetBoardIdentity()) in.boardModel = board->ModelNameRaw;
    TSCDEnumEngine* engine = GetEnumEngine();
    TOsVersion fresh;
    // A default-constructed version stands in when the engine or its OS version is absent.
    const TOsVersion& os = engine && engine->m_pOSVersion ? *engine->m_pOSVersion : fresh;
    in.osVersionString = os.VersionString;
    in.mediaCenter = os.IsMediaCenter != 0;
    in.servicePack = os.ServicePackMajor;
    in.systemInfo = [](TCustomIniFile& config) { return BuildSystemInfo(config); };
    in.installable = [](int item) {
        TSCDEnumEngine* current = GetEnumEngine();
        std::shared_ptr<TmiFile> config = ConfigReader();
        // An item counts as installable whenever the engine or the configuration is unavailable.
        return !current || !config || current->CheckHdAudioPrerequisite(item, *config);
    };
    in.contactDefaults = contacts;
    in.registry = &Registry();
    return in;
}

MainLayout LoadLayout(TmiFile& config, ILayoutCore& core, const LayoutInputs& in) {
    MainLayout out;
    // Clearing the report set first lets this load log its problems again, once each.
    ResetLayoutReports();
    out.itemQuantity = ReadItemQuantity(config);
    // The filters see the configuration as the disc has it, before the overlays.
    core.CollectItems();
    ApplyLanguageOverlay(config, in.languageId);
    ApplySubstitution(config, in.boardModel);
    out.privateFonts = ReadPrivateFonts(config);
    BuildBoardTexts(config, in, out);
    out.background = ChooseLayoutBackground(config, in.boardModel);
    out.tabFont = ReadLayoutFont(config, "Tab");
    ReadLabels(config, out);

    out.osText = OsLabelText(config, in.osVersionString, in.mediaCenter, in.servicePack);
    SetMachineNames({out.systemInfo.SystemProduct, out.systemInfo.MBProduct, out.osText});

    out.tabs = BuildTabs(config, core.SetupTabs(), core.TabsItems(), in.installable);
    out.contacts = LoadContactTexts(config, in.contactDefaults);

    out.caption = MainFormCaption(config, out.systemInfo.MBRawProduct);
    // Without a registry, captionStored keeps its default.
    if (in.registry) out.captionStored = StoreMainFormTitle(*in.registry, out.caption);

    // Only the first layout takes the tabs' default tab; a reload keeps the caller's selection.
    out.selectedTab = in.firstLayout ? out.tabs.DefaultTabIndex : in.selectedTab;
    out.view = TabControlChange(config, out.tabs, out.selectedTab, in.boardModel, out.description.placed);
    out.scrollBar = ReadScrollBarLayout(config);
    out.liveUpdateCaption = ReadIniText(config, "LiveUpdItem", "Title");
    return out;
}

} // namespace kor
