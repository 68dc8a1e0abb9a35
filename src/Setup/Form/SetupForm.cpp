// Construction, the window procedure and the end of the main window.
#include "Setup/Form/SetupForm.h"

#include <thread>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Hardware/HardwareSettings.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/FormPrompts.h"
#include "Setup/Model/LayoutModel.h"
#include "Survey/Diskhelper.h"

namespace kor {

namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_LAYERED;
// The survey drive types that Create counts as an external drive.
constexpr int kDriveKindCd = 2;
constexpr int kDriveKindUsb = 3;

bool RegisterFormClass() {
    // The static local runs the registration once per process; every later call returns the first
    // result, even a failure.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // The class procedure is the default one; Create switches to WindowProc only after it has
        // stored this, so messages sent during CreateWindowExW never reach Handle.
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        wc.lpszClassName = TSetupForm::kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

RECT Box(int x, int y, int w, int h) {
    return RECT{x, y, x + w, y + h};
}

} // namespace

TSetupForm::TSetupForm() = default;

// The user data is cleared before DestroyWindow, so the messages it sends go to DefWindowProcW and
// not to Handle on an object being destroyed.
TSetupForm::~TSetupForm() {
    RemoveKeyPreview();
    ReleaseResources();
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
    DeleteMainFormTitle(Registry());
}

bool TSetupForm::Create() {
    if (!RegisterFormClass()) return false;
    RECT frame{0, 0, kMainClientWidth, kMainClientHeight};
    // Grows the client size to the frame size, so the client area is exactly kMainClientWidth by
    // kMainClientHeight; the frame is then centred on the primary screen.
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    m_hwnd = CreateWindowExW(kFormExStyle, kClassName, L"", kFormStyle, x, y, w, h, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!m_hwnd) {
        LogApiError("CreateWindowExW", "TSetupForm", GetLastError());
        return false;
    }
    // The user data is set before the procedure is switched, so WindowProc finds self from the
    // first message it gets.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TSetupForm::WindowProc));
    // Fully transparent until the core worker says the start-up work is done.
    SetLayeredWindowAttributes(m_hwnd, 0, 0, LWA_ALPHA);
    // On failure the window still exists; the destructor destroys it.
    if (!CreateControls() || !CreateChangeBox()) return false;
    InstallKeyPreview();
    m_settings = std::make_unique<TmiFile>(HardwareSettingsPath());

    // Construction steps 5-7: the core worker and its start-up command, the timers, the
    // file-source box and the drive survey.
    m_core = GetCore();
    // A readable "DriverList" (a binary list) means a run waits to be resumed.
    StoredList driverList;
    // A successful read of the stored driver list puts the core into resume mode.
    m_core->m_bResumeMode = PendingLists(Registry()).Read(kDriverList, driverList, true);
    // ReleaseResources clears this handler before the core is freed, so no notice reaches a form
    // that has been released.
    m_core->SetNoticeHandler([this](const CoreNotice& notice) { ApplicationEventsMessage(notice); });
    m_core->PostInitialize();
    SetTimer(m_hwnd, kTimerInstallDriver, 200, nullptr);
    m_mirrors = ReadFileSourceMirrors(*m_settings, m_core->Servers().downloadMirror);
    DiskHelper drives;
    for (const DriveInfo& drive : drives.Drives)
        if (drive.DriveType == kDriveKindCd || drive.DriveType == kDriveKindUsb) ExternalDrivePresent = true;
    return true;
}

bool TSetupForm::CreateControls() {
    // Through "ok &&", the first failed Create skips the later ones, but the setup calls after
    // them still run and the function returns false.
    bool ok = TabControl.Create(m_hwnd, kIdTabControl, "", Box(0, 0, kMainClientWidth, TabStrip::kHeight),
                                WS_VISIBLE);
    for (int i = 0; i < kItemSlots; ++i) {
        SpeedButton& button = Item[static_cast<size_t>(i)];
        // Slots are stacked every 25 px from y 90: slot 0 at 90 and slot 9 at 315. Tags and
        // handlers use 1-based slot numbers.
        ok = ok && button.Create(m_hwnd, kIdItem1 + i, "Item" + std::to_string(i + 1),
                                 Box(300, 90 + 25 * i, 250, 22));
        button.SetTag(i + 1);
        button.SetSkin(this);
        // i is captured by value, so each button reports its own slot.
        button.onMouseEnter = [this, i] { ItemMouseEnter(i + 1); };
        button.onClick = [this, i] { Item1Click(i + 1); };
    }
    struct LabelSpec {
        Label* label;
        int id;
        const char* text;
        RECT bounds;
    };
    const LabelSpec labels[] = {
        {&LabelTabName, kIdLabelTabName, "LabelTabName", Box(40, 30, 200, 40)},
        {&LabelOSName, kIdLabelOSName, "LabelOSName", Box(40, 420, 200, 20)},
        {&LabelStatus, kIdLabelStatus, "", Box(40, 400, 437, 20)},
        {&Description, kIdDescription, "", Box(40, 300, 250, 110)},
        {&LabelContactAddress, kIdContactAddress, "", Box(40, 100, 300, 60)},
        {&LabelContactEmail, kIdContactEmail, "", Box(40, 170, 300, 20)},
        {&LabelContactWeb, kIdContactWeb, "", Box(40, 195, 300, 20)},
        {&FileSrclbl, kIdFileSrcLabel, "File source:", Box(300, 360, 100, 20)},
        {&DebugStatus, kIdDebugStatus, "", Box(0, kMainClientHeight - 20, kMainClientWidth, 20)},
        {&Splash, kIdSplash, "Initializing", Box(0, 0, 200, 20)},
    };
    for (const LabelSpec& spec : labels) {
        ok = ok && spec.label->Create(m_hwnd, spec.id, spec.text, spec.bounds);
        spec.label->SetSkin(this);
    }
    TabControl.SetSkin(this);
    Description.SetWordWrap(true);
    LabelOSName.SetRightAligned(true);
    DebugStatus.SetFill(GetSysColor(COLOR_BTNFACE));
    DebugStatus.SetColor(GetSysColor(COLOR_BTNTEXT));
    TabControl.onChange = [this](int) { TabControlChange(); };
    LabelContactEmail.onMouseEnter = [this] { ContactHover(LabelContactEmail, true); };
    LabelContactEmail.onMouseLeave = [this] { ContactHover(LabelContactEmail, false); };
    LabelContactWeb.onMouseEnter = [this] { ContactHover(LabelContactWeb, true); };
    LabelContactWeb.onMouseLeave = [this] { ContactHover(LabelContactWeb, false); };
    // The click handlers read m_layout when the click happens, so they follow whatever layout was
    // loaded last.
    LabelContactEmail.onClick = [this] { OpenLink(m_layout.contacts.emailOpen); };
    LabelContactWeb.onClick = [this] { OpenLink(m_layout.contacts.webOpen); };

    ok = ok && FatScrollBar.Create(m_hwnd, kIdFatScrollBar, "FatScrollBar", Box(600, 90, 17, 255));
    FatScrollBar.SetSkin(this);
    FatScrollBar.onChange = [this](int position) { FatScrollBarChange(position); };
    ok = ok && btnLiveUpdate.Create(m_hwnd, kIdLiveUpdate, "Live Update", Box(300, 380, 120, 22));
    btnLiveUpdate.SetSkin(this);
    btnLiveUpdate.onClick = [this] { LiveUpdateClick(); };
    btnLiveUpdate.onMouseEnter = [this] { LiveUpdateMouseEnter(); };

    ok = ok && FileSrcComboBox.Create(m_hwnd, L"COMBOBOX", kIdFileSrcCombo, "", CBS_DROPDOWNLIST | WS_VSCROLL,
                                      Box(300, 380, 150, 200));
    ok = ok && FileSrcLocalSel.Create(m_hwnd, L"BUTTON", kIdFileSrcLocal, "Local",
                                      BS_AUTORADIOBUTTON | WS_GROUP, Box(420, 360, 80, 20));
    ok = ok && FileSrcSrvSel.Create(m_hwnd, L"BUTTON", kIdFileSrcServer, "Server", BS_AUTORADIOBUTTON,
                                    Box(500, 360, 80, 20));
    if (!ok) LogTagged("TSetupForm", "a control could not be created", kColourRed);
    return ok;
}

LRESULT CALLBACK TSetupForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // self is null before Create stores it and after the destructor clears it; those messages get
    // default handling.
    auto* self = reinterpret_cast<TSetupForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TSetupForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // Erasing is skipped because WM_PAINT fills the whole client area from a buffer.
        return 1;
    case WM_PAINT:
        PaintBuffered(m_hwnd, [this](HDC dc, const RECT& client) { PaintBackground(dc, client); });
        return 0;
    case WM_PRINTCLIENT: {
        // The rich-text description draws the skin under it through this message.
        RECT client{};
        GetClientRect(m_hwnd, &client);
        PaintBackground(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    case WM_MOUSEMOVE:
        BackgroundMouseMove();
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel is forwarded to the scroll bar only while it is visible; otherwise it is
        // swallowed.
        if (FatScrollBar.Visible()) return SendMessageW(FatScrollBar.Hwnd(), message, wParam, lParam);
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kIdFileSrcCombo && code == CBN_SETFOCUS) FileSrcComboBoxEnter();
        if (id == kIdFileSrcCombo && code == CBN_SELCHANGE) FileSrcComboBoxChange();
        if (id == kIdFileSrcLocal && code == BN_CLICKED) m_fileSource.ItemSource = kSourceDisc;
        if (id == kIdFileSrcServer && code == BN_CLICKED) m_fileSource.ItemSource = kSourceServer;
        // Every command also goes to PanelCommand, which handles the debug panel's buttons.
        PanelCommand(id, code);
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The debug panel gets the button-face fill. Other statics and buttons draw transparently
        // with a null brush, so the skin shows through.
        if (reinterpret_cast<HWND>(lParam) == ChangeBox) {
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        // The two radio buttons, each in its own caption colour over the skin.
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        SetTextColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam) == FileSrcSrvSel.Hwnd()
                                                        ? m_serverTextColor
                                                        : m_localTextColor);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
        // The combo box draws its selection field opaquely in the background colour.
        if (!m_comboBrush) break;
        SetBkColor(reinterpret_cast<HDC>(wParam), m_comboColor);
        SetTextColor(reinterpret_cast<HDC>(wParam), m_comboTextColor);
        return reinterpret_cast<LRESULT>(m_comboBrush.Get());
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before the compare; the flag makes
        // FormCloseQuery ask before ending a busy run.
        if ((wParam & 0xFFF0) == SC_CLOSE) CloseBoxUsed = true;
        break;
    case WM_CLOSE:
        // Closing goes through RequestClose instead of DefWindowProcW, so the busy-run question
        // and the clean-up can stop it or run first.
        RequestClose();
        return 0;
    case WM_QUERYENDSESSION:
        QueryEndSession();
        return TRUE;
    case WM_SIZE:
        // The resume check runs on a resize once the configuration is in place.
        if (ShownOnce && m_queue) m_queue->ResumePendingRun();
        break;
    case kMsgResumeCheck:
        if (ShownOnce && m_queue) m_queue->ResumePendingRun();
        return 0;
    case kMsgFormKeyDown:
        // Unpacks the modifier bits: 1 is Ctrl, 2 is Alt, 4 is Shift.
        FormKeyDown(static_cast<int>(wParam),
                    KeyModifiers{(lParam & 1) != 0, (lParam & 2) != 0, (lParam & 4) != 0});
        return 0;
    case kMsgEndApplication:
        EndApplication();
        return 0;
    case WM_DESTROY:
        RemoveKeyPreview();
        // With m_hwnd null, the destructor and ReleaseResources skip DestroyWindow and KillTimer
        // on a window that is gone.
        m_hwnd = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

void TSetupForm::PaintBackground(HDC dc, const RECT& formRect) {
    // The target always starts at the DC's origin with formRect's size; formRect only picks which
    // part of the picture is drawn.
    const RECT target{0, 0, formRect.right - formRect.left, formRect.bottom - formRect.top};
    const SIZE size = BitmapSize(m_background.Get());
    // With no picture or an empty one, the fill is a solid colour.
    if (!m_background || size.cx <= 0) {
        // The built-in look: a plain dark gradient-free fill.
        UniqueBrush fill(CreateSolidBrush(RGB(32, 48, 80)));
        FillRect(dc, &target, fill.Get());
        return;
    }
    // The picture fills the client area (client-aligned, stretched).
    UniqueMemoryDc from(CreateCompatibleDC(dc));
    SelectScope select(from.Get(), m_background.Get());
    SetStretchBltMode(dc, COLORONCOLOR);
    // Maps design coordinates onto the picture: a picture twice the design width gives sx = 2, so
    // a formRect starting at x = 50 reads the picture from x = 100.
    const double sx = static_cast<double>(size.cx) / kMainClientWidth;
    const double sy = static_cast<double>(size.cy) / kMainClientHeight;
    StretchBlt(dc, 0, 0, target.right, target.bottom, from.Get(), static_cast<int>(formRect.left * sx),
               static_cast<int>(formRect.top * sy), static_cast<int>(target.right * sx),
               static_cast<int>(target.bottom * sy), SRCCOPY);
}

void TSetupForm::OnTimer(UINT_PTR id) {
    if (id == kTimerInternet) InternetTimerTimer();
    if (id == kTimerBringToFront) BringToFrontTimer();
    if (id == kTimerInstallDriver) InstallDriverTimerTimer();
}

bool TSetupForm::FormCloseQuery() {
    // With no core, or a core that is not busy, the close always goes ahead.
    if (!m_core || !(m_core->m_Status.load() & CORE_BUSY)) return true;
    // A close that did not come from the close box is allowed without asking.
    if (!CloseBoxUsed) {
        Sleep(100);
        return true;
    }
    // The flag is cleared, so the next close-box use asks again.
    CloseBoxUsed = false;
    const std::string text = m_config
                                 ? m_config->ReadString("StringTable", "ExecutingWarning",
                                                        "Program is executing, are you sure to terminate?")
                                 : "Program is executing, are you sure to terminate?";
    if (!AskYesNo(text, "Question")) {
        // When the user says No, the install timer is started again and the window stays open.
        SetTimer(m_hwnd, kTimerInstallDriver, 200, nullptr);
        return false;
    }
    // When the user says Yes, the setup registry key and the logon registration are removed and
    // the install timer stops before the status line changes.
    Registry().DeleteKeyTree(Hive::CurrentUser, kSetupRegKey, RegView::Default);
    AutoRun().Unregister();
    KillTimer(m_hwnd, kTimerInstallDriver);
    LabelStatus.SetText(
        m_config ? m_config->ReadString("StringTable", "ProgramTerminating", "Program is terminating.....")
                 : "Program is terminating.....");
    return true;
}

void TSetupForm::RequestClose() {
    // m_closing is set only after the query accepts, so a refused close can be tried again, but an
    // accepted close runs only once.
    if (m_closing || !FormCloseQuery()) return;
    m_closing = true;
    FormClose();
    // DestroyWindow leads to WM_DESTROY, which posts the quit message.
    if (m_hwnd) DestroyWindow(m_hwnd);
}

void TSetupForm::FormClose() {
    // The install flow stops the update service for some installs.
    RestartUpdateService();
    // The destructor calls ReleaseResources again; its checks of m_hwnd, ConfigReader() and m_core
    // make the second pass skip what is already released.
    ReleaseResources();
}

void TSetupForm::QueryEndSession() {
    // A running install leaves the pending lists before the machine goes down.
    if (m_queue) m_queue->EndSessionQuery();
}

void TSetupForm::ReleaseResources() {
    // The registration itself stays: it is what starts the run again after a restart.
    RunAtLogon.reset();
    if (m_hwnd) {
        KillTimer(m_hwnd, kTimerInstallDriver);
        KillTimer(m_hwnd, kTimerInternet);
        KillTimer(m_hwnd, kTimerBringToFront);
    }
    // The fonts and the configuration are dropped only while a configuration reader exists.
    if (ConfigReader()) {
        m_privateFonts.Remove();
        m_config.reset();
        ReleaseConfigReader();
    }
    if (m_core) {
        // The handler is cleared before FreeCore, so the core cannot call back into the form after
        // this point.
        m_core->SetNoticeHandler(nullptr);
        m_core = nullptr;
        FreeCore();
    }
}

void TSetupForm::BringToFront() {
    if (!m_hwnd) return;
    // A minimised window is restored first, so bringing it forward also makes it visible.
    if (IsIconic(m_hwnd)) ShowWindow(m_hwnd, SW_RESTORE);
    SetForegroundWindow(m_hwnd);
}

} // namespace kor
