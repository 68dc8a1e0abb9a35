/*
 * Registers the program to start at the next logon. On OS classes with a task scheduler a logon
 * task with a delay is replaced; otherwise the current user's Run value is written.
 * RegisterRunAtLogon takes the delay from the configuration, records the program folder in the
 * registry, and registers either the loader's copy in the temporary folder or the running program.
 * Unregistering reuses the task path with an empty program, which deletes the task without
 * registering it anew.
 */
#include "Install/Systemconfig.h"

#include "Config/CommandLine.h"
#include "Config/IniFile.h"
#include "Config/TextExpansion.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Survey/OsVersion.h"

namespace kor {
namespace {

constexpr int32_t kDefaultExternalDeviceDelay = 15;
constexpr int32_t kDefaultDelay = 5;
constexpr const char* kTaskAuthor = "Author Name";

std::string WithoutTrailingSeparator(std::string folder) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') &&
           !(folder.size() == 3 && folder[1] == ':'))
        folder.pop_back();
    return folder;
}

} // namespace

// Example: 15 gives PT15S and -3 gives PT0S.
std::string LogonDelayText(int32_t delaySeconds) {
    // A negative delay from the configuration would make a duration the scheduler refuses.
    return "PT" + std::to_string(delaySeconds < 0 ? 0 : delaySeconds) + "S";
}

bool TAutoRun::RegisterSelf(int32_t delaySeconds) {
    return RegisterProgram(Shell().ExecutablePath(), delaySeconds);
}

bool TAutoRun::RegisterProgram(const std::string& path, int32_t delaySeconds) {
    // Task or Run value is chosen by OsKind alone; the Run value takes no delay.
    if (HasLogonTasks(OsKind)) return RegisterLogonTask(Name, path, delaySeconds);
    return SetRunValue(Name, path);
}

bool TAutoRun::Unregister() {
    // An empty path makes RegisterLogonTask stop right after deleting the task.
    if (HasLogonTasks(OsKind)) return RegisterLogonTask(Name, "", 0);
    return DeleteRunValue(Name);
}

bool TAutoRun::SetRunValue(const std::string& name, const std::string& path) {
    if (RegWriteString(Registry(), Hive::CurrentUser, kRunKey, name, path)) return true;
    LogLine("Run value " + name + " could not be written");
    return false;
}

bool TAutoRun::DeleteRunValue(const std::string& name) {
    // A value that is not there is reported as the registry reports it, without a log line: the
    // end of every run removes the registration whether one was made or not.
    return Registry().DeleteValue(Hive::CurrentUser, kRunKey, name, RegView::Default);
}

bool TAutoRun::RegisterLogonTask(const std::string& name, const std::string& path, int32_t delaySeconds) {
    ILogonTasks* tasks = CurrentMachine().LogonTasks();
    if (!tasks) {
        LogLine("No task scheduler: logon task " + name + " not changed");
        return false;
    }
    // The facility logs its own failures.
    if (!tasks->Delete(name)) return false;
    if (path.empty()) return true;
    LogonTaskRequest request;
    request.name = name;
    request.path = path;
    request.delay = LogonDelayText(delaySeconds);
    request.author = kTaskAuthor;
    return tasks->Register(request);
}

bool RegisterRunAtLogon(int32_t item, bool externalDrivePresent, TCustomIniFile& config,
                        std::unique_ptr<TAutoRun>& runAtLogon) {
    const std::string folder = WithoutTrailingSeparator(ExecutableFolder());
    if (!RegWriteString(Registry(), Hive::CurrentUser, kSetupExeKey, "Path", folder))
        LogLine("SetupExe Path could not be written");
    // An existing runAtLogon is reused with the OS kind and name it was made with.
    if (!runAtLogon) runAtLogon = std::make_unique<TAutoRun>(TOsVersion().OsKind, kApplicationTitle);

    // Example: with an external drive and no LogonDelay_ExtDev key the delay is 15; an item's
    // SLogonDelay then overrides either value and defaults to it.
    int32_t delay = externalDrivePresent
                        ? config.ReadInteger("Config", "LogonDelay_ExtDev", kDefaultExternalDeviceDelay)
                        : config.ReadInteger("Config", "LogonDelay_Def", kDefaultDelay);
    if (item != -1) delay = config.ReadInteger("Item_" + std::to_string(item), "SLogonDelay", delay);

    IFileSystem& files = Files();
    // The loader is looked for in the current folder, but the path registered is its copy in the
    // temporary folder.
    std::string loader = WithoutTrailingSeparator(files.CurrentFolder()) + "\\" + kLoaderName;
    if (files.FileExists(loader)) return runAtLogon->RegisterProgram(TempFolder() + kLoaderName, delay);
    // A folder with the loader's name falls through to registering the program itself.
    if (files.FolderExists(loader))
        LogLine(std::string(kLoaderName) + " is a folder: the program itself is registered");
    return runAtLogon->RegisterSelf(delay);
}

} // namespace kor
