/*
 * Maps the main window's key presses to DebugKey actions, toggles the PassDownload flag in the
 * current user's registry, and finds the Install all entry that Enter clicks. The window calls
 * DebugKeyAction for each key, then the helper matching the chosen action.
 */
#include "Setup/Model/DebugPanelKeys.h"

#include "Module/Utility/Log.h"

namespace kor {

DebugKey DebugKeyAction(int virtualKey, KeyModifiers modifiers, bool changeBoxEnabled) {
    // With all three modifiers held, any key other than the listed F keys gives None, so Esc and
    // Enter do nothing in that state.
    if (modifiers.All()) {
        switch (virtualKey) {
        case kKeyF1:
            return DebugKey::CopyConfiguration;
        case kKeyF2:
            return DebugKey::TogglePassDownload;
        case kKeyF9:
            return DebugKey::OpenPanel;
        case kKeyF10:
            return DebugKey::ToggleDebugStatus;
        case kKeyF11:
            return DebugKey::OpenEditor;
        default:
            return DebugKey::None;
        }
    }
    // With the panel disabled, Esc is ignored.
    if (virtualKey == kKeyEscape) return changeBoxEnabled ? DebugKey::Cancel : DebugKey::None;
    if (virtualKey == kKeyReturn) return DebugKey::InstallAll;
    return DebugKey::None;
}

int TogglePassDownload(IRegistry& registry) {
    uint32_t value = 0;
    // A failed read counts as 0, so the first toggle stores 1.
    if (!RegReadDword(registry, Hive::CurrentUser, kLiveUpdDbgKey, kPassDownloadValue, value)) value = 0;
    const uint32_t next = value == 0 ? 1 : 0;
    if (!RegWriteDword(registry, Hive::CurrentUser, kLiveUpdDbgKey, kPassDownloadValue, next)) {
        LogLine("PassDownload could not be stored");
        return -1;
    }
    // The result is 1 or 0. PassDownloadMessage shows ON only for 1, so -1 from a failed store
    // reads as OFF.
    return static_cast<int>(next);
}

std::string PassDownloadMessage(int value) {
    return value == 1 ? "Pass Download: ON" : "Pass Download: OFF";
}

int FindInstallAllComponent(TCustomIniFile& config, const std::vector<int>& componentTags) {
    for (size_t i = 0; i < componentTags.size(); ++i) {
        // The item number is the tag divided by 256. For example, tag 1283 gives Item_5.
        const std::string section = "Item_" + std::to_string(componentTags[i] / 256);
        // Both compared exactly: "Install All" or "installall" are not the entry.
        if (config.ReadString(section, "Title", "") == "Install all" &&
            config.ReadString(section, "Type", "") == "InstallAll")
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace kor
