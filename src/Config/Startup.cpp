/*
 * Decides how the process starts and where its configuration lives. DecideProcessEntry returns a
 * ProcessEntry that owns the program guard and the installer mutex for as long as it is kept, with
 * an action left at ExitSilently on every early return. LocateConfigurationPath picks the
 * configuration path and the install-log switch from the override file, the executable folder and
 * the command line. EnterConfigurationFolder then moves the current folder beside that path. The
 * path is also kept process-wide under a lock, so other threads read a whole copy.
 */
#include "Config/Startup.h"

#include <mutex>

#include "Config/CommandLine.h"
#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Config/InstallLog.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {
// Guards g_configPath; both accessors lock it, so a reader never sees a half-assigned string.
std::mutex g_configPathLock;
std::string g_configPath;

std::unique_ptr<TProgMutex> MakeProgMutex(const ProcessEntry& entry, const ProcessEntryHooks& hooks) {
    return std::make_unique<TProgMutex>(ExecutableFileName(), entry.commandLineText, hooks.reactions);
}
} // namespace

// The order differs by start kind. A disc start creates the guard first, then refuses to run
// beside the installed copy, and only then takes the installer mutex. Any other start takes the
// installer mutex first and the guard last. For example, a plain start whose guard reports false
// from NotifyWindow returns with ExitSilently while still holding the installer mutex until the
// entry is destroyed.
ProcessEntry DecideProcessEntry(const ProcessEntryHooks& hooks) {
    Machine& machine = CurrentMachine();
    ProcessEntry entry;
    entry.commandLineText = CommandLineText();
    entry.discStart = DiscStart();
    const bool second = HasSwitch(entry.commandLineText, "/SECOND");
    // The fixed kSecondStartDelayMs sleep follows even when the hook is absent or has already
    // returned.
    auto waitForPrevious = [&] {
        if (hooks.waitForPreviousInstance) hooks.waitForPreviousInstance();
        machine.Clock().SleepMs(kSecondStartDelayMs);
    };
    // The start that restarted this one still holds the guard and the installer mutex until it has
    // ended; testing them first would end this start silently.
    if (second && entry.discStart) waitForPrevious();

    if (entry.discStart) {
        entry.progMutex = MakeProgMutex(entry, hooks);
        // Returning here leaves action at its default ExitSilently.
        if (!entry.progMutex->NotifyWindow()) return entry;
        // The installed copy, or any program holding the installer mutex, keeps the disc copy out.
        if (IsProcessRunning(kLiveUpdateExeName) || machine.Processes().MutexExists(kInstallerMutexName)) {
            entry.action = EntryAction::ShowLiveUpdateRunning;
            return entry;
        }
    }
    // For a disc start this runs only after the check above, so MutexExists cannot find this
    // process's own mutex.
    entry.installerMutex = machine.Processes().CreateMutex(kInstallerMutexName);

    if (second && !entry.discStart) waitForPrevious();
    // Only a disc start has set the guard already, so every other start creates it here.
    if (!entry.progMutex) {
        entry.progMutex = MakeProgMutex(entry, hooks);
        if (!entry.progMutex->NotifyWindow()) return entry;
    }
    entry.action = EntryAction::Run;
    return entry;
}

// The override file's value is kept only if the file it names exists; otherwise Setup.ini beside
// the executable is used. "/INIFILE=" then wins without any existence check and takes everything
// after it to the end of the line, trimmed. For example, "/INIFILE=D:\X\S.INI /DEBUG" becomes
// "D:\X\S.INI".
ConfigLocation LocateConfigurationPath(std::string_view commandLineText, std::string_view exeFolder) {
    ConfigLocation loc;
    if (Files().FileExists(kSetupOverrideFile)) {
        TmiFile overrideFile(kSetupOverrideFile);
        loc.configPath = overrideFile.ReadString("SetupOverride", "Inifile", "");
    }
    if (loc.configPath.empty() || !Files().FileExists(loc.configPath))
        loc.configPath = std::string(exeFolder) + "Setup.ini";

    // "/DEBUG" must not end up in a path taken from "/INIFILE=".
    std::string text(commandLineText);
    size_t debug = text.find("/DEBUG");
    // Only the first "/DEBUG" is removed; 6 is its length.
    if (debug != std::string::npos) text.erase(debug, 6);
    const std::string iniSwitch = "/INIFILE=";
    size_t ini = text.find(iniSwitch);
    if (ini != std::string::npos)
        loc.configPath = Trim(std::string_view(text).substr(ini + iniSwitch.size()));

    // "/SETLOG" is tested first, so a line holding both switches yields Create.
    if (HasSwitch(text, "/SETLOG"))
        loc.logAction = InstallLogAction::Create;
    else if (HasSwitch(text, "/DELETELOG"))
        loc.logAction = InstallLogAction::Delete;
    return loc;
}

ConfigLocation LocateConfigurationPath() {
    return LocateConfigurationPath(CommandLineText(), ExecutableFolder());
}

bool EnterConfigurationFolder(const std::string& configPath) {
    std::string folder = FolderOf(configPath);
    // A bare file name has no folder; the current folder stays and this counts as success.
    if (folder.empty()) return true;
    if (Files().SetCurrentFolder(folder)) return true;
    LogTagged("Configuration folder cannot be entered", folder, kColourRed);
    return false;
}

void ApplyInstallLogAction(InstallLogAction action) {
    if (action == InstallLogAction::Create) WriteInstallLog(1, -1, "", "", std::nullopt);
    if (action == InstallLogAction::Delete) WriteInstallLog(0, 0, "", "", std::nullopt);
}

void SetGlobalConfigPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_configPathLock);
    g_configPath = path;
}

std::string GlobalConfigPath() {
    std::lock_guard<std::mutex> lock(g_configPathLock);
    return g_configPath;
}

} // namespace kor
