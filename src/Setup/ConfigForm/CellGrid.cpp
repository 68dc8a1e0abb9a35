/*
 * Builds an editable grid on a report-mode list view with virtual rows. The list asks for each
 * cell's text through Notify, which calls cellText, and committed edits go back through
 * setCellText. Create subclasses the list with ListProc, which keeps the current cell in m_row and
 * m_col and turns keys and typing into moves or edits. BeginEdit places an EDIT child over the
 * current cell and subclasses it with EditProc; EndEdit reads the EDIT's text, destroys it and
 * commits the text to the cell recorded when the edit began. The parent must route the list's
 * WM_NOTIFY to Notify, and SetRowCount must run before any cell can become current or be edited.
 */
#include "Setup/ConfigForm/CellGrid.h"

#include <commctrl.h>

#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Property name under which both the list and every EDIT store the CellGrid pointer; GridOf reads
// it back.
constexpr wchar_t kSelf[] = L"KorCellGrid";
// Row height in pixels, imposed through the height of the small image list in Create.
constexpr int kRowHeight = 20;

// Every EDIT shares the class's procedure; kept here so that it also serves after the grid let go.
WNDPROC g_editBase = nullptr;

// Null once the property has been removed (EndEdit for an EDIT, WM_NCDESTROY for the list); both
// procedures then stop using the grid.
CellGrid* GridOf(HWND hwnd) {
    return static_cast<CellGrid*>(GetPropW(hwnd, kSelf));
}

// Sized length plus one for the terminator, then cut to the count actually copied, so an empty
// control gives an empty string.
std::wstring WindowText(HWND hwnd) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

bool CellGrid::Create(HWND parent, int id, const std::vector<Column>& columns, bool header, HFONT font) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL;
    // The settings grid passes false and so shows no header row.
    if (!header) style |= LVS_NOCOLUMNHEADER;
    m_list = CreateWindowExW(0, WC_LISTVIEWW, L"", style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                             nullptr);
    if (!m_list) return false;
    m_font = font;
    SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ListView_SetExtendedListViewStyle(m_list, LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
    // The rows take the height of the small images: one pixel wide, a row high.
    HIMAGELIST rows = ImageList_Create(1, kRowHeight, ILC_COLOR, 1, 0);
    ListView_SetImageList(m_list, rows, LVSIL_SMALL);
    for (size_t k = 0; k < columns.size(); ++k) {
        std::wstring caption = ToWide(columns[k].caption);
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.pszText = caption.data();
        c.cx = columns[k].width;
        // Column k goes in at index k, so columns keep the order of the vector.
        SendMessageW(m_list, LVM_INSERTCOLUMNW, k, reinterpret_cast<LPARAM>(&c));
    }
    // Bounds the column that SetCurrent accepts.
    m_columns = static_cast<int>(columns.size());
    // The property must exist before subclassing: ListProc sends any message it gets without a
    // grid to DefWindowProcW, not to the list's own procedure.
    SetPropW(m_list, kSelf, this);
    m_listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CellGrid::ListProc)));
    return true;
}

// The open edit is dropped, not committed, because its row may no longer exist. The current row is
// clamped into the new range: m_row 7 with 3 rows becomes 2, and with 0 rows it becomes 0.
void CellGrid::SetRowCount(int rows) {
    EndEdit(false);
    m_rows = rows;
    ListView_SetItemCountEx(m_list, rows, LVSICF_NOINVALIDATEALL);
    m_row = std::min(m_row, std::max(rows - 1, 0));
    Refresh();
}

void CellGrid::SetColumnWidth(int column, int width) {
    ListView_SetColumnWidth(m_list, column, width);
}

int CellGrid::ColumnWidth(int column) const {
    return ListView_GetColumnWidth(m_list, column);
}

// An open edit is committed because the EDIT sits at the old cell coordinates and would not move
// with the list.
void CellGrid::Move(const RECT& b) {
    EndEdit(true);
    MoveWindow(m_list, b.left, b.top, b.right - b.left, b.bottom - b.top, TRUE);
}

// Invalidates without erasing; the virtual list then asks Notify again for the text of every
// visible cell.
void CellGrid::Refresh() {
    InvalidateRect(m_list, nullptr, FALSE);
}

void CellGrid::RefreshRow(int row) {
    ListView_RedrawItems(m_list, row, row);
}

// Out-of-range cells are ignored, so Left on column 0 or Right on the last column changes nothing.
// Selecting and focusing the list item keeps the list's focused item equal to m_row, which
// ListProc compares after other keys. The old and new rows are both redrawn so the highlight
// moves.
void CellGrid::SetCurrent(int row, int column) {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns) return;
    const int oldRow = m_row;
    m_row = row;
    m_col = column;
    ListView_SetItemState(m_list, row, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    EnsureVisible(row, column);
    RefreshRow(oldRow);
    RefreshRow(row);
}

RECT CellGrid::CellRect(int row, int column) const {
    RECT r{};
    // For column 0 the label rectangle is used, because LVIR_BOUNDS on subitem 0 gives the whole
    // row.
    ListView_GetSubItemRect(m_list, row, column, column == 0 ? LVIR_LABEL : LVIR_BOUNDS, &r);
    return r;
}

// Scrolls vertically to the row, then horizontally by dx. Example: client right 400 and cell
// 350..520 give dx 120. A cell 50..600 that is wider than the client gives dx 200, but 50 - 200 <
// 0, so dx becomes 50 and the cell's left edge is aligned with the client's left edge.
void CellGrid::EnsureVisible(int row, int column) {
    ListView_EnsureVisible(m_list, row, FALSE);
    RECT cell = CellRect(row, column), client{};
    GetClientRect(m_list, &client);
    int dx = 0;
    if (cell.right > client.right) dx = cell.right - client.right;
    if (cell.left - dx < 0) dx = cell.left;
    if (dx) ListView_Scroll(m_list, dx, 0);
}

POINT CellGrid::CellScreenOrigin() const {
    RECT r = CellRect(m_row, m_col);
    POINT p{r.left, r.top};
    ClientToScreen(m_list, &p);
    return p;
}

// Commits any earlier edit first. It scrolls before measuring the cell so the EDIT, a child of the
// list in list client coordinates, lands on the cell as it is now shown.
void CellGrid::BeginEdit(const std::wstring* initial) {
    if (m_rows == 0) return;
    EndEdit(true);
    EnsureVisible(m_row, m_col);
    const RECT r = CellRect(m_row, m_col);
    const std::wstring text = initial ? *initial : ToWide(cellText(m_row, m_col));
    m_edit = CreateWindowExW(0, L"EDIT", text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                             r.left, r.top, r.right - r.left, r.bottom - r.top, m_list,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)),
                             GetModuleHandleW(nullptr), nullptr);
    if (!m_edit) return;
    // The edited cell is kept apart from the current cell, so the commit still goes to it after
    // the current cell moves, as Tab does.
    m_editRow = m_row;
    m_editCol = m_col;
    SendMessageW(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    SetPropW(m_edit, kSelf, this);
    // Overwritten on every edit; all EDIT windows share the class procedure, so the saved value
    // stays valid.
    g_editBase = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CellGrid::EditProc)));
    const int length = static_cast<int>(text.size());
    // A typed start puts the caret after the typed character so typing continues. F2, Enter and
    // double-click select all, so typing replaces the text.
    if (initial)
        SendMessageW(m_edit, EM_SETSEL, length, length);
    else
        SendMessageW(m_edit, EM_SETSEL, 0, -1);
    SetFocus(m_edit);
}

void CellGrid::EndEdit(bool commit) {
    if (!m_edit) return;
    // Cleared first: destroying the edit takes its focus away, which ends the edit again.
    HWND edit = m_edit;
    m_edit = nullptr;
    // The text and the focus are read before DestroyWindow, which ends the window and moves the
    // focus away.
    const std::wstring text = WindowText(edit);
    const bool hadFocus = GetFocus() == edit;
    // Removed before destroying, so EditProc's later messages for this window, including its
    // WM_KILLFOCUS, find no grid and go to the base procedure.
    RemovePropW(edit, kSelf);
    DestroyWindow(edit);
    // The commit is skipped when the row no longer exists, for example after the row count shrank.
    if (commit && m_editRow >= 0 && m_editRow < m_rows) {
        setCellText(m_editRow, m_editCol, FromWide(text));
        RefreshRow(m_editRow);
    }
    m_editRow = m_editCol = -1;
    // Focus goes back to the list only if the EDIT had it, so a click on another control keeps the
    // focus there.
    if (hadFocus) SetFocus(m_list);
}

LRESULT CellGrid::Notify(NMHDR* header) {
    switch (header->code) {
    case LVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
        // Text is copied into the list's own buffer and truncated to cchTextMax, terminator
        // included.
        if ((info->item.mask & LVIF_TEXT) && info->item.pszText && info->item.cchTextMax > 0) {
            m_buffer = ToWide(cellText(info->item.iItem, info->item.iSubItem));
            lstrcpynW(info->item.pszText, m_buffer.c_str(), info->item.cchTextMax);
        }
        return 0;
    }
    case NM_CLICK:
    case NM_DBLCLK: {
        LVHITTESTINFO hit{};
        hit.pt = reinterpret_cast<NMITEMACTIVATE*>(header)->ptAction;
        // Clicks below the last row or outside any cell are ignored.
        if (ListView_SubItemHitTest(m_list, &hit) < 0 || hit.iItem < 0) return 0;
        SetCurrent(hit.iItem, hit.iSubItem);
        // On a double-click, onDoubleClick runs first; the editor opens when there is no callback
        // or when it returns false.
        if (header->code == NM_DBLCLK && !(onDoubleClick && onDoubleClick(m_row, m_col))) BeginEdit();
        return 0;
    }
    // Prepaint asks for item notifications, and each item asks for subitem notifications. Clearing
    // the selected and focus states stops the list from painting the whole row, and CDRF_NEWFONT
    // makes it use the colours set here.
    case NM_CUSTOMDRAW: {
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        switch (draw->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            return CDRF_NOTIFYITEMDRAW;
        case CDDS_ITEMPREPAINT:
            // The current cell is marked below, not the whole row.
            draw->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
            return CDRF_NOTIFYSUBITEMDRAW;
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
            // The cell is highlighted only while the list has focus, so an open editor, which
            // takes the focus, hides the highlight.
            const bool current = static_cast<int>(draw->nmcd.dwItemSpec) == m_row &&
                                 draw->iSubItem == m_col && GetFocus() == m_list;
            draw->nmcd.uItemState &= ~(CDIS_SELECTED | CDIS_FOCUS);
            draw->clrText = GetSysColor(current ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
            draw->clrTextBk = GetSysColor(current ? COLOR_HIGHLIGHT : COLOR_WINDOW);
            return CDRF_NEWFONT;
        }
        default:
            return CDRF_DODEFAULT;
        }
    }
    default:
        return 0;
    }
}

LRESULT CALLBACK CellGrid::ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CellGrid* self = GridOf(hwnd);
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    // The list has no column cursor, so Left and Right move the column here. Other keys, such as
    // Up and Page Down, go to the list, and the current row then follows the list's focused item
    // while keeping its column.
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
            self->SetCurrent(self->m_row, self->m_col - 1);
            return 0;
        case VK_RIGHT:
            self->SetCurrent(self->m_row, self->m_col + 1);
            return 0;
        case VK_F2:
        case VK_RETURN:
            self->BeginEdit();
            return 0;
        default: {
            const LRESULT r = CallWindowProcW(self->m_listProc, hwnd, message, wParam, lParam);
            const int focused = ListView_GetNextItem(hwnd, -1, LVNI_FOCUSED);
            if (focused >= 0 && focused != self->m_row) self->SetCurrent(focused, self->m_col);
            return r;
        }
        }
    case WM_CHAR:
        // Typing on a cell starts editing it with what was typed.
        if (wParam >= L' ' && wParam != 0x7F) {
            const std::wstring typed(1, static_cast<wchar_t>(wParam));
            self->BeginEdit(&typed);
            return 0;
        }
        if (wParam == L'\r') return 0;
        break;
    // The highlight depends on focus, so the current row is repainted when the focus changes.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        self->RefreshRow(self->m_row);
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        // Scrolling would leave the EDIT over the wrong cell, so the edit is committed first.
        self->EndEdit(true);
        break;
    case WM_GETDLGCODE:
        // Asks dialog key handling to leave arrows, Enter and characters to the grid.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
    case WM_NCDESTROY:
        // The property is removed and the list's own procedure restored before the last message
        // passes on.
        RemovePropW(hwnd, kSelf);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_listProc));
        return CallWindowProcW(self->m_listProc, hwnd, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcW(self->m_listProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CellGrid::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CellGrid* self = GridOf(hwnd);
    const WNDPROC base = g_editBase;
    if (!self) return CallWindowProcW(base, hwnd, message, wParam, lParam);
    switch (message) {
    case WM_KEYDOWN:
        // Enter commits and Escape drops. Tab commits and then moves right; on the last column the
        // move is ignored.
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            self->EndEdit(wParam == VK_RETURN);
            return 0;
        }
        if (wParam == VK_TAB) {
            self->EndEdit(true);
            self->SetCurrent(self->m_row, self->m_col + 1);
            return 0;
        }
        break;
    case WM_CHAR:
        // The characters of keys already handled on WM_KEYDOWN are not given to the EDIT.
        if (wParam == L'\r' || wParam == 0x1B || wParam == L'\t') return 0;
        break;
    case WM_KILLFOCUS:
        // Once EndEdit has started, m_edit is null, so a focus loss caused by the destruction does
        // not end the edit a second time. The base procedure sees the message before the commit.
        if (self->m_edit == hwnd) {
            CallWindowProcW(base, hwnd, message, wParam, lParam);
            self->EndEdit(true);
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // WANTALLKEYS is added to the EDIT's own answer so that Enter, Escape and Tab arrive here
        // as WM_KEYDOWN.
        return DLGC_WANTALLKEYS | CallWindowProcW(base, hwnd, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcW(base, hwnd, message, wParam, lParam);
}

} // namespace kor
