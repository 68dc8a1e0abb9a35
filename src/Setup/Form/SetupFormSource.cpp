// The file-source controls, the configuration change they start and the connection timer.
#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Model/CoreMessageModel.h"
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"

namespace kor {

// The model gets the machine, made from the OS string and the board model name (empty without a
// board identity), and the app-store facts. Those facts are titles looked up through the core and,
// when an enumeration engine exists, its rejected items. The lambda captures the core pointer
// rather than this.
void TSetupForm::SetupFileSourceControls(bool show) {
    if (!m_config || !m_core) return;
    TKorSpec* board = GetBoardIdentity();
    const FileSourceMachine machine = FileSourceMachineOf(m_osVersionString, board ? board->ModelName : "");
    AppStoreFacts appStore;
    TKorNetCore* core = m_core;
    appStore.itemTitle = [core](int item) { return core->GetItemTitle(item); };
    if (TSCDEnumEngine* engine = GetEnumEngine()) appStore.rejections = engine->GetInvalidItems();
    const FileSourceControls controls =
        kor::SetupFileSourceControls(*m_config, m_fileSource, show, machine, appStore);

    auto font = [this](const SourceControlView& view, int slot) {
        m_fonts[static_cast<size_t>(slot)] = CreateSkinFont(view.font);
        return m_fonts[static_cast<size_t>(slot)].Get();
    };
    FileSrclbl.SetVisible(controls.label.visible);
    if (controls.label.visible) {
        FileSrclbl.MoveTo(controls.label.pos.x, controls.label.pos.y);
        FileSrclbl.SetFont(font(controls.label, kFontFileSrcLabel));
        FileSrclbl.SetColor(controls.label.font.color);
        FileSrclbl.SetText(controls.label.caption);
        FileSrclbl.FitText();
    }
    const std::pair<NativeControl*, const SourceControlView*> natives[] = {
        {&FileSrcLocalSel, &controls.local},
        {&FileSrcSrvSel, &controls.server},
        {&FileSrcComboBox, &controls.combo}};
    // Fonts go to kFontFileSrcLocal and the next two slots, in the order of natives. The slot
    // advances even for a hidden control, so each control always uses the same slot.
    int slot = kFontFileSrcLocal;
    for (const auto& [control, view] : natives) {
        control->SetVisible(view->visible);
        if (view->visible) {
            control->MoveTo(view->pos.x, view->pos.y);
            control->SetFont(font(*view, slot));
            // The combo box gets no caption here.
            if (control != &FileSrcComboBox) control->SetText(view->caption);
        }
        ++slot;
    }
    // The combo brush and colours are replaced only while the combo is shown; otherwise the
    // earlier ones are kept.
    if (controls.combo.visible) {
        m_comboBrush = UniqueBrush(CreateSolidBrush(controls.comboColor));
        m_comboColor = controls.comboColor;
        m_comboTextColor = controls.combo.font.color;
    }
    m_localTextColor = controls.local.font.color;
    m_serverTextColor = controls.server.font.color;
    // Any value other than Hide or ShowAtComboPlace leaves the Live Update button where and as it
    // is.
    if (controls.liveUpdate == LiveUpdateButton::Hide) btnLiveUpdate.SetVisible(false);
    if (controls.liveUpdate == LiveUpdateButton::ShowAtComboPlace) {
        btnLiveUpdate.MoveTo(controls.liveUpdatePos.x, controls.liveUpdatePos.y);
        btnLiveUpdate.SetVisible(true);
    }
}

void TSetupForm::FileSrcComboBoxEnter() {
    if (!m_core) return;
    // The current choice, the first mirror, the server base and the tab are saved before any
    // change, for RestoreFileSource and ApplyNewConfig to use. m_mirrors must hold at least one
    // entry.
    SaveFileSource(m_fileSource, FileSrcComboBox.Selected(), m_mirrors[0], m_core->ServerBase(),
                   m_selectedTab);
}

void TSetupForm::FileSrcComboBoxChange() {
    if (!m_core) return;
    std::optional<SourceChange> change = ChangeFileSource(m_fileSource, FileSrcComboBox.Selected(), m_mirrors,
                                                          GetProgramFolder(), WorkFolder());
    // No change means nothing to do. Otherwise the server base is set before the command is
    // posted. Tabs stay disabled until RestoreFileSource or ApplyNewConfig enables them again.
    if (!change) return;
    LabelStatus.SetText(change->statusText);
    LabelStatus.SetVisible(true);
    m_core->SetServerBase(change->serverBase);
    m_core->PostCommands(&change->command, 1);
    TabControl.SetEnabled(false);
}

void TSetupForm::RestoreFileSource() {
    TabControl.SetEnabled(true);
    LabelStatus.SetText("");
    LabelStatus.SetVisible(false);
    const SourceRestore restore = kor::RestoreFileSource(m_fileSource);
    FileSrcComboBox.Select(restore.comboIndex);
    if (m_core) m_core->SetServerBase(restore.serverBase);
}

void TSetupForm::ApplyNewConfig(const CoreDecision& decision) {
    TabControl.SetEnabled(true);
    // The old private fonts are unregistered before LoadLayout registers those of the new
    // configuration.
    m_privateFonts.Remove();
    m_config = ReopenConfiguration(decision.path);
    m_identity.configPath = decision.path;
    if (m_core) m_core->SetConfigPath(decision.corePath);
    LoadLayout();
    LabelStatus.SetText("");
    LabelStatus.SetVisible(false);
    // The new configuration may have fewer tabs than the old one had: then its default tab.
    const int saved = m_fileSource.SavedTabIndex;
    // For example, saved tab 5 with only 3 tabs selects DefaultTabIndex. TabControlChange then
    // reads the selection back from the control.
    TabControl.Select(saved >= 0 && saved < m_layout.tabs.TabCount() ? saved : m_layout.tabs.DefaultTabIndex);
    TabControlChange();
}

void TSetupForm::InternetTimerTimer() {
    if (!m_core) return;
    const int32_t connected = m_core->m_bConnected.load();
    // ConnectionChanged decides from the last connection value, the current one and resume mode.
    // When it reports no change, nothing is fetched.
    if (!ConnectionChanged(m_lastConnected, connected, m_core->m_bResumeMode.load())) return;
    // The local Setup.ini is deleted before the server copy is fetched into the work folder.
    Files().DeleteFile(WorkFolder() + "\\Setup.ini");
    m_core->SetConfigPath(m_core->GetModelFileFromInternet(WorkFolder() + "\\", "Config", "Setup.ini"));
    m_core->SetLiveUpdXmlPath(m_core->GetLiveUpdXMLFromInternet(m_boardModel));
    LoadLayout();
    LogTagged("InternetTimer",
              "connection " + std::to_string(connected) + ": server files fetched, window rebuilt");
}

// Needs m_config to be set; the callers shown check it first.
std::string TSetupForm::DebugStatusBase() {
    ExeVersion version;
    FileVersion file;
    if (Shell().GetFileVersion(Shell().ExecutablePath(), file)) {
        // The high and low 16 bits of each version word give two fields. For example, ms
        // 0x00020005 with ls 0x0003000A gives 2.5.3.10. If the version cannot be read, ExeVersion
        // keeps its defaults.
        version.major = file.ms >> 16;
        version.minor = file.ms & 0xFFFF;
        version.release = file.ls >> 16;
        version.build = file.ls & 0xFFFF;
    }
    return DebugStatusText(*m_config, version, m_layout.osText, m_identity.os.IsMediaCenter != 0,
                           m_identity.os.ServicePackMajor);
}

} // namespace kor
