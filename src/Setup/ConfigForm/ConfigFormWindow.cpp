// The editor window: creation, layout, the tool bar's actions and the modal run.
#include "Setup/ConfigForm/ConfigFormWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "Config/Editor/EditorTables.h"
#include "Module/Utility/Log.h"
#include "Platform/Win32/WinText.h"
#include "Setup/ConfigForm/ConfigForm.h"

namespace kor {
namespace {

// Client area size; the window size around it is worked out in Create with AdjustWindowRectEx.
constexpr int kClientWidth = 862, kClientHeight = 606;
// The splitter is the 4-pixel gap between the grids, and each grid keeps at least 40 pixels.
constexpr int kToolBarHeight = 29, kSplitter = 4, kMinPanel = 40, kLabelWidth = 256;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr wchar_t kIniFilter[] = L"Ini file (*.ini)\0*.ini\0Any file (*.*)\0*.*\0";

// The lambda runs once, and its result is kept for later calls. It also loads the list view and
// tool bar classes. The class procedure is DefWindowProcW, so messages sent during CreateWindowExW
// never reach WindowProc.
bool RegisterFormClass() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = TConfigForm::kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

} // namespace

TConfigForm::~TConfigForm() {
    if (m_hwnd) {
        // Clearing the user data first makes WindowProc pass the destruction messages to
        // DefWindowProcW, not to a half-destroyed object.
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
}

bool TConfigForm::Create() {
    if (!RegisterFormClass()) return false;
    RECT frame{0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    // Centred on the primary screen.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    m_hwnd = CreateWindowExW(0, kClassName, L"Config", kStyle, x, y, w, h, m_owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!m_hwnd) {
        LogApiError("CreateWindowExW", "TConfigForm", GetLastError());
        return false;
    }
    // The object is attached before WindowProc is installed, so WindowProc finds it from its first
    // message onward.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TConfigForm::WindowProc));
    if (!CreateControls()) return false;
    // Layout needs the controls, so it runs after CreateControls.
    Layout();
    return true;
}

bool TConfigForm::CreateControls() {
    m_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    m_toolBar = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                                WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NOPARENTALIGN |
                                    CCS_NORESIZE | CCS_NODIVIDER,
                                0, 0, kClientWidth, kToolBarHeight, m_hwnd,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kIdConfigToolBar)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!m_toolBar) return false;
    SendMessageW(m_toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // A zero bitmap size together with I_IMAGENONE gives text-only buttons.
    SendMessageW(m_toolBar, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    const std::pair<int, const wchar_t*> buttons[] = {{kIdConfigLoad, L"&Load"},
                                                      {kIdConfigSave, L"&Save"},
                                                      {kIdConfigSaveAs, L"Save &as"},
                                                      {kIdConfigClose, L"&Close"}};
    for (const auto& [id, caption] : buttons) {
        TBBUTTON b{};
        b.iBitmap = I_IMAGENONE;
        b.idCommand = id;
        b.fsState = TBSTATE_ENABLED;
        b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
        b.iString = reinterpret_cast<INT_PTR>(caption);
        SendMessageW(m_toolBar, TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
    }

    std::vector<CellGrid::Column> columns;
    for (const ItemColumn& c : ItemColumns())
        columns.push_back({c.name, c.width});
    if (!m_itemGrid.Create(m_hwnd, kIdConfigItemGrid, columns, true, m_font)) return false;
    m_itemGrid.cellText = [this](int row, int column) {
        // Rows past the end of the item list show empty text, and edits to them are dropped.
        return row < static_cast<int>(m_doc.Items().size()) ? m_doc.Items()[row][column] : std::string();
    };
    m_itemGrid.setCellText = [this](int row, int column, const std::string& text) {
        if (row < static_cast<int>(m_doc.Items().size())) m_doc.Items()[row][column] = text;
    };
    m_itemGrid.onDoubleClick = [this](int row, int column) { return ItemStringGridDblClick(row, column); };

    if (!m_settingsGrid.Create(m_hwnd, kIdConfigSettingsGrid, {{"", kLabelWidth}, {"", kLabelWidth}}, false,
                               m_font))
        return false;
    m_settingsGrid.cellText = [this](int row, int column) {
        if (row >= static_cast<int>(ConfigRows().size())) return std::string();
        // Column 0 shows the fixed label and column 1 the setting's value.
        return column == 0 ? ConfigRows()[row].label : m_doc.Settings()[row];
    };
    m_settingsGrid.setCellText = [this](int row, int column, const std::string& text) {
        // The labels are fixed; only the values take edits.
        if (column == 1 && row < static_cast<int>(m_doc.Settings().size())) m_doc.Settings()[row] = text;
    };
    m_settingsGrid.onDoubleClick = [this](int row, int column) {
        return ConfigStringGridDblClick(row, column);
    };
    return true;
}

void TConfigForm::Layout() {
    RECT client{};
    GetClientRect(m_hwnd, &client);
    const int w = client.right, h = client.bottom;
    // The item grid's height is clamped so that both grids keep 40 pixels. At a client height of
    // 606 the range is 40 to 606 - 29 - 4 - 40 = 533; in a shorter window the upper bound falls
    // back to 40.
    m_itemHeight =
        std::clamp(m_itemHeight, kMinPanel, std::max(kMinPanel, h - kToolBarHeight - kSplitter - kMinPanel));
    MoveWindow(m_toolBar, 0, 0, w, kToolBarHeight, TRUE);
    const int split = kToolBarHeight + m_itemHeight;
    m_itemGrid.Move(RECT{0, kToolBarHeight, w, split});
    // The max keeps the settings grid's bottom edge from falling above its top edge.
    m_settingsGrid.Move(RECT{0, split + kSplitter, w, std::max(h, split + kSplitter)});
    FormResize();
}

void TConfigForm::FormResize() {
    RECT client{};
    GetClientRect(m_hwnd, &client);
    // The value column fills the rest of the width: 862 - 256 - 10 = 596, and never less than 0.
    m_settingsGrid.SetColumnWidth(
        1, std::max(0, static_cast<int>(client.right) - m_settingsGrid.ColumnWidth(0) - 10));
}

// The title becomes the path. SetRowCount drops any open edit without committing it, and the
// current cells go to the first item cell and the first value.
void TConfigForm::LoadConfiguration(const std::string& path) {
    if (m_hwnd) SetWindowTextW(m_hwnd, ToWide(path).c_str());
    m_doc.Load(path);
    m_itemGrid.SetRowCount(static_cast<int>(m_doc.Items().size()));
    m_settingsGrid.SetRowCount(static_cast<int>(m_doc.Settings().size()));
    m_itemGrid.SetCurrent(0, 0);
    m_settingsGrid.SetCurrent(0, 1);
}

void TConfigForm::RefreshTables() {
    m_itemGrid.Refresh();
    m_settingsGrid.Refresh();
}

void TConfigForm::ShowSaveOutcome(const ConfigDocument::SaveOutcome& outcome) {
    switch (outcome.result) {
    case ConfigDocument::SaveResult::Saved:
        break;
    case ConfigDocument::SaveResult::DuplicateItem:
        // Names the item number that appears more than once.
        MessageBoxW(m_hwnd, ToWide("More than one Item_" + std::to_string(outcome.duplicate)).c_str(),
                    L"Error", MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
        break;
    case ConfigDocument::SaveResult::WriteFailed:
        MessageBoxW(m_hwnd,
                    ToWide(m_doc.Path() +
                           "\n\nThe file cannot be written; it may be read-only or on a drive that "
                           "takes no writes. Your changes are still here.")
                        .c_str(),
                    L"Error", MB_OK | MB_ICONERROR);
        break;
    }
    // Both tables are redrawn whatever the outcome.
    RefreshTables();
}

void TConfigForm::SaveToolButtonClick() {
    // Open edits are committed so that text still being typed gets saved.
    m_itemGrid.EndEdit(true);
    m_settingsGrid.EndEdit(true);
    m_saved = true;
    if (m_doc.ChangedOnDisk()) {
        const std::wstring text =
            ToWide(m_doc.Path() + "\n\nThe file was changed on disk after it was loaded. Save anyway and "
                                  "overwrite those changes?");
        // No is the default button, so Enter keeps the file on disk unchanged.
        if (MessageBoxW(m_hwnd, text.c_str(), L"Question", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
            return;
    }
    ShowSaveOutcome(m_doc.Save());
}

void TConfigForm::SaveAsToolButtonClick() {
    m_itemGrid.EndEdit(true);
    m_settingsGrid.EndEdit(true);
    bool confirmed = false;
    const std::string name = FileDialog("", kIniFilter, L"Save as", true, confirmed);
    // A cancelled dialog or an empty name saves nothing.
    if (!confirmed || name.empty()) return;
    ShowSaveOutcome(m_doc.SaveAs(name));
}

void TConfigForm::LoadToolButtonClick() {
    bool confirmed = false;
    const std::string name = FileDialog("", kIniFilter, L"Edit ini file", false, confirmed);
    if (confirmed && !name.empty()) LoadConfiguration(name);
}

void TConfigForm::CloseToolButtonClick() {
    // Posted, so the close runs through WM_CLOSE after the current command returns.
    PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

// Runs its own message loop until WM_CLOSE sets m_closed or the window is gone. The owner is
// disabled only if it was enabled, and is then enabled and activated again. WM_QUIT ends the loop
// and is posted again for the outer loop, and a GetMessageW error ends the loop too.
void TConfigForm::ShowModal() {
    if (!m_hwnd && !Create()) return;
    m_closed = false;
    const bool ownerWasEnabled = m_owner && IsWindowEnabled(m_owner);
    if (ownerWasEnabled) EnableWindow(m_owner, FALSE);
    ShowWindow(m_hwnd, SW_SHOW);
    SetForegroundWindow(m_hwnd);
    SetFocus(m_itemGrid.Hwnd());
    MSG msg;
    while (!m_closed && IsWindow(m_hwnd)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop must see it too
            break;
        }
        if (got == -1) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (ownerWasEnabled) {
        EnableWindow(m_owner, TRUE);
        SetActiveWindow(m_owner);
    }
}

LRESULT CALLBACK TConfigForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null before Create attaches the object and after the destructor clears it.
    auto* self = reinterpret_cast<TConfigForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TConfigForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const int splitTop = kToolBarHeight + m_itemHeight;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kIdConfigLoad:
            LoadToolButtonClick();
            return 0;
        case kIdConfigSave:
            SaveToolButtonClick();
            return 0;
        case kIdConfigSaveAs:
            SaveAsToolButtonClick();
            return 0;
        case kIdConfigClose:
            CloseToolButtonClick();
            return 0;
        default:
            break;
        }
        break;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == m_itemGrid.Hwnd()) return m_itemGrid.Notify(header);
        if (header->hwndFrom == m_settingsGrid.Hwnd()) return m_settingsGrid.Notify(header);
        break;
    }
    case WM_SIZE:
        Layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // Minimum tracking size of the whole window, frame included.
        info->ptMinTrackSize = POINT{320, 240};
        return 0;
    }
    case WM_SETCURSOR: {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(m_hwnd, &p);
        // The resize cursor shows only over the form itself, in the gap between the grids, not
        // over a child.
        if (reinterpret_cast<HWND>(wParam) == m_hwnd && p.y >= splitTop && p.y < splitTop + kSplitter) {
            SetCursor(LoadCursorW(nullptr, IDC_SIZENS));
            return TRUE;
        }
        break;
    }
    case WM_LBUTTONDOWN: {
        const int y = static_cast<short>(HIWORD(lParam));
        // The coordinate is cast to short so that positions above the client area stay negative.
        // Capture keeps move messages coming while the mouse leaves the window.
        if (y >= splitTop && y < splitTop + kSplitter) {
            m_splitting = true;
            SetCapture(m_hwnd);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_splitting) {
            // The drag position becomes the item grid's height, which Layout clamps: y = 300 gives
            // 271.
            m_itemHeight = static_cast<short>(HIWORD(lParam)) - kToolBarHeight;
            Layout();
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_splitting) {
            m_splitting = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CLOSE:
        // Edits are committed and the window is only hidden. Because DefWindowProcW does not get
        // WM_CLOSE, the window is not destroyed, so ShowModal can show it again and the destructor
        // destroys it.
        m_itemGrid.EndEdit(true);
        m_settingsGrid.EndEdit(true);
        m_closed = true;
        ShowWindow(m_hwnd, SW_HIDE);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

// The form lives on the stack, and its destructor destroys the window on return. It returns false
// without showing anything if the window cannot be created.
bool ShowConfigForm(HWND owner, const std::string& configPath) {
    TConfigForm form(owner);
    if (!form.Create()) return false;
    form.LoadConfiguration(configPath);
    form.ShowModal();
    LogLine(std::string("Config editor closed") + (form.Saved() ? ", saved" : ""));
    return form.Saved();
}

} // namespace kor
