// The main window's side of installing: item clicks, the busy animation, the resume check and the
// session end go to the install queue, and the queue draws through the host methods below.
#include "Config/IniFile.h"
#include "Hardware/HardwareSettings.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinShellTarget.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Messages/HtmlMessage.h"
#include "Setup/Select/Frmselectinstall.h"
#include "Survey/OsVersion.h"

#include <shellapi.h>

namespace kor {

namespace {
constexpr UINT kBusyTimerMs = 1000;
// Exit code of a process ended by the crash test setting.
constexpr UINT kCrashTestExitCode = 0xC0DE;

// [Test] CrashAfterListWrite=N of the settings file: the process ends itself right after its N-th
// write of the stored run, with no clean-up, as a crash or a power cut would end it. For the
// crash tests only; absent or 0 changes nothing.
void ArmCrashAfterListWrite() {
    const int32_t after = TiFile(HardwareSettingsPath()).ReadInteger("Test", "CrashAfterListWrite", 0);
    if (after <= 0) return;
    LogTagged("CrashAfterListWrite", std::to_string(after));
    SetPendingWriteObserver([after, writes = 0](const char* name) mutable {
        if (++writes != after) return;
        LogTagged("Crash test: ending after list write", std::to_string(writes) + " " + name);
        TerminateProcess(GetCurrentProcess(), kCrashTestExitCode);
    });
}
} // namespace

void TSetupForm::CreateInstallQueue() {
    if (!m_core || !m_config) return;
    if (!m_queue) ArmCrashAfterListWrite();
    // The window is laid out again while the queue may be inside a call (a timer firing in the
    // selection window's modal loop) or waiting for a core completion that will call it: the queue
    // of the same configuration only takes the new tables, and the queue of an older configuration
    // stays alive, retired, until the window goes.
    if (m_queue && m_queue->ConfigFile() == m_config) {
        ShareTabsWithQueue();
        return;
    }
    if (m_queue) m_retiredQueues.push_back(std::move(m_queue));
    m_queue = std::make_unique<TInstallQueue>(*this, *m_core, m_config);
    ShareTabsWithQueue();
}

void TSetupForm::ShareTabsWithQueue() {
    if (!m_queue) return;
    std::vector<std::vector<int32_t>> tabs;
    for (const auto& tab : m_layout.tabs.TabsItems)
        tabs.emplace_back(tab.begin(), tab.end());
    m_queue->SetTabsItems(std::move(tabs));
    m_queue->SetPdfReaderItem(m_layout.tabs.PdfReaderItem);
}

void TSetupForm::Item1Click(int slot) {
    if (!m_queue || slot < 1 || slot > kItemSlots) return;
    const int item = m_slotItems[static_cast<size_t>(slot - 1)];
    if (item <= 0) return;
    m_queue->ItemSource = m_fileSource.ItemSource;
    m_queue->Item1Click(item);
}

void TSetupForm::InstallDriverTimerTimer() {
    if (m_queue) m_queue->InstallDriverTimerTimer();
}

void TSetupForm::ResumeAfterShow() {
    if (m_hwnd) PostMessageW(m_hwnd, kMsgResumeCheck, 0, 0);
}

void TSetupForm::DisableItemButtons() {
    for (SpeedButton& button : Item)
        button.SetEnabled(false);
}

void TSetupForm::EnableItemButtons() {
    for (SpeedButton& button : Item)
        button.SetEnabled(true);
}

void TSetupForm::SetStatusText(const std::string& text) {
    LabelStatus.SetText(text);
}

void TSetupForm::ShowStatus(bool visible) {
    LabelStatus.SetVisible(visible);
}

void TSetupForm::SetSplashText(const std::string& text) {
    Splash.SetText(text);
}

void TSetupForm::SetBusyTimer(bool on) {
    if (!m_hwnd) return;
    if (on)
        SetTimer(m_hwnd, kTimerInstallDriver, kBusyTimerMs, nullptr);
    else
        KillTimer(m_hwnd, kTimerInstallDriver);
}

bool TSetupForm::SelectInstallItems(int32_t installAllItem, const std::vector<int32_t>& candidatesWithMarker,
                                    std::vector<int32_t>& items, std::vector<int32_t>& sources) {
    if (!m_config) return false;
    const std::string caption = m_config->ReadString("Item_" + std::to_string(installAllItem), "Title", "");
    return ShowSelectInstallForm(m_hwnd, m_core, *m_config, caption, candidatesWithMarker, items, sources);
}

void TSetupForm::ShowRichMessage(const std::string& caption, const std::string& html) {
    ShowHtmlMessage(m_hwnd, caption, html, 0);
}

bool TSetupForm::UnregisterRunAtLogon() {
    return AutoRun().Unregister();
}

bool TSetupForm::OpenWithShell(const std::string& target) {
    const std::wstring wide = ToWide(target);
    if (!ShellTargetFits(wide, "Open")) return false;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(m_hwnd, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    LogTagged("Open", target + (result > 32 ? "" : " (failed)"));
    return result > 32;
}

void TSetupForm::HideForEnd() {
    if (!m_hwnd) return;
    SendMessageW(m_hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ShowWindow(m_hwnd, SW_HIDE);
}

void TSetupForm::TerminateApplication() {
    // The queue is still in its handler: the resources go once it has returned.
    if (m_hwnd) PostMessageW(m_hwnd, kMsgEndApplication, 0, 0);
}

void TSetupForm::EndApplication() {
    if (m_closing) return;
    m_closing = true;
    ReleaseResources();
    if (m_hwnd) DestroyWindow(m_hwnd);
}

std::string TSetupForm::CurrentTabHeaderTitle() {
    const auto& headers = m_layout.tabs.TabHeaderItems;
    if (!m_config || m_selectedTab < 0 || m_selectedTab >= static_cast<int>(headers.size())) return {};
    return m_config->ReadString("Item_" + std::to_string(headers[static_cast<size_t>(m_selectedTab)]),
                                "Title", "");
}

void TSetupForm::RefreshBrowserOffer() {
    // The browser offer has no page of its own in this program; the tab stays as it is.
    LogLine("Browser offer: nothing to refresh");
}

} // namespace kor
