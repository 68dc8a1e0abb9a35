#pragma once
// TSetupForm: the skinned main window. It creates the controls, runs the window models and draws
// what they return; the decisions themselves live in Setup/Model.
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Config/IniFile.h"
#include "Install/Queue/InstallQueue.h"
#include "Install/Systemconfig.h"
#include "Network/Corethread.h"
#include "Setup/Controls/Label.h"
#include "Setup/Controls/NativeControls.h"
#include "Setup/Controls/ScrollBar.h"
#include "Setup/Controls/SpeedButton.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"
#include "Setup/Form/SplashScreen.h"
#include "Setup/Gdi/Fonts.h"
#include "Setup/Model/CoreMessageModel.h"
#include "Setup/Model/DebugPanel.h"
#include "Setup/Model/DebugPanelKeys.h"
#include "Setup/Model/FileSourceModel.h"
#include "Setup/Model/MainLayout.h"

namespace kor {

class TSetupForm : public ISkinBackground, public IInstallHost, public IDebugPanelWindow {
public:
    static constexpr const wchar_t* kClassName = L"TSetupForm";

    TSetupForm();
    ~TSetupForm() override;
    TSetupForm(const TSetupForm&) = delete;
    TSetupForm& operator=(const TSetupForm&) = delete;

    // Construction: the hidden, transparent window with its controls, the core worker started
    // with its start-up command, the timers and the file-source box. False when no window.
    bool Create();
    HWND Hwnd() const { return m_hwnd; }

    // The core worker's notices (WM_CORE_EVENT, WM_CORE_STATUS), on the main thread.
    void ApplicationEventsMessage(const CoreNotice& notice);
    // The normal close path (FormCloseQuery, then FormClose).
    void RequestClose();
    void BringToFront();

    void PaintBackground(HDC dc, const RECT& formRect) override;

    // What the install queue asks of the window.
    void DisableItemButtons() override;
    void EnableItemButtons() override;
    void SetStatusText(const std::string& text) override;
    void ShowStatus(bool visible) override;
    void SetSplashText(const std::string& text) override;
    void SetBusyTimer(bool on) override;
    bool SelectInstallItems(int32_t installAllItem, const std::vector<int32_t>& candidatesWithMarker,
                            std::vector<int32_t>& items, std::vector<int32_t>& sources) override;
    void ShowRichMessage(const std::string& caption, const std::string& html) override;
    // Registers this program (or the disc's loader) to start at the next logon before a restart;
    // item is the item whose SLogonDelay applies, -1 for none.
    bool RegisterRunAtLogon(int32_t item) override;
    bool UnregisterRunAtLogon() override;
    bool OpenWithShell(const std::string& target) override;
    void HideForEnd() override;
    void TerminateApplication() override;
    std::string CurrentTabHeaderTitle() override;
    void RefreshBrowserOffer() override;

    bool StartupFailed = false;
    bool ShownOnce = false;
    bool ExternalDrivePresent = false;
    bool CloseBoxUsed = false;
    // The run-at-logon registration; made when the configuration is located.
    std::unique_ptr<TAutoRun> RunAtLogon;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateControls();

    // Start-up and end.
    void FormShow();
    void LocateConfiguration();
    bool FormCloseQuery();
    void FormClose();
    void ReleaseResources();
    // The run-at-logon object, made on first use.
    TAutoRun& AutoRun();
    void QueryEndSession();
    void CheckLinks();
    void BringDesktopForward();
    void BringToFrontTimer();
    void RestartUpdateService();
    void ShowAfterInit();
    void HideAndExit(const std::string& message, const std::string& caption);
    void ExitProgram();
    void RestartSecond();
    void OnTimer(UINT_PTR id);

    // Layout and tabs.
    void LoadLayout() override;
    void ApplyLabel(Label& label, const LabelLayout& layout, int fontSlot);
    void PlaceOsLabel();
    void SetupScrollBar();
    void TabControlChange();
    void ShowTabView(const TabView& view);
    void FillSlots(const std::array<SlotView, kItemSlots>& slots);
    void FatScrollBarChange(int position);
    void ShowDescription(const std::string& text);
    void ShowRichDescription(const std::string& html);
    void FreeHtmlDescription();
    void LoadBackground(const PictureChoice& choice);

    // Installing: the item buttons, the busy animation, the resume check and the session end.
    void CreateInstallQueue();
    void ShareTabsWithQueue();
    void Item1Click(int slot);
    void InstallDriverTimerTimer();
    void ResumeAfterShow();
    void EndApplication();

    // Hover and clicks.
    void ItemMouseEnter(int slot);
    void BackgroundMouseMove();
    void ContactHover(Label& label, bool over);
    void OpenLink(const std::string& target);
    void LiveUpdateClick();
    void LiveUpdateMouseEnter();

    // File source.
    void SetupFileSourceControls(bool show);
    void FileSrcComboBoxEnter();
    void FileSrcComboBoxChange();
    void RestoreFileSource();
    void ApplyNewConfig(const CoreDecision& decision);
    void InternetTimerTimer();
    std::string DebugStatusBase();

    // Debug keys and the debug panel.
    bool CreateChangeBox();
    HWND PanelItem(int id) const;
    void InstallKeyPreview();
    void RemoveKeyPreview();
    void FormKeyDown(int key, KeyModifiers modifiers);
    void CopyAndRetrieveVersions();
    void RetrieveVersionFinished();
    void OpenChangeBox();
    DebugPanelValues ReadChangeBox();
    void ChangeClick();
    void CancelClick();
    void HideChangeBox(bool enabled) override;
    void ShowDebugStatus(bool visible) override;
    bool PickFile(const std::string& start, const char* title, std::string& picked);
    void BackgroundButtonClick();
    void InIFileButtonClick();
    void PanelCommand(int id, int code);
    void ClickInstallAll();
    void OpenConfigEditor();

    HWND m_hwnd = nullptr;
    TKorNetCore* m_core = nullptr;
    std::shared_ptr<TmiFile> m_config;
    std::unique_ptr<TmiFile> m_settings;

    // Controls, in the window's component order: the slots come first.
    std::array<SpeedButton, kItemSlots> Item;
    TabStrip TabControl;
    Label LabelTabName, LabelOSName, LabelStatus, Description;
    // Takes Description's place for items with rich-text descriptions; null otherwise.
    HWND HtmlDescription = nullptr;
    DescriptionView m_shownDescription; // what the description panel (or the rich one) shows
    Label LabelContactAddress, LabelContactEmail, LabelContactWeb;
    ScrollBar FatScrollBar;
    SpeedButton btnLiveUpdate;
    Label FileSrclbl;
    NativeControl FileSrcComboBox, FileSrcLocalSel, FileSrcSrvSel;
    Label DebugStatus;
    SplashScreen Splash;      // its own window: the form is hidden while the splash matters
    HWND ChangeBox = nullptr; // the debug panel; its controls are its children

    // Skin state.
    UniqueBitmap m_background;
    PictureChoice m_backgroundChoice; // the file m_background was loaded from
    std::map<std::string, UniqueBitmap> m_titleImages;
    // Background files refused once are not read again: one log line, no decode per tab change.
    std::set<std::string> m_refusedPictures;
    std::array<UniqueFont, kFontSlots> m_fonts;
    std::array<UniqueFont, kItemSlots> m_itemFonts;
    std::array<FontSpec, kItemSlots> m_itemFontSpecs;
    UniqueFont m_contactHoverFonts[2];
    UniqueBrush m_comboBrush;
    COLORREF m_comboColor = 0, m_comboTextColor = 0;
    COLORREF m_localTextColor = 0, m_serverTextColor = 0;
    PrivateFonts m_privateFonts;

    // Model state. The identity holds the configuration path, the user's language and the OS record
    // the window shows, which the debug panel may override.
    WindowIdentity m_identity;
    MainLayout m_layout;
    TabPage m_page = TabPage::Items;
    std::string m_boardModel;
    std::string m_osVersionString;
    bool FirstLayout = true;
    int m_selectedTab = 0;
    std::array<int, kItemSlots> m_slotItems{};
    FileSourceState m_fileSource;
    MirrorList m_mirrors;
    int32_t m_lastConnected = 0;
    bool m_closing = false;

    // The install flow.
    std::unique_ptr<TInstallQueue> m_queue;
    std::vector<std::unique_ptr<TInstallQueue>> m_retiredQueues; // of older configurations
};

} // namespace kor
