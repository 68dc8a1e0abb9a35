#pragma once
// What the main window does with the core worker's WM_CORE_EVENT and WM_CORE_STATUS notices,
// decided here and carried out by the window.
#include <cstdint>
#include <memory>
#include <string>

#include "Config/IniFile.h"
#include "Network/Corethread.h"

namespace kor {

enum class CoreReaction {
    None,
    // Make the window visible but fully transparent, hide the taskbar button, show message with
    // caption (OK, no owner), then SignalExit and terminate.
    HideShowMessageAndExit,
    ExitNow,           // SignalExit and terminate, nothing shown
    ApplyNewConfig,    // configuration change succeeded: reopen it at path and lay out again
    RestoreFileSource, // configuration change failed: enable tabs, clear status, restore source
    SplashText,        // set the splash text and refresh the splash
    ShowWindow,        // start-up done: bring the window up and run its first show; then show
                       // message with caption (OK) when there is one
    RestartSecond,     // start the executable again with "/SECOND", SignalExit, terminate
};

struct CoreDecision {
    CoreReaction action = CoreReaction::None;
    std::string message;
    std::string caption;
    std::string splashText;
    std::string path;     // ApplyNewConfig: the new configuration
    std::string corePath; // the same, cut to what the core worker holds (512 characters)
    bool operator==(const CoreDecision&) const = default;
};

inline constexpr size_t kMaxCoreConfigPath = 512;
inline constexpr const char* kRestartArgument = "/SECOND";
inline constexpr const char* kRestartVerb = "Open";
inline constexpr const char* kOfflineCaption = "Warning";

// The portable part of ApplyNewConfig: the configuration reader opened on the new path, the
// process-wide configuration path set and the enumeration engine created again over it. Null when
// the configuration could not be opened.
std::shared_ptr<TmiFile> ReopenConfiguration(const std::string& path);

// exeBaseName: the executable's file name without folder and extension (the message caption).
CoreDecision HandleCoreEvent(const CoreNotice& notice, const std::string& exeBaseName);
// statusText: the core's status text at the time of the notice.
CoreDecision HandleCoreStatus(const CoreNotice& notice, const std::string& statusText);

} // namespace kor
