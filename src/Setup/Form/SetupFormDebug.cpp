// The hidden keys of the main window and the "Debug Mode" panel. Every key pressed in the window,
// whichever child has the focus, reaches FormKeyDown first: a message hook of the window's
// thread sees it as it is taken from the queue, with the modifier state of that moment.
#include "Config/ConfigReader.h"
#include "Install/Systemconfig.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinText.h"
#include "Setup/ConfigForm/ConfigForm.h"
#include "Setup/Form/FormPrompts.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Model/DebugPanelCopy.h"

#include <commctrl.h>
#include <commdlg.h>

namespace kor {

namespace {

// These are shared by every form in the process. There is one hook, and one form whose keys are
// previewed; the last form to call InstallKeyPreview is the one that counts.
HHOOK g_keyHook = nullptr;
HWND g_keyForm = nullptr;

// This is a WH_GETMESSAGE hook. It acts only on HC_ACTION with PM_REMOVE, so a message that is
// only peeked at is not counted twice. It handles key-down and system-key-down messages for the
// form or any of its descendants. The posted lParam is a bit mask: Ctrl 1, Alt 2, Shift 4, so
// Ctrl+Shift gives 5. The message is always passed on, so the focused control still receives the
// key.
LRESULT CALLBACK KeyPreviewHook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && g_keyForm &&
        (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
        (msg->hwnd == g_keyForm || IsChild(g_keyForm, msg->hwnd))) {
        // Posted, so that what a key starts (a message box, a rebuilt window) never runs inside
        // the hook; the modifiers are those of the key's own moment.
        const LPARAM modifiers = (GetKeyState(VK_CONTROL) < 0 ? 1 : 0) | (GetKeyState(VK_MENU) < 0 ? 2 : 0) |
                                 (GetKeyState(VK_SHIFT) < 0 ? 4 : 0);
        PostMessageW(g_keyForm, kMsgFormKeyDown, msg->wParam, modifiers);
    }
    return CallNextHookEx(g_keyHook, code, wParam, lParam);
}

// The panel draws itself: a themed group box would ask the form for the skin under its caption.
void PaintChangeBox(HWND box, HDC dc) {
    RECT client;
    GetClientRect(box, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT frame = client;
    frame.top += metrics.tmHeight / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    RECT text{8, 0, client.right - 8, metrics.tmHeight};
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(IsWindowEnabled(box) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, OPAQUE);
    DrawTextW(dc, caption, -1, &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

// The panel forwards its children's notices to the form and paints a plain face under them.
LRESULT CALLBACK ChangeBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    switch (message) {
    case WM_COMMAND:
        return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        PaintChangeBox(hwnd, dc);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintChangeBox(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

// The skin controls paint their whole rectangle; under a control put on top of them they must
// leave its part alone.
void ClipSiblingsUnder(HWND top) {
    for (HWND child = GetWindow(GetParent(top), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if (child != top && !(style & WS_CLIPSIBLINGS))
            SetWindowLongPtrW(child, GWL_STYLE, style | WS_CLIPSIBLINGS);
    }
}

// The buffer holds one extra character for the terminator, which the resize then drops. A negative
// length is treated as empty text.
std::string TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(0, length)));
    return FromWide(text);
}

// kList has no LBS_SORT, so lines keep their order and indexes match the vector. LB_SETCURSEL with
// -1 leaves no line selected.
void FillList(HWND list, const std::vector<std::string>& lines, int selected) {
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    for (const std::string& line : lines)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(line).c_str()));
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Each entry describes one child of the panel, with coordinates relative to the box. A null label
// means the control gets no label.
struct PanelControl {
    int id;
    const wchar_t* className;
    const char* text;
    DWORD style;
    int x, y, w, h;
    const char* label; // labelled edits: the label to the left
};

constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kList = LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

// The table order is the creation order, which is also the tab order. Labels are created right
// after their control but take no tab stop.
const PanelControl kPanelControls[] = {
    {kIdModelNameEdit, L"EDIT", "", kEdit, 88, 24, 177, 24, "Model Name"},
    {kIdMBVendorEdit, L"EDIT", "", kEdit, 432, 24, 177, 24, "MB Vendor"},
    {kIdCPUVendorEdit, L"EDIT", "", kEdit, 88, 56, 177, 24, "CPU Vendor"},
    {kIdChipsetVendorEdit, L"EDIT", "", kEdit, 432, 56, 177, 24, "Chipset Vendor"},
    {kIdBackgroundEdit, L"EDIT", "", kEdit, 88, 88, 441, 24, "Background"},
    {kIdBackgroundButton, L"BUTTON", "Browse", kButton, 534, 88, 75, 24, nullptr},
    {kIdCDTitleEdit, L"EDIT", "", kEdit, 40, 120, 569, 21, "Title"},
    {kIdOSList, L"LISTBOX", "", kList, 16, 160, 321, 177, nullptr},
    {kIdLanguageList, L"LISTBOX", "", kList, 344, 160, 265, 177, nullptr},
    {kIdServicePackEdit, L"EDIT", "", kEdit, 96, 344, 33, 24, "Service Pack"},
    {kIdMceCheck, L"BUTTON", "MCE", kCheck, 153, 343, 57, 17, nullptr},
    {kIdHwidCheck, L"BUTTON", "HWID", kCheck, 217, 343, 57, 17, nullptr},
    {kIdInIFileButton, L"BUTTON", "InIFile", kButton, 366, 343, 75, 25, nullptr},
    {kIdChangeButton, L"BUTTON", "C&hange", kButton, 447, 343, 75, 27, nullptr},
    {kIdCancelButton, L"BUTTON", "&Cancel", kButton, 528, 343, 75, 27, nullptr},
};

// A label ends 3 pixels to the left of its control and is 14 pixels high.
constexpr int kLabelSpacing = 3;
constexpr int kLabelHeight = 14;

} // namespace

// Each control is created even if an earlier one failed; ok only records whether any failed, and
// the box is kept either way. A label is right-aligned, ends at x−3, starts at least at x 2 and is
// at most 100 wide, and is centred vertically. For Model Name at x 88, y 24, h 24, that gives left
// 2, width 83, top 29. For MB Vendor at x 432, it gives left 329, width 100. The seven labels take
// ids counting up from kIdPanelLabels.
bool TSetupForm::CreateChangeBox() {
    // Hidden and disabled until F9.
    HWND box = CreateWindowExW(
        0, L"BUTTON", L"Debug Mode", WS_CHILD | BS_GROUPBOX | WS_CLIPSIBLINGS | WS_DISABLED, 8, 48,
        kChangeBoxWidth, kChangeBoxHeight, m_hwnd,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdChangeBox)), GetModuleHandleW(nullptr), nullptr);
    if (!box) {
        LogApiError("CreateWindowExW", "ChangeBox", GetLastError());
        return false;
    }
    ChangeBox = box;
    SetWindowSubclass(box, &ChangeBoxProc, 1, 0);
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(box, WM_SETFONT, font, FALSE);
    bool ok = true;
    int labelId = kIdPanelLabels;
    for (const PanelControl& c : kPanelControls) {
        HWND control = CreateWindowExW(
            c.className == std::wstring(L"EDIT") || c.className == std::wstring(L"LISTBOX") ? WS_EX_CLIENTEDGE
                                                                                            : 0,
            c.className, ToWide(c.text).c_str(), WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.w, c.h, box,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), GetModuleHandleW(nullptr), nullptr);
        ok = ok && control;
        SendMessageW(control, WM_SETFONT, font, FALSE);
        if (!c.label) continue;
        const int right = c.x - kLabelSpacing, left = std::max(2, right - 100);
        HWND label = CreateWindowExW(0, L"STATIC", ToWide(c.label).c_str(), WS_CHILD | WS_VISIBLE | SS_RIGHT,
                                     left, c.y + (c.h - kLabelHeight) / 2, right - left, kLabelHeight, box,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(labelId++)),
                                     GetModuleHandleW(nullptr), nullptr);
        ok = ok && label;
        SendMessageW(label, WM_SETFONT, font, FALSE);
    }
    if (!ok) LogTagged("ChangeBox", "a control could not be created", kColourRed);
    return ok;
}

// The panel's controls belong to ChangeBox and not to the form, so the lookup must go through the
// box.
HWND TSetupForm::PanelItem(int id) const {
    return GetDlgItem(ChangeBox, id);
}

// Each call takes the preview over for this form, but the hook itself is installed only once. The
// hook covers the current thread only, so windows on other threads are not seen.
void TSetupForm::InstallKeyPreview() {
    g_keyForm = m_hwnd;
    if (!g_keyHook)
        g_keyHook = SetWindowsHookExW(WH_GETMESSAGE, &KeyPreviewHook, nullptr, GetCurrentThreadId());
    if (!g_keyHook) LogApiError("SetWindowsHookExW", "key preview", GetLastError());
}

// Only the form that holds the preview removes it; a call from any other form changes nothing.
void TSetupForm::RemoveKeyPreview() {
    if (g_keyForm != m_hwnd) return;
    if (g_keyHook) UnhookWindowsHookEx(g_keyHook);
    g_keyHook = nullptr;
    g_keyForm = nullptr;
}

// Keys are ignored until a configuration exists and the window has been shown once. Whether the
// panel is enabled is passed in as well, so the same key can map to a different action while the
// panel is open.
void TSetupForm::FormKeyDown(int key, KeyModifiers modifiers) {
    if (!m_config || !ShownOnce) return;
    switch (DebugKeyAction(key, modifiers, IsWindowEnabled(ChangeBox) != FALSE)) {
    case DebugKey::CopyConfiguration:
        CopyAndRetrieveVersions();
        break;
    case DebugKey::TogglePassDownload: {
        // The value is toggled in the registry, and the new value is reported.
        const int value = TogglePassDownload(Registry());
        ShowMessage(PassDownloadMessage(value), kApplicationTitle);
        break;
    }
    case DebugKey::OpenPanel:
        OpenChangeBox();
        break;
    case DebugKey::ToggleDebugStatus:
        ShowDebugStatus(!DebugStatus.Visible());
        break;
    case DebugKey::Cancel:
        CancelClick();
        break;
    case DebugKey::InstallAll:
        ClickInstallAll();
        break;
    case DebugKey::OpenEditor:
        OpenConfigEditor();
        break;
    case DebugKey::None:
        break;
    }
}

// The configuration is copied to a target chosen from the configuration, the desktop folder, the
// board model and the OS name. If the copy fails, a message is shown and nothing more happens.
// Without a core or a queue, the copy stays done but no version retrieval starts. Otherwise the
// item buttons are disabled, the busy timer and status label come on, and the core retrieves
// versions from the copied file.
void TSetupForm::CopyAndRetrieveVersions() {
    const TOsVersion os; // only for its name
    const DebugCopyTarget target = DebugCopyTargetFor(
        *m_config, Shell().GetSpecialFolder(SpecialFolder::Desktop), m_boardModel, os.OsName);
    if (!CopyConfigurationTo(m_identity.configPath, target)) {
        ShowMessage(kDebugCopyFailed, kApplicationTitle);
        return;
    }
    if (!m_core || !m_queue) return;
    DisableItemButtons();
    SetBusyTimer(true);
    LabelStatus.SetVisible(true);
    m_queue->CurrentAction = RetrieveStatusText(*m_config);
    // The callback holds only this. When it runs, RetrieveVersionFinished undoes the busy steps
    // above.
    m_core->PostRetrieveVersion(target.file, [this](int32_t) { RetrieveVersionFinished(); });
}

// Clears the core's busy flag, shows the queue's result status and re-enables the item buttons,
// each only where its object exists.
void TSetupForm::RetrieveVersionFinished() {
    if (m_core) m_core->ClearBusy();
    if (m_queue) m_queue->ShowResultStatus();
    EnableItemButtons();
}

// The edit table holds pointers into panel, which lives until this function returns. After
// filling, the box is enabled, its siblings are set to clip under it, and it is raised and shown
// at (8,48) at its own size. It is then redrawn with all its children.
void TSetupForm::OpenChangeBox() {
    const DebugPanelValues panel =
        FillDebugPanel(*m_config, m_layout.systemInfo.MBRawProduct, m_boardModel, m_identity);
    const std::pair<int, const std::string*> edits[] = {
        {kIdModelNameEdit, &panel.modelName},     {kIdMBVendorEdit, &panel.mbVendor},
        {kIdCPUVendorEdit, &panel.cpuVendor},     {kIdChipsetVendorEdit, &panel.chipsetVendor},
        {kIdBackgroundEdit, &panel.background},   {kIdCDTitleEdit, &panel.title},
        {kIdServicePackEdit, &panel.servicePack},
    };
    for (const auto& [id, text] : edits)
        SetWindowTextW(PanelItem(id), ToWide(*text).c_str());
    FillList(PanelItem(kIdOSList), panel.osLines, panel.osSelected);
    FillList(PanelItem(kIdLanguageList), panel.languageLines, panel.languageSelected);
    SendMessageW(PanelItem(kIdMceCheck), BM_SETCHECK, panel.mce ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(ChangeBox, TRUE);
    ClipSiblingsUnder(ChangeBox);
    SetWindowPos(ChangeBox, HWND_TOP, 8, 48, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(ChangeBox, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Every line of both list boxes is read back, not only the selected one. A list with no selection
// gives LB_ERR (-1) as its selected index.
DebugPanelValues TSetupForm::ReadChangeBox() {
    DebugPanelValues panel;
    panel.modelName = TextOf(PanelItem(kIdModelNameEdit));
    panel.mbVendor = TextOf(PanelItem(kIdMBVendorEdit));
    panel.cpuVendor = TextOf(PanelItem(kIdCPUVendorEdit));
    panel.chipsetVendor = TextOf(PanelItem(kIdChipsetVendorEdit));
    panel.background = TextOf(PanelItem(kIdBackgroundEdit));
    panel.title = TextOf(PanelItem(kIdCDTitleEdit));
    panel.servicePack = TextOf(PanelItem(kIdServicePackEdit));
    panel.mce = SendMessageW(PanelItem(kIdMceCheck), BM_GETCHECK, 0, 0) == BST_CHECKED;
    // The tuples are copied, but their pointers still write into panel.
    for (auto [id, lines, selected] :
         {std::tuple{kIdOSList, &panel.osLines, &panel.osSelected},
          std::tuple{kIdLanguageList, &panel.languageLines, &panel.languageSelected}}) {
        HWND list = PanelItem(id);
        const int count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            const int length = static_cast<int>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0));
            std::wstring text(static_cast<size_t>(std::max(0, length)) + 1, L'\0');
            SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(std::max(0, length)));
            lines->push_back(FromWide(text));
        }
        *selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    }
    return panel;
}

void TSetupForm::ChangeClick() {
    kor::ChangeClick(ReadChangeBox(), m_identity, *this);
}

void TSetupForm::CancelClick() {
    kor::CancelClick(m_identity, *this);
}

// The enabled flag matters even while the box is hidden, because FormKeyDown hands it to
// DebugKeyAction. Focus goes back to the form so that it does not stay on a hidden control.
void TSetupForm::HideChangeBox(bool enabled) {
    ShowWindow(ChangeBox, SW_HIDE);
    EnableWindow(ChangeBox, enabled ? TRUE : FALSE);
    SetFocus(m_hwnd);
}

// When shown, the text is reset to the base status, and the label is raised above siblings that
// now clip under it. Hiding only changes visibility.
void TSetupForm::ShowDebugStatus(bool visible) {
    if (visible) {
        DebugStatus.SetText(DebugStatusBase());
        ClipSiblingsUnder(DebugStatus.Hwnd());
        SetWindowPos(DebugStatus.Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    DebugStatus.SetVisible(visible);
}

// The buffer holds at least MAX_PATH+1 wide characters and starts with the given path as the
// proposed name. On cancel or error, the function returns false and picked is left unchanged.
// c_str ends at the first null, so the padding is dropped.
bool TSetupForm::PickFile(const std::string& start, const char* title, std::string& picked) {
    std::wstring file = ToWide(start);
    file.resize(std::max<size_t>(file.size(), MAX_PATH) + 1, L'\0');
    const std::wstring caption = ToWide(title);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hwnd;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = caption.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) return false;
    picked = FromWide(file.c_str());
    return true;
}

// A cancelled dialog leaves the edit unchanged.
void TSetupForm::BackgroundButtonClick() {
    std::string picked;
    if (PickFile(TextOf(PanelItem(kIdBackgroundEdit)), "Select background image file", picked))
        SetWindowTextW(PanelItem(kIdBackgroundEdit), ToWide(picked).c_str());
}

void TSetupForm::InIFileButtonClick() {
    std::string picked;
    if (!PickFile(m_identity.configPath, "Select INI file", picked)) return;
    // The reader is replaced by the one SelectConfigFile returns for the picked path.
    m_config = SelectConfigFile(picked, m_identity);
}

// Only clicks count. Each id is checked on its own.
void TSetupForm::PanelCommand(int id, int code) {
    if (code != BN_CLICKED) return;
    if (id == kIdChangeButton) ChangeClick();
    if (id == kIdCancelButton) CancelClick();
    if (id == kIdBackgroundButton) BackgroundButtonClick();
    if (id == kIdInIFileButton) InIFileButtonClick();
}

// The reader is released before it is opened again, so the new reader reads the file from disk.
// LoadLayout then rebuilds the window from it.
void TSetupForm::OpenConfigEditor() {
    if (!ShowConfigForm(m_hwnd, m_identity.configPath)) return;
    // Saved: the window is built again from the file, without what was changed in memory.
    ReleaseConfigReader();
    m_config = GetConfigReader(m_identity.configPath);
    LoadLayout();
}

// Switches to the first tab and runs its change handler before the slot tags are read. Index 0 in
// tags is the tab strip, so only a result of 1 or more names a slot. A result of 3, for example,
// clicks the third slot.
void TSetupForm::ClickInstallAll() {
    TabControl.Select(0);
    TabControlChange();
    // The window's components in creation order: the tab strip, then the ten slots.
    std::vector<int> tags = {0};
    for (const SpeedButton& button : Item)
        tags.push_back(button.Tag());
    const int found = FindInstallAllComponent(*m_config, tags);
    if (found >= 1) Item1Click(found);
}

} // namespace kor
