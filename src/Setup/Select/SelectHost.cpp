// The selection window as the install-all preparation opens it: the program's answers to the
// model's questions (message windows, the enumeration engine, the registry) and the modal run.
#include <memory>

#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Model/FileSourceModel.h"
#include "Setup/Select/Frmselectinstall.h"
#include "Setup/Select/SelectMessages.h"
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"

namespace kor {

namespace {

std::string ProgramFileName() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string full = FromWide(path);
    const size_t slash = full.find_last_of("\\/");
    // Keeps the part after the last back or forward slash, e.g. C:\dir\setup.exe gives setup.exe;
    // with no slash it keeps the whole path.
    return slash == std::string::npos ? full : full.substr(slash + 1);
}

// The window reads positions and colours, which only the in-memory file parses; another kind of
// file is copied into one (its moved Tab values then stay in the copy).
std::unique_ptr<TmiFile> CopyOf(TCustomIniFile& config) {
    // Rebuilds INI text section by section, each ReadSectionValues line under its [section] header
    // with CRLF endings, then parses it into a new in-memory file carrying the original file name.
    std::string text;
    for (const std::string& section : config.ReadSections()) {
        text += "[" + section + "]\r\n";
        for (const std::string& line : config.ReadSectionValues(section))
            text += line + "\r\n";
    }
    return TmiFile::FromText(text, config.FileName());
}

// Gathers the board model, the OS version from the enumeration engine when there is one, whether a
// download server exists, the core's tables, and the prompt and pre-action callbacks. owner is
// dereferenced only when a prompt fires, so prompts go to whatever window it holds at that moment.
SelectEnvironment ProgramEnvironment(HWND* owner, TKorNetCore* core, TmiFile& config) {
    SelectEnvironment env;
    env.boardModel = BoardModelName();
    TSCDEnumEngine* engine = GetEnumEngine();
    const std::string versionString =
        engine && engine->m_pOSVersion ? engine->m_pOSVersion->VersionString : std::string();
    FileSourceState state;
    SetupFileSourceControls(config, state, true, FileSourceMachineOf(versionString, env.boardModel), {});
    // serverSource is the inverse of NoInternetSource as the file-source logic sets it for this
    // machine.
    env.serverSource = !state.NoInternetSource;
    if (core) env.coreTables = core->TabsItemsData();

    const std::string caption = ProgramFileName();
    env.prompts.optaneYes = [owner, caption](const std::string& text) {
        return AskSkinnedYesNo(*owner, caption, text);
    };
    env.prompts.rstWarning = [owner](const std::string& html) { ShowRichMessage(*owner, "Warning", html); };
    // config is captured by reference, so it must outlive the window and its environment.
    env.prompts.rstPrerequisite = [&config](int32_t item) {
        TSCDEnumEngine* e = GetEnumEngine();
        // With no engine the prerequisite counts as met.
        return !e || e->CheckRstPrerequisite(item, config);
    };

    PreActionHost& host = env.preActions;
    std::string display;
    LookUpOsAlias(versionString, OsAliasCaller::InstallAll, host.osAlias, display);
    host.boardModel = env.boardModel;
    host.programFolder = engine ? engine->ProgramFolder() : std::string();
    host.hardwarePresent = [](const std::string& list) {
        TSCDEnumEngine* e = GetEnumEngine();
        // With no engine no hardware matches.
        return e && e->MatchHardwareIds(list, true);
    };
    host.runScript = [](const std::string& script, uint64_t& result) {
        TSCDEnumEngine* e = GetEnumEngine();
        // With no engine the script counts as failed.
        return e && e->RunCondition(script, result);
    };
    host.fileExists = [](const std::string& path) { return Files().FileExists(path); };
    host.showMessage = [owner, caption](const std::string& text) { ShowRichMessage(*owner, caption, text); };
    host.readRegistry = [](const std::string& key, const std::string& value, const std::string& type) {
        return ReadRegistryValue(key, value, type);
    };
    return env;
}

} // namespace

bool ShowSelectInstallForm(HWND owner, TKorNetCore* core, TCustomIniFile& config, const std::string& caption,
                           const std::vector<int32_t>& candidatesWithMarker, std::vector<int32_t>& items,
                           std::vector<int32_t>& sources) {
    std::unique_ptr<TmiFile> copy;
    auto* memory = dynamic_cast<TmiFile*>(&config);
    // An in-memory file is used as is; any other kind is copied, and the window then works on the
    // copy.
    if (!memory) {
        copy = CopyOf(config);
        memory = copy.get();
    }
    // The prompts are shown over the selection window while it is open.
    auto promptOwner = std::make_unique<HWND>(owner);
    // The HWND lives on the heap so the address the callbacks capture stays valid; until Create
    // succeeds, prompts go to the owner.
    TKorSelectInstallForm form(owner, *memory, candidatesWithMarker,
                               ProgramEnvironment(promptOwner.get(), core, *memory));
    // If creation fails, items and sources are left untouched.
    if (!form.Create()) return false;
    *promptOwner = form.Hwnd();
    form.SetCaption(caption);
    const bool accepted = form.ShowModal();
    // The selection is read whether or not the user accepted; the logged count is the size of
    // items after the call, including entries it already held.
    form.GetSelection(items, sources);
    LogLine("Select window: " + std::to_string(items.size()) + " entries chosen");
    return accepted;
}

} // namespace kor
