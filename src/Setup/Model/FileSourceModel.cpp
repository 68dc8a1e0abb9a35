/*
 * Drives the file source controls, which choose between the disc's configuration and a download
 * mirror. SetupFileSourceControls reads the controls' positions, fonts and captions. It also
 * decides whether an internet source is allowed and whether the live-update button takes the combo
 * box's place. SaveFileSource records the current choice in FileSourceState. ChangeFileSource
 * turns a new combo entry into a CMD_CHANGE_CONFIG command and switches ItemSource.
 * RestoreFileSource puts the saved choice back when the change fails, so SaveFileSource must run
 * before ChangeFileSource.
 */
#include "Setup/Model/FileSourceModel.h"

#include "Config/SetupIniLayout.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Survey/OsVersion.h"

namespace kor {

namespace {

SourceControlView ReadControl(TmiFile& config, const std::string& prefix, const std::string& fontPrefix,
                              const char* captionKey, bool allowed) {
    SourceControlView view;
    view.pos = ReadIniPoint(config, "Layout", prefix + "XY");
    // A control is shown only when the internet source is allowed and its XY differs from a
    // default IniPoint.
    view.visible = allowed && view.pos != IniPoint{};
    view.font = ReadLayoutFont(config, fontPrefix);
    if (captionKey) view.caption = ReadIniText(config, "Layout", captionKey);
    return view;
}

void DecideNoInternetSource(TCustomIniFile& config, FileSourceState& state, const FileSourceMachine& machine,
                            int supportLive) {
    // Each test runs only while NoInternetSource is still false. Once set, it stays set, because
    // nothing here clears it.
    if (!state.NoInternetSource) {
        const std::string versions = UpperCase(ReadIniText(config, "Layout", "FileSrcOSVersion"));
        // An empty list sets no restriction. Otherwise the OS alias must appear in the list.
        if (!versions.empty() && !TSCDEnumEngine::ListContains(versions, machine.osAlias))
            state.NoInternetSource = true;
    }
    if (!state.NoInternetSource) {
        const std::string models = UpperCase(ReadIniText(config, "Layout", "FileSrcModel"));
        if (!models.empty() && !TSCDEnumEngine::ListContains(models, machine.modelName))
            state.NoInternetSource = true;
    }
    // Any SupportLive value other than 1 rules out the internet source.
    if (!state.NoInternetSource && supportLive != 1) state.NoInternetSource = true;
}

// The app-store item may be offered when the filter turned it down for neither model nor OS.
bool AppStoreOffered(int item, const std::vector<InvalidItem>& rejections) {
    for (const InvalidItem& record : rejections) {
        // Records for other items, or records rejected for model or OS, are skipped. The first
        // remaining record offers the item. An item with no record at all is not offered.
        if (record.ItemIndex != item || (record.Reasons & (kReasonModel | kReasonOsVersion)) != 0) continue;
        LogTagged("Live update item reasons", ReasonNames(record.Reasons));
        return true;
    }
    return false;
}

} // namespace

MirrorList ReadFileSourceMirrors(TCustomIniFile& settings, const std::string& mirror1) {
    // Slot 0 is mirror1, and slots 1 to 3 come from DownloadMirror2 to DownloadMirror4.
    MirrorList mirrors{mirror1};
    for (int i = 2; i <= 4; ++i) {
        std::string base = settings.ReadString(kServersSection, "DownloadMirror" + std::to_string(i), "");
        // Trailing slashes are stripped so that "/setup" can be appended later. For example,
        // "host//" becomes "host".
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        mirrors[i - 1] = std::move(base);
    }
    return mirrors;
}

std::string ServerBaseForEntry(const MirrorList& mirrors, int entry) {
    // Entries 0 and 1 both use mirror1, and entries 2 to 4 use slots 1 to 3. Anything past 4 gives
    // an empty base.
    if (entry <= 1) return mirrors[0];
    return entry <= 4 ? mirrors[entry - 1] : std::string();
}

std::vector<std::string> ReadFileSourceEntries(TCustomIniFile& config) {
    return ReadNumberedValues(config, "Layout", "FileSrcSrv");
}

FileSourceMachine FileSourceMachineOf(const std::string& versionString, const std::string& modelName) {
    FileSourceMachine machine;
    machine.modelName = modelName;
    std::string display;
    LookUpOsAlias(versionString, OsAliasCaller::FileSource, machine.osAlias, display);
    return machine;
}

int FindAppStoreItem(TCustomIniFile& config, const std::function<std::string(int)>& itemTitle) {
    // Without a title callback there is no app-store item, which is item 0.
    if (!itemTitle) return 0;
    for (const std::string& section : config.ReadSections()) {
        int32_t n = 0;
        // A section that is not "Item_<number>" is tried as item 0.
        if (!StartsWithNoCase(section, "Item_") || !ParseDecimal32(section.substr(5), n)) n = 0;
        // The first section in file order whose title matches wins. 0 is returned when none
        // matches.
        if (itemTitle(n) == kAppStoreTitle) return n;
    }
    return 0;
}

FileSourceControls SetupFileSourceControls(TmiFile& config, FileSourceState& state, bool show,
                                           const FileSourceMachine& machine, const AppStoreFacts& appStore) {
    FileSourceControls controls;
    // A hidden panel leaves the state untouched and hides the live-update button.
    if (!show) {
        controls.liveUpdate = LiveUpdateButton::Hide;
        return controls;
    }
    const int supportLive = ReadIniInteger(config, "KORInfo", "SupportLive");
    DecideNoInternetSource(config, state, machine, supportLive);
    const bool allowed = !state.NoInternetSource;
    controls.label = ReadControl(config, "FileSrcStr", "FileSrcStr", "FileSrcStr", allowed);
    controls.local = ReadControl(config, "FileSrcLocalStr", "FileSrcLocalStr", "FileSrcLocalStr", allowed);
    controls.server = ReadControl(config, "FileSrcSrvStr", "FileSrcSrvStr", "FileSrcSrvStr", allowed);
    controls.combo = ReadControl(config, "FileSrcCombobox", "FileSrcComboboxStr", nullptr, allowed);
    controls.comboColor = ReadIniColour(config, "Layout", "FileSrcComboboxColor");
    // While the combo box is visible, the live-update button keeps its default setting.
    if (controls.combo.visible) return controls;
    const int item = FindAppStoreItem(config, appStore.itemTitle);
    const bool offered = AppStoreOffered(item, appStore.rejections);
    // The button needs SupportLive 2 and an offered item. When shown, it takes the combo box's XY.
    controls.liveUpdate =
        supportLive == 2 && offered ? LiveUpdateButton::ShowAtComboPlace : LiveUpdateButton::Hide;
    controls.liveUpdatePos = controls.combo.pos;
    return controls;
}

void SaveFileSource(FileSourceState& state, int comboIndex, const std::string& mirror1,
                    const std::string& coreServerBase, int selectedTab) {
    state.SavedComboIndex = comboIndex;
    state.SavedItemSource = state.ItemSource;
    // A disc source saves mirror1, and a server source saves the core's current base.
    state.SavedServerBase = state.ItemSource == kSourceDisc ? mirror1 : coreServerBase;
    state.SavedTabIndex = selectedTab;
}

std::optional<SourceChange> ChangeFileSource(FileSourceState& state, int entry, const MirrorList& mirrors,
                                             const std::string& programFolder,
                                             const std::string& workFolder) {
    // Picking the saved entry again sends no command.
    if (entry == state.SavedComboIndex) return std::nullopt;
    SourceChange change;
    change.command.m_nCmd = CMD_CHANGE_CONFIG;
    change.serverBase = ServerBaseForEntry(mirrors, entry);
    // Entry 0 reloads Setup.ini from the program folder with parameter 0. Every other entry
    // downloads serverBase + "/setup" into the work folder with parameter 1, so an entry past 4
    // asks for "/setup" alone.
    if (entry == 0) {
        change.statusText = "Loading local configuration file ......";
        // ItemSource switches now, and RestoreFileSource takes it back to the saved value.
        state.ItemSource = kSourceDisc;
        change.command.m_szDst = programFolder + "\\Setup.ini";
        change.command.m_nParam = 0;
    } else {
        change.statusText = "Updating configuration file ......";
        state.ItemSource = kSourceServer;
        change.command.m_szSrc = change.serverBase + "/setup";
        change.command.m_szDst = workFolder + "\\Setup.ini";
        change.command.m_nParam = 1;
    }
    return change;
}

SourceRestore RestoreFileSource(FileSourceState& state) {
    state.ItemSource = state.SavedItemSource;
    // The window reselects this combo index and server base.
    return {state.SavedComboIndex, state.SavedServerBase};
}

bool ConnectionChanged(int32_t& lastConnected, int32_t connected, bool resumeMode) {
    // During resume mode lastConnected is not updated, so a change made then is reported on the
    // first call after resume mode ends.
    if (connected == lastConnected || resumeMode) return false;
    lastConnected = connected;
    return true;
}

} // namespace kor
