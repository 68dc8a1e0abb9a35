#pragma once
// The file-source controls of the main window: where configuration and item files come from (the
// disc or a download mirror), when the choice is offered, what a new choice asks of the core
// worker, and what a failed change restores.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Install/ItemSource.h"
#include "Network/Corethread.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

// The maker's four download mirrors (settings): mirror 1 a host root, 2-4 paths ending in
// "/downloadsite".
using MirrorList = std::array<std::string, 4>;
// mirror1: the core worker's download mirror; [Servers] DownloadMirror2 ... DownloadMirror4 of the
// settings file, without a trailing slash, empty when absent (the change to them then fails).
MirrorList ReadFileSourceMirrors(TCustomIniFile& settings, const std::string& mirror1);
// Entry 0 (the disc) and 1 use mirror 1, entries 2-4 mirrors 2-4; later entries have no server.
std::string ServerBaseForEntry(const MirrorList& mirrors, int entry);
// [Layout] FileSrcSrv1, FileSrcSrv2, ... up to the first missing or empty value.
std::vector<std::string> ReadFileSourceEntries(TCustomIniFile& config);

struct FileSourceState {
    int32_t ItemSource = kSourceDisc;
    bool NoInternetSource = false; // once set, stays set
    int32_t SavedComboIndex = 0;
    int32_t SavedItemSource = kSourceDisc;
    std::string SavedServerBase;
    int32_t SavedTabIndex = 0;
};

struct SourceControlView {
    bool visible = false;
    IniPoint pos;
    FontSpec font;
    std::string caption;
};

enum class LiveUpdateButton { Unchanged, ShowAtComboPlace, Hide };

struct FileSourceControls {
    SourceControlView label, local, server, combo;
    ColorRef comboColor = 0;
    LiveUpdateButton liveUpdate = LiveUpdateButton::Unchanged;
    IniPoint liveUpdatePos;
};

// What the live-update rule needs to know about the app-store item.
struct AppStoreFacts {
    std::function<std::string(int item)> itemTitle; // the core worker's GetItemTitle
    std::vector<InvalidItem> rejections;            // the engine's GetInvalidItems
};
inline constexpr const char* kAppStoreTitle = "Korvel Dockyard";

struct FileSourceMachine {
    std::string osAlias;   // the [OSVersion] alias of the running version (empty without "=")
    std::string modelName; // the board's ModelName
};

// The alias through the file-source rule of the OS table (no built-in table, empty without "=").
FileSourceMachine FileSourceMachineOf(const std::string& versionString, const std::string& modelName);

// show false (contact and browser-offer tabs): everything hidden, the live-update button too.
// Otherwise NoInternetSource is decided (it only ever gets set) and each control is shown at its
// point unless that is (0, 0) or the server source is not offered.
FileSourceControls SetupFileSourceControls(TmiFile& config, FileSourceState& state, bool show,
                                           const FileSourceMachine& machine, const AppStoreFacts& appStore);
// The first item section, in file order, whose title in the core's tables is "Korvel Dockyard"; 0: none.
int FindAppStoreItem(TCustomIniFile& config, const std::function<std::string(int)>& itemTitle);

// FileSrcComboBoxEnter.
void SaveFileSource(FileSourceState& state, int comboIndex, const std::string& mirror1,
                    const std::string& coreServerBase, int selectedTab);

struct SourceChange {
    std::string statusText;
    std::string serverBase; // the core worker's new m_ServerBase
    _CMD command;           // CMD_CHANGE_CONFIG
};
// FileSrcComboBoxChange: nothing when the entry is the one saved on entering the box. Sets
// ItemSource. workFolder: download folder + program base name.
std::optional<SourceChange> ChangeFileSource(FileSourceState& state, int entry, const MirrorList& mirrors,
                                             const std::string& programFolder, const std::string& workFolder);

// After UIMSG_CHANGE_CONFIG_FAIL: ItemSource back to the saved one; the combo entry and server
// base to restore.
struct SourceRestore {
    int comboIndex = 0;
    std::string serverBase;
};
SourceRestore RestoreFileSource(FileSourceState& state);

// InternetTimerTimer: true when the server files are to be fetched again and the window rebuilt
// (the connection state changed and no install-all run is being resumed); remembers the state.
bool ConnectionChanged(int32_t& lastConnected, int32_t connected, bool resumeMode);

} // namespace kor
