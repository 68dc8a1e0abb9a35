// The start-up network initialisation: make sure the machine is online (or fall back to the
// disc's LAN driver), fetch this board's configuration, language file, CD resources and
// live-update catalogue, then tell the window whether to show itself or restart the program.
#include <memory>

#include "Config/ConfigReader.h"
#include "Config/IniFile.h"
#include "Install/FileCopy.h"
#include "Install/InstallItem.h"
#include "Module/Utility/Log.h"
#include "Network/Corethread.h"
#include "Network/Korzipfileprocthread.h"
#include "Platform/Machine.h"
#include "Survey/Korspec.h"

namespace kor {

namespace {

// This is the catalogue title used to find the LAN driver item.
constexpr const char* kLanDriverTitle = "LAN Driver";
constexpr const char* kReconnectText =
    "LAN Driver is ready, please check the network cable is properly plugged in.\n"
    "Click retry to reconnect or cancel to exit.";
// Why the window opens offline when the disc's LAN driver did not bring the network up.
constexpr const char* kLanNotReadyKey = "LANDrvWarning";
constexpr const char* kLanNotReadyText = "LAN Driver is not ready, please install LAN driver first.";

std::string ProgramFile(const char* name) {
    return GetProgramFolder() + "\\" + name;
}

std::shared_ptr<TmiFile> ProgramConfig() {
    // The callers shown here discard the reader it returns.
    return GetConfigReader(ProgramFile("Setup.ini"));
}

int32_t SupportLive() {
    std::shared_ptr<TmiFile> config = ConfigReader();
    // This defaults to 2 without a configuration reader. Only the value 1 enables the online
    // start-up.
    return config ? config->ReadInteger("KORInfo", "SupportLive", 2) : 2;
}

} // namespace

void TKorNetCore::FinishInitialization(intptr_t showWindow) {
    m_Status = CORE_IDLE;
    SetStatusText("Idle");
    // showWindow travels as the event's parameter: 1 on the normal paths, 0 after a LAN driver
    // install that needs no reboot.
    NotifySetupForm(WM_CORE_STATUS, UIMSG_INIT_DONE, showWindow);
}

void TKorNetCore::Initialize() {
    m_Status = CORE_INITIALIZING;
    SetStatusText("Initializing");
    LogLine(StatusText());
    bool localSetupIni = Files().FileExists(ProgramFile("SETUP.INI"));
    if (localSetupIni) ProgramConfig();
    // Without live support, initialisation finishes straight away and shows the window.
    if (SupportLive() != 1) {
        FinishInitialization(1);
        return;
    }
    bool connected = CheckNetworkConnection();
    LogTagged("CheckNetworkConnection", connected ? "1" : "0");
    // InitializeOffline returns true only when a retry found a connection. On every other path it
    // has already notified the window or queued the LAN driver commands.
    if (!connected && !InitializeOffline()) return;

    LogLine("Internet");
    // When Pause returns false, the sequence ends without sending any event.
    if (!Pause(100)) return;
    if (!Files().FileExists(ProgramFile("SETUP.INI"))) {
        // In resume mode, a missing program Setup.ini is not downloaded.
        if (!m_bResumeMode &&
            GetModelFileFromInternet(GetProgramFolder() + "\\", "Config", "Setup.ini").empty()) {
            NotifySetupForm(WM_CORE_EVENT, UIMSG_CONFIG_NOT_FOUND, 0);
            return;
        }
        ProgramConfig();
    }
    std::string workConfig = WorkFolder() + "\\Setup.ini";
    std::string configPath;
    if (m_bResumeMode) {
        configPath = workConfig;
    } else {
        // The work folder's Setup.ini is fetched fresh unless the program is resuming.
        // m_ConfigPath is empty when that download failed.
        Files().DeleteFile(workConfig);
        configPath = GetModelFileFromInternet(WorkFolder() + "\\", "Config", "Setup.ini");
    }
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_ConfigPath = configPath;
    }
    if (!m_bResumeMode) GetLanguageFileFromInternet(ConfigReader().get());

    LogTagged("GetCDResFromInternet", "...");
    // CD resources are fetched and unpacked into the program folder only when that folder does not
    // exist yet.
    if (!Files().FolderExists(ProgramFile("CDResource"))) {
        std::string archive = GetModelFileFromInternet(GetProgramFolder() + "\\", "CD_Res", "CDResource.zip");
        if (archive.empty()) {
            NotifySetupForm(WM_CORE_EVENT, UIMSG_CONFIG_NOT_FOUND, 0);
            return;
        }
        LogTagged("Extract CD Resource to disk", "...");
        if (!ExtractAndWait(archive, GetProgramFolder())) {
            // Waiting for a success that cannot come would hang the start for ever.
            if (!ExitRequested()) NotifySetupForm(WM_CORE_EVENT, UIMSG_CONFIG_NOT_FOUND, 0);
            return;
        }
    }
    LogTagged("GetLiveUpdXMLFromInternet", "...");
    // m_bConnected holds the most recent CheckNetworkConnection result, including one from a
    // successful retry in InitializeOffline.
    if (m_bConnected) {
        std::string path = GetLiveUpdXMLFromInternet(BoardModelName(ModelNameForm::Raw));
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_LiveUpdXmlPath = path;
    }
    FinishInitialization(1);
}

// Offline: no configuration, the disc's own resources, the LAN driver from the disc, or the
// reconnect prompt. True when the prompt's retry found a connection and the sequence goes on.
bool TKorNetCore::InitializeOffline() {
    if (!Files().FileExists(ProgramFile("SETUP.INI"))) {
        NotifySetupForm(WM_CORE_EVENT, UIMSG_CONFIG_NOT_FOUND, 0);
        return false;
    }
    // With the disc's CD resources present, start-up finishes with the window shown but without
    // any download.
    if (Files().FolderExists(ProgramFile("CDResource"))) {
        ProgramConfig();
        FinishInitialization(1);
        return false;
    }
    // The LAN driver has three outcomes: no archive on the disc is reported, a restarted start
    // ends offline, and otherwise the extract-then-install chain is queued.
    if (!CheckLANDriverReady()) {
        if (!Files().FileExists(ProgramFile("LANDRIVER.ZIP")))
            NotifySetupForm(WM_CORE_EVENT, UIMSG_LAN_DRIVER_NOT_READY, 0);
        else if (m_options.restartedStart)
            // The start before this one installed the driver and restarted; once is enough.
            FinishOffline("the LAN driver installed from the disc brought no network adapter up");
        else
            QueueLanDriverBatches();
        return false;
    }
    PromptRequest box;
    box.text = kReconnectText;
    box.caption = GetProgramBaseName();
    box.buttons = kPromptRetryCancel;
    box.icon = kPromptWarning;
    box.serviceNotification = true;
    IPrompts* prompts = CurrentMachine().Prompts();
    for (;;) {
        // Without a prompt service the answer counts as Cancel. Only Retry, while no exit is
        // requested, tests the connection again.
        int32_t answer = prompts ? prompts->Show(box) : kAnswerCancel;
        if (answer != kAnswerRetry || ExitRequested()) {
            NotifySetupForm(WM_CORE_EVENT, UIMSG_LAN_DRIVER_NOT_READY, 1);
            return false;
        }
        if (CheckNetworkConnection()) return true;
    }
}

// The extraction first; the install follows only when the archive was unpacked.
void TKorNetCore::QueueLanDriverBatches() {
    int32_t item = FindItemByTitle(kLanDriverTitle);
    // FindItemByTitle returns -1 when no item has that title.
    if (item == -1) {
        NotifySetupForm(WM_CORE_EVENT, UIMSG_LAN_DEVICE_NOT_READY, 0);
        return;
    }
    // The item is kept so that QueueLanDriverInstall can use it after the extraction finishes.
    m_lanItem = item;
    std::shared_ptr<TmiFile> config = ConfigReader();
    std::string title = config ? config->ReadString("Item_" + std::to_string(item), "Title", "") : "";
    _CMD extract;
    extract.m_nCmd = CMD_EXTRACT;
    extract.m_nItem = item;
    extract.m_szSrc = ProgramFile("LANDRIVER.ZIP");
    // The archive is unpacked into a folder named by the item's title inside the work folder.
    extract.m_szDst = WorkFolder() + "\\" + title;
    ForceFolders(extract.m_szDst);
    // The callback chain is extraction, then OnLanExtractDone, then QueueLanDriverInstall, then
    // OnLanInstallDone.
    extract.m_OnDone = [this](int32_t state) { OnLanExtractDone(state); };
    PostCommands(&extract, 1);
}

void TKorNetCore::QueueLanDriverInstall() {
    _CMD install;
    install.m_nCmd = CMD_INSTALL;
    install.m_nItem = m_lanItem;
    install.m_OnDone = [this](int32_t started) { OnLanInstallDone(started); };
    PostCommands(&install, 1);
}

void TKorNetCore::OnLanExtractDone(int32_t state) {
    const bool done = state == static_cast<int32_t>(ExtractState::Done);
    NotifySetupForm(WM_CORE_STATUS, done ? UIMSG_STEP_DONE : UIMSG_STEP_ERROR, 0);
    Pause(100);
    ClearBusy();
    // Each step continues only while m_Status still carries CORE_INITIALIZING.
    if (!(m_Status & CORE_INITIALIZING)) return;
    if (done)
        QueueLanDriverInstall();
    else
        FinishOffline("the disc's LAN driver archive could not be unpacked");
}

void TKorNetCore::OnLanInstallDone(int32_t started) {
    NotifySetupForm(WM_CORE_STATUS, started == 1 ? UIMSG_STEP_DONE : UIMSG_STEP_ERROR, 1);
    Pause(100);
    ClearBusy();
    if (!(m_Status & CORE_INITIALIZING)) return;
    if (started != 1) {
        // A start again would meet the same installer.
        FinishOffline("the disc's LAN driver installer did not start");
        return;
    }
    std::shared_ptr<TmiFile> config = ConfigReader();
    // A true Reboot value in the m_nCurItem section restarts through RebootAfterInitInstall.
    // Otherwise initialisation ends with 0 as the show-window parameter.
    if (config && config->ReadBool("Item_" + std::to_string(m_nCurItem), "Reboot", false)) {
        RebootAfterInitInstall();
        return;
    }
    FinishInitialization(0);
}

void TKorNetCore::FinishOffline(const std::string& reason) {
    LogTagged("Start-up offline", reason);
    std::shared_ptr<TmiFile> config = ConfigReader();
    std::string text =
        config ? config->ReadString("StringTable", kLanNotReadyKey, kLanNotReadyText) : kLanNotReadyText;
    m_Status = CORE_IDLE;
    SetStatusText("Idle");
    NotifySetupForm(WM_CORE_STATUS, UIMSG_INIT_DONE, 1, {}, std::move(text));
}

bool TKorNetCore::ExtractAndWait(const std::string& archive, const std::string& folder) {
    CompressFileStruct job;
    job.sSrcFile = archive;
    job.sDstFolder = folder;
    job.nMode = kExtractMode;
    ZipFileProc* running = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        // The job has no completion callback, so the result is read from State() after waiting.
        m_extract = std::make_unique<ZipFileProc>(job, nullptr, m_options.completions);
        running = m_extract.get();
        // The start happens under m_jobLock, and the wait below runs outside it, so the lock is
        // not held for the length of the extraction.
        if (!running->Start()) {
            LogLine("Extract CD Resource: the job could not start");
            return false;
        }
    }
    // Only the worker replaces m_extract, so running stays valid while it waits.
    running->WaitFor();
    // Only ExtractState::Done counts as success.
    if (running->State() == ExtractState::Done) return true;
    LogLine("Extract CD Resource failed: " + archive);
    return false;
}

} // namespace kor
