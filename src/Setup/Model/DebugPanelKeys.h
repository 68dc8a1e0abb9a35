#pragma once
// The hidden keys of the main window for the people who make the disc, the download dry-run flag
// behind one of them, and the install-all entry Enter clicks.
#include <cstdint>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Platform/Registry.h"

namespace kor {

enum class DebugKey {
    None,
    CopyConfiguration, // Ctrl+Alt+Shift+F1
    TogglePassDownload,
    OpenPanel,
    ToggleDebugStatus,
    OpenEditor,
    Cancel,     // Esc
    InstallAll, // Enter
};

inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyF1 = 112;
inline constexpr int kKeyF2 = 113;
inline constexpr int kKeyF9 = 120;
inline constexpr int kKeyF10 = 121;
inline constexpr int kKeyF11 = 122;

struct KeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool All() const { return ctrl && alt && shift; }
};

// What a key does. The F keys act only with all three modifiers held, Esc and Enter only without
// them (at least one released); Esc only while the panel is enabled.
DebugKey DebugKeyAction(int virtualKey, KeyModifiers modifiers, bool changeBoxEnabled);

// HKEY_CURRENT_USER\Software\Korvel\LiveUpdDbg, value PassDownload.
inline constexpr const char* kLiveUpdDbgKey = "Software\\Korvel\\LiveUpdDbg";
inline constexpr const char* kPassDownloadValue = "PassDownload";

// Stores the logical negation of the value (absent counts as 0) and returns the new value, 1 or 0;
// -1 when it could not be stored.
int TogglePassDownload(IRegistry& registry);
// "Pass Download: ON" for 1, otherwise "Pass Download: OFF".
std::string PassDownloadMessage(int value);

// The index of the first component, in creation order, whose tag names an item (tag / 256) titled
// exactly "Install all" and typed exactly "InstallAll"; -1 when none does.
int FindInstallAllComponent(TCustomIniFile& config, const std::vector<int>& componentTags);

} // namespace kor
