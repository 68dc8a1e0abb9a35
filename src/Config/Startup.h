#pragma once
// Process entry decisions and the search for the configuration file. The entry point and the
// main window act on what these return; the window matters (message boxes, window searches) stay
// with them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Config/ProgMutex.h"
#include "Platform/Processes.h"

namespace kor {

inline constexpr const char* kInstallerMutexName = "KORVEL_SCD_INSTALLER";
inline constexpr const char* kLiveUpdateExeName = "Quillon.exe";
inline constexpr const char* kLiveUpdateRunningText = "Live Update is running, you have to close it first.";
inline constexpr const char* kLiveUpdateRunningCaption = "Information";
inline constexpr const char* kSetupOverrideFile = "C:\\KORSetupOverride.ini";
inline constexpr uint32_t kSecondStartDelayMs = 7000;

enum class EntryAction {
    Run,                   // go on and create the main window
    ExitSilently,          // exit code 0, nothing shown
    ShowLiveUpdateRunning, // show kLiveUpdateRunningText / kLiveUpdateRunningCaption, exit code 0
};

struct ProcessEntryHooks {
    ProgMutexReactions reactions;
    // "/SECOND": returns once the previous instance's application window has gone.
    std::function<void()> waitForPreviousInstance;
};

// What the process keeps while it runs; destroying it releases the guard and the mutex.
struct ProcessEntry {
    EntryAction action = EntryAction::ExitSilently;
    bool discStart = false;
    std::string commandLineText;
    std::unique_ptr<TProgMutex> progMutex;
    std::unique_ptr<INamedObject> installerMutex; // "KORVEL_SCD_INSTALLER", held until the end
};

// The single-instance and disc-against-installed-copy rules of the process entry.
ProcessEntry DecideProcessEntry(const ProcessEntryHooks& hooks);

enum class InstallLogAction { None, Create, Delete };

struct ConfigLocation {
    std::string configPath;
    InstallLogAction logAction = InstallLogAction::None;
};

// The override file, then Setup.ini beside the executable, then "/INIFILE=" (the rest of the
// upper-cased line after "/DEBUG" is taken out); "/SETLOG" wins over "/DELETELOG".
// exeFolder ends with a separator.
ConfigLocation LocateConfigurationPath(std::string_view commandLineText, std::string_view exeFolder);
ConfigLocation LocateConfigurationPath();
// Makes the folder of the configuration the current folder, so that relative links (ZipFile,
// commands) and $(CURRENTDIR) resolve beside it; a path without a folder leaves the current one.
// Run after the configuration was opened, which may have been through a relative path.
bool EnterConfigurationFolder(const std::string& configPath);
// Creates or deletes the install log key.
void ApplyInstallLogAction(InstallLogAction action);

// The process-wide copy of the configuration path, for code outside the main window.
void SetGlobalConfigPath(const std::string& path);
std::string GlobalConfigPath();

} // namespace kor
