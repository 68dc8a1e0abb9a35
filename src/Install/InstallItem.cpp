#include "Install/InstallItem.h"

#include <cctype>
#include <climits>
#include <memory>

#include "Config/ConfigReader.h"
#include "Config/IniFile.h"
#include "Config/TextExpansion.h"
#include "Install/ExecuteProgram.h"
#include "Install/ExitCodes.h"
#include "Install/FileCopy.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Network/DownloadTrust.h"
#include "Platform/Machine.h"
#include "Survey/Wmiinfo.h"

namespace kor {
namespace {

// Lets the files of a download settle before its installer starts.
constexpr uint32_t kDownloadedStartPauseMs = 1000;

std::string ItemSection(int32_t item) {
    return "Item_" + std::to_string(item);
}

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

// A command text: the program before the first "%%", the parameter text after it.
struct CommandText {
    std::string program;
    std::string param;
};

CommandText SplitCommand(const std::string& text) {
    CommandText out;
    size_t at = text.find("%%");
    // Windows drops the blanks that end a file name; "setup.exe %% -s" names setup.exe.
    out.program = Trim(at == std::string::npos ? text : text.substr(0, at));
    if (at != std::string::npos) out.param = text.substr(at + 2);
    return out;
}

// The leading decimal number of the text; anything else reads 0.
int32_t LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -value : value);
}

// Each pass keeps the text after the first separator; a depth beyond the path's leaves nothing.
std::string DropLeadingComponents(std::string path, int32_t depth) {
    for (int32_t pass = 0; pass < depth && !path.empty(); ++pass) {
        size_t at = std::string::npos;
        for (size_t i = 0; i < path.size() && at == std::string::npos; ++i)
            if (IsPathSeparator(path[i])) at = i;
        path = at == std::string::npos ? std::string() : path.substr(at + 1);
    }
    return path;
}

// The server's file to execute and its parameters for the item; a later tab's entry overwrites.
struct ServerFile {
    std::string file;
    std::string params;
};

ServerFile ServerSideFile(const TKorNetCore& core, int32_t item) {
    const _SetupItem entry = core.ServerItem(item, false);
    return {entry.m_szFileExecute, entry.m_szFileParameter};
}

// The title of the first entry (tabs in order) that has one.
std::string FirstServerTitle(const TTabsItemsData& tabs, int32_t item) {
    for (const TTabItemsData& tab : tabs)
        for (const _SetupItem& entry : tab)
            if (entry.m_nItem == item && !entry.m_szTitle.empty()) return entry.m_szTitle;
    return "";
}

std::string ExpandParam(TCustomIniFile& config, int32_t item, const std::string& param) {
    return ExpandParameters(config, CurrentMachineNames(), item, param);
}

bool HotfixInstalled(const std::string& flag) {
    if (flag.empty()) return false;
    std::string upper = UpperCase(flag);
    // A failed query or no answer counts as not installed.
    return TWmiInfo().FindHotfix(upper) == upper;
}

// The pre-command runs beside the main command; nobody waits for it or hears of its start.
void StartPreCommand(TKorNetCore& core, TCustomIniFile& config, int32_t item, int32_t mode,
                     const DownloadOrigin& origin) {
    const bool silent = mode != kInstallNormal;
    const std::string section = ItemSection(item);
    std::string text = config.ReadString(section, silent ? "PreSilentCmd" : "PreInstallCmd", "");
    if (text.empty()) return;
    if (HotfixInstalled(config.ReadString(section, "HotfixFlag", ""))) return;
    CommandText command = SplitCommand(text);
    ExeParameter exe;
    exe.InstallPath = FullPathOf(ExpandPath(command.program));
    exe.InstallParam = ExpandParam(config, item, command.param);
    exe.CopyMode = config.ReadString(section, silent ? "PreSilentCopy" : "PreInstallCopy", "0");
    exe.RemoveTempDir =
        config.ReadBool("Config", silent ? "PreSilentRemoveTempDir" : "PreInstallRemoveTempDir", true);
    exe.WaitExit = false;
    exe.ShowCmd = 1;
    if (!MayRunProgram(exe.InstallPath, origin)) return;
    InstallMethodParams& params = GetInstallMethodParams(core, config, item, mode);
    int32_t method = ReadInstallMethod(config, item);
    if (!ExecuteProgram::Launch(method, &params, exe, core.Completions())) LogLine("Pre-command not started");
}

// Where a main command's program lies when it is not on the disc: cases (b), (d) and (e).
std::string DownloadedProgramPath(const TKorNetCore& core, TCustomIniFile& config, int32_t item,
                                  const std::string& program, int32_t src, bool silent,
                                  const ServerFile& server) {
    const std::string section = ItemSection(item);
    if (config.ValueExists(section, "ZipFile")) {
        std::string inside = DropLeadingComponents(program, config.ReadInteger(section, "WD_Depth", 0));
        std::string path = WorkFolder() + "\\" + core.GetItemTitle(item) + "\\" + inside;
        return StaysInside(path, WorkFolder(), "Unpacked program") ? path : "";
    }
    if (src == 1) return FullPathOf(ExpandPath(program));
    if (src != 2) return "";
    std::string path;
    if (!server.file.empty()) {
        std::string folder = MakeValidFileName(FirstServerTitle(core.TabsItemsData(), item));
        path = WorkFolder() + "\\" + folder + "\\" + server.file;
        // The file to execute comes from the live-update catalogue.
        if (!StaysInside(path, WorkFolder(), "Downloaded program")) path.clear();
    } else {
        path = ResolveDownloadedCommand(core, config, item, silent);
    }
    if (silent) CurrentMachine().Clock().SleepMs(kDownloadedStartPauseMs);
    return path;
}

} // namespace

void InstallItem(TKorNetCore& core, int32_t item, int32_t mode, CoreDone onDone) {
    std::shared_ptr<TmiFile> shared = ConfigReader();
    TmiFile none;
    TCustomIniFile& config = shared ? static_cast<TCustomIniFile&>(*shared) : none;
    const std::string section = ItemSection(item);

    std::string status = config.ReadString("StringTable", "StatusString", "Installing $(Title)");
    core.SetStatusText(ExpandText(config, CurrentMachineNames(), item, status));

    ServerFile server;
    if (config.ReadInteger("KORInfo", "SupportLive", 2) == 1) server = ServerSideFile(core, item);
    const int32_t src = LeadingNumber(config.ReadString(section, "InstallSrc", "2"));
    const DownloadOrigin origin = DownloadOriginOf(core, item);

    ExeParameter exe;
    if (mode == kInstallSilent || mode == kInstallPrerequisite) {
        StartPreCommand(core, config, item, mode, origin);
        CommandText command = SplitCommand(config.ReadString(section, "SilentCmd", ""));
        exe.CopyMode = config.ReadString(section, "Copy", "0");
        exe.BootOptionFile = config.ReadString(section, "ISSRebootPatch", "");
        exe.RemoveTempDir = config.ReadBool("Config", "RemoveTempDir", true);
        core.m_nCurItem = item;
        if (EqualsNoCase(command.program, "CMD.EXE")) {
            if (src == 1 || src == 2) exe.InstallPath = FullPathOf(SystemFolder() + "\\CMD.EXE");
            exe.ShowCmd = 0;
        } else {
            exe.InstallPath = DownloadedProgramPath(core, config, item, command.program, src, true, server);
            exe.ShowCmd = 1;
        }
        std::string param = ExpandParam(config, item, command.param);
        exe.InstallParam = src == 1 || server.params.empty() ? param : server.params;
    } else if (mode == kInstallNormal) {
        StartPreCommand(core, config, item, mode, origin);
        CommandText command = SplitCommand(config.ReadString(section, "InstallCmd", ""));
        exe.CopyMode = config.ReadString(section, "Copy", "0");
        // The temporary copy of an interactive install always stays.
        exe.RemoveTempDir = false;
        core.m_nCurItem = 0;
        exe.InstallPath = DownloadedProgramPath(core, config, item, command.program, src, false, server);
        exe.ShowCmd = 1;
        exe.InstallParam = ExpandParam(config, item, command.param);
    }
    // Other modes build nothing: the run below finds no program and reports it not started.

    // Unpacked files run where they are.
    if (config.ValueExists(section, "ZipFile")) exe.CopyMode = "0";
    if (!MayRunProgram(exe.InstallPath, origin)) exe.InstallPath.clear();
    exe.WaitExit = true;
    // Set by the queue, in the memory copy only, for the install a resumed run begins with.
    exe.WaitIfRunning = config.ReadBool(section, kWaitIfRunningKey, false);
    exe.StartedResult = &core.m_LastResult;
    // The run lives in the core until the next install, and its completion is dropped once the
    // run is gone, so the completion may ask the run whether it started and how it ended.
    core.m_LastExitCode = kNoExitCode;
    const bool useExitCodes = config.ReadInteger("Config", "UseExitCodes", 0) == 1;
    auto runOf = std::make_shared<ExecuteProgram*>(nullptr);
    TKorNetCore* owner = &core;
    exe.OnTerminate = [runOf, onDone, useExitCodes, owner] {
        const ExecuteProgram* run = *runOf;
        int32_t result = run && run->Started() ? 1 : 0;
        const int64_t code = run ? run->ExitCode() : kNoExitCode;
        owner->m_LastExitCode = code;
        if (useExitCodes) {
            if (result && ClassifyExitCode(code) == ExitOutcome::Error) result = 0;
            owner->m_LastResult = result;
            LogLine("Install result by exit code " + std::to_string(code) + " = " + std::to_string(result));
        }
        if (onDone) onDone(result);
    };
    InstallMethodParams& params = GetInstallMethodParams(core, config, item, mode);
    int32_t method = ReadInstallMethod(config, item);
    auto run = std::make_unique<ExecuteProgram>(method, &params, exe, core.Completions());
    ExecuteProgram* engine = run.get();
    *runOf = engine;
    core.SetRunningInstall(std::move(run));
    if (!engine->Start()) {
        LogLine("Install job could not start");
        core.m_LastResult = 0;
        if (onDone) core.Completions()->Post([onDone] { onDone(0); });
    }
}

int32_t ReadInstallMethod(TCustomIniFile& config, int32_t item) {
    return config.ReadInteger(ItemSection(item), "InstallMethod", 0);
}

} // namespace kor
