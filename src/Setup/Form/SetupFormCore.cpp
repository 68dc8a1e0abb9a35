// The main window and the core worker: start-up notices, the first showing, the search for the
// configuration, and the ends of the program the worker asks for.
#include <cstdio>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/ConfigUsable.h"
#include "Config/Startup.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/FormPrompts.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Model/CoreMessageModel.h"
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"

namespace kor {

// Every notice is logged before the core check, so notices that arrive without a core are still
// recorded. With a core present, the notice becomes a decision, and its action picks one of the
// form's reactions. A None action, or a notice that arrives with no core, changes nothing.
void TSetupForm::ApplicationEventsMessage(const CoreNotice& notice) {
    LogTagged(notice.message == WM_CORE_EVENT ? "WM_CORE_EVENT" : "WM_CORE_STATUS",
              std::to_string(notice.code) + "," + std::to_string(notice.lParam));
    if (!m_core) return;
    // Any message other than WM_CORE_EVENT is handled as a status notice, together with the core's
    // current status text.
    const CoreDecision decision = notice.message == WM_CORE_EVENT
                                      ? HandleCoreEvent(notice, GetProgramBaseName())
                                      : HandleCoreStatus(notice, m_core->StatusText());
    switch (decision.action) {
    case CoreReaction::HideShowMessageAndExit:
        HideAndExit(decision.message, decision.caption);
        break;
    case CoreReaction::ExitNow:
        ExitProgram();
        break;
    case CoreReaction::ApplyNewConfig:
        ApplyNewConfig(decision);
        break;
    case CoreReaction::RestoreFileSource:
        RestoreFileSource();
        break;
    case CoreReaction::SplashText:
        Splash.SetText(decision.splashText);
        LogTagged("Splash", decision.splashText);
        break;
    case CoreReaction::ShowWindow:
        ShowAfterInit();
        // The optional message comes after ShowAfterInit, so the warning box opens over the
        // visible window.
        if (!decision.message.empty()) ShowMessage(decision.message, decision.caption, kPromptWarning);
        break;
    case CoreReaction::RestartSecond:
        RestartSecond();
        break;
    case CoreReaction::None:
        break;
    }
}

// The steps run in a set order. The window is made topmost and fully opaque, and FormShow builds
// the layout. Only then is it shown. After 200 ms it is dropped back to normal Z order and put in
// front. Only after that do the desktop step and the resume run.
void TSetupForm::ShowAfterInit() {
    Splash.Hide();
    LabelStatus.SetVisible(false);
    // Stops the kTimerInstallDriver timer from firing once the window is shown.
    KillTimer(m_hwnd, kTimerInstallDriver);
    // The showing's resize runs the resume check once more.
    if (m_queue) m_queue->ClearResumeCheck();
    SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Alpha 255 undoes the alpha of 0 that HideAndExit sets, so a shown window is never left
    // invisible.
    SetLayeredWindowAttributes(m_hwnd, 0, 255, LWA_ALPHA);
    // The layout is built while showing, before the window appears: it never shows empty.
    FormShow();
    if (StartupFailed) return; // ending: the window never shows
    ShowWindow(m_hwnd, SW_SHOW);
    Sleep(200);
    SetWindowPos(m_hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(m_hwnd);
    // The showing's last step acts on the window in front.
    BringDesktopForward();
    ResumeAfterShow();
}

// SW_SHOWNA shows the window without activating it. ShowMessage returns only after the box closes,
// and only then does the program end.
void TSetupForm::HideAndExit(const std::string& message, const std::string& caption) {
    Splash.Hide();
    // Visible but fully transparent, so the box has a running application behind it.
    SetLayeredWindowAttributes(m_hwnd, 0, 0, LWA_ALPHA);
    ShowWindow(m_hwnd, SW_SHOWNA);
    ShowMessage(message, caption);
    ExitProgram();
}

// The core is told to exit before the quit message is posted, so it hears of the exit before the
// message loop ends with exit code 0.
void TSetupForm::ExitProgram() {
    Splash.Hide();
    if (m_core) m_core->SignalExit();
    PostQuitMessage(0);
}

// Starts the same executable again with kRestartArgument. This instance ends whether or not that
// start succeeded, and a failed start is only logged.
void TSetupForm::RestartSecond() {
    ShellStartRequest request;
    request.file = Shell().ExecutablePath();
    request.parameters = kRestartArgument;
    LogTagged("Restart", request.file + " " + request.parameters);
    if (!CurrentMachine().Processes().ShellStart(request))
        LogLine("Cannot start the program again with /SECOND");
    ExitProgram();
}

// Nothing happens without a core, while the core is still CORE_INITIALIZING, or after the first
// successful showing. The configuration must be found first, because every later step reads
// m_config. ShownOnce is set before CheckLinks, so a box opened there cannot lead to a second
// build.
void TSetupForm::FormShow() {
    if (m_core && m_core->m_Status.load() != CORE_INITIALIZING && !ShownOnce) {
        LocateConfiguration();
        if (StartupFailed) return;
        m_fileSource.ItemSource = kSourceDisc;
        FileSrcComboBox.SetItems(ReadFileSourceEntries(*m_config));
        // The first file-source entry is always selected.
        FileSrcComboBox.Select(0);
        LoadLayout();
        // With a default of 2, a missing key leaves the timer off. Only an exact value of 1 starts
        // the one-second internet timer.
        if (m_config->ReadInteger("KORInfo", "SupportLive", 2) == 1)
            SetTimer(m_hwnd, kTimerInternet, 1000, nullptr);
        ShownOnce = true;
        CheckLinks();
    }
}

// If StartupFailed is already set on entry, locating is skipped and the program goes straight to
// release and quit. A missing reader ends the same way. A reader that is present but unusable ends
// through HideAndExit, which shows a message. Only a usable configuration reaches the folder
// change, the tab reset, the language read and the creation of the autorun object.
void TSetupForm::LocateConfiguration() {
    ConfigLocation location;
    if (!StartupFailed) {
        location = LocateConfigurationPath();
        m_identity.configPath = location.configPath;
        // The global path is set before the reader is opened from the same path.
        SetGlobalConfigPath(m_identity.configPath);
        m_config = GetConfigReader(m_identity.configPath);
        SelectModelNameSource(*m_config);
        ApplyInstallLogAction(location.logAction);
    }
    if (StartupFailed || !m_config) {
        StartupFailed = true;
        ReleaseResources();
        PostQuitMessage(0);
        return;
    }
    // A configuration that gives only defaults would open a blank window: end as when none is found.
    const std::string unusable = UnusableConfigurationReason(*m_config);
    if (!unusable.empty()) {
        LogTagged("Configuration unusable", m_config->FileName() + ": " + unusable, kColourRed);
        StartupFailed = true;
        // A made-up UIMSG_CONFIG_NOT_FOUND notice is built, so the message and caption are the
        // same as when no configuration is found at all.
        CoreNotice notice;
        notice.message = WM_CORE_EVENT;
        notice.code = UIMSG_CONFIG_NOT_FOUND;
        const CoreDecision decision = HandleCoreEvent(notice, GetProgramBaseName());
        HideAndExit(decision.message, decision.caption);
        return;
    }
    EnterConfigurationFolder(m_identity.configPath);
    m_layout.tabs = TabModel{};
    m_identity.userLanguageId = kor::UserLanguageId();
    // AutoRun is called only to create the TAutoRun object on first use.
    AutoRun();
}

// The object is created once, from the OS kind and the application title. Every later call returns
// that same object.
TAutoRun& TSetupForm::AutoRun() {
    if (!RunAtLogon) RunAtLogon = std::make_unique<TAutoRun>(TOsVersion().OsKind, kApplicationTitle);
    return *RunAtLogon;
}

// Without a configuration, a default-constructed local TmiFile is passed instead. It lives only
// for the length of this call.
bool TSetupForm::RegisterRunAtLogon(int32_t item) {
    TmiFile none;
    return kor::RegisterRunAtLogon(item, ExternalDrivePresent,
                                   m_config ? static_cast<TCustomIniFile&>(*m_config) : none, RunAtLogon);
}

// The check runs unless Config/CheckLink is 0, since it defaults to 1. It lists only invalid items
// that have at least one of the two missing-command bits set. For example, item 3 with Reasons 18
// gives "3(0x0012)", and items are joined with ", ". If no item qualifies, no box is shown.
void TSetupForm::CheckLinks() {
    if (m_config->ReadInteger("Config", "CheckLink", 1) == 0) return;
    TSCDEnumEngine* engine = GetEnumEngine();
    if (!engine) return;
    std::string list;
    for (const InvalidItem& record : engine->GetInvalidItems()) {
        if (!(record.Reasons & (kReasonInstallCmdMissing | kReasonSilentCmdMissing))) continue;
        char entry[32];
        std::snprintf(entry, sizeof entry, "%d(0x%04X)", record.ItemIndex, record.Reasons);
        list += (list.empty() ? "" : ", ") + std::string(entry);
    }
    if (!list.empty())
        ShowMessage("Wrong link of item(s):\n" + list, "Error", kPromptError | kPromptSystemModal);
}

} // namespace kor
