// The editor's pickers: the file, font and colour dialogs and the pop-up lists, each filling the
// cell the user double-clicked.
#include "Setup/ConfigForm/ConfigFormWindow.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

#include "Config/Editor/EditorTables.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// One display-and-pattern pair; the literal's own terminator gives the double null that ends the
// list.
constexpr wchar_t kAnyFilter[] = L"*.*\0*.*\0";
// Entry i gets id 1000 + i, so a zero return from TrackPopupMenu, when nothing is chosen, falls
// below the range.
constexpr UINT kFirstListEntry = 1000;

// Folder of the running executable with its trailing backslash. Without a backslash, npos + 1
// wraps to 0 and the result is empty.
std::string ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return FromWide(path.substr(0, path.find_last_of(L'\\') + 1));
}

// Returns -1 when no item column has that name.
int ColumnOf(const std::string& name) {
    const auto& columns = ItemColumns();
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k].name == name) return static_cast<int>(k);
    return -1;
}

} // namespace

// The buffer holds the preset as the first name and is at least 32768 characters long.
// OFN_NOCHANGEDIR keeps the process's current folder unchanged. On cancel, confirmed is false and
// the preset is returned as it was; an open dialog accepts only existing files.
std::string TConfigForm::FileDialog(const std::string& preset, const wchar_t* filter, const wchar_t* title,
                                    bool save, bool& confirmed) {
    std::wstring buffer = ToWide(preset);
    buffer.resize(std::max<size_t>(buffer.size() + 1, 32768), L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_hwnd;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | (save ? 0 : OFN_FILEMUSTEXIST);
    confirmed = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!confirmed) return preset;
    return FromWide(buffer.c_str());
}

void TConfigForm::CommandPicker(std::string& cell) {
    bool confirmed = false;
    // Taken also when cancelled: the cell's own value comes back in relative form.
    const std::string file = FileDialog(cell, kAnyFilter, L"Command", false, confirmed);
    cell = RelativeCommandPath(file, ProgramFolder());
}

void TConfigForm::ListPicker(ListKind kind, const CellGrid& grid, std::string& cell) {
    // An empty entry list shows no menu and leaves the cell as it is.
    const std::vector<std::string> entries = ListEntries(kind, m_doc.Reader(), Registry());
    if (entries.empty()) return;
    HMENU menu = CreatePopupMenu();
    for (size_t i = 0; i < entries.size(); ++i) {
        std::wstring text = ToWide(entries[i]);
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_STRING | MIIM_DATA;
        item.wID = kFirstListEntry + static_cast<UINT>(i);
        item.dwTypeData = text.data();
        item.dwItemData = static_cast<ULONG_PTR>(kind); // one handler serves every list
        InsertMenuItemW(menu, static_cast<UINT>(i), TRUE, &item);
    }
    const POINT at = grid.CellScreenOrigin();
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND; the return is 0 when the
    // menu is dismissed.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY, at.x, at.y, 0, m_hwnd, nullptr));
    if (chosen >= kFirstListEntry) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_DATA;
        // The item is looked up by command id, not position; the third entry, id 1002, maps back
        // to entries[2].
        GetMenuItemInfoW(menu, chosen, FALSE, &item);
        PopupItemClick(static_cast<ListKind>(item.dwItemData), entries[chosen - kFirstListEntry], cell);
    }
    // The menu is destroyed whether or not an entry was chosen.
    DestroyMenu(menu);
}

void TConfigForm::PopupItemClick(ListKind kind, const std::string& entry, std::string& cell) {
    // The new value comes from the kind, the cell's old value and the chosen entry together.
    cell = ApplyListChoice(kind, cell, entry);
}

// The name, style and size cells are read and written as one set. Unreadable cells bring up an
// error naming the size text, and nothing changes.
void TConfigForm::FontPicker(std::string& name, std::string& style, std::string& size) {
    const std::optional<FontCells> preset = ReadFontCells(name, style, size);
    if (!preset) {
        MessageBoxW(m_hwnd, ToWide("'" + size + "' is not a valid integer value").c_str(), L"Error",
                    MB_OK | MB_ICONERROR);
        return;
    }
    LOGFONTW font{};
    lstrcpynW(font.lfFaceName, ToWide(preset->name).c_str(), LF_FACESIZE);
    font.lfWeight = (preset->styles & kFontBold) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (preset->styles & kFontItalic) ? 1 : 0;
    font.lfUnderline = (preset->styles & kFontUnderline) ? 1 : 0;
    font.lfStrikeOut = (preset->styles & kFontStrikeOut) ? 1 : 0;
    font.lfCharSet = DEFAULT_CHARSET;
    HDC screen = GetDC(nullptr);
    // Points become a negative character height in pixels: 10 points at 96 dpi give -MulDiv(10,
    // 96, 72) = -13. A size of 0 leaves the height at 0, so the dialog picks its own default.
    font.lfHeight = preset->size ? -MulDiv(preset->size, GetDeviceCaps(screen, LOGPIXELSY), 72) : 0;
    ReleaseDC(nullptr, screen);
    CHOOSEFONTW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hwnd;
    dialog.lpLogFont = &font;
    dialog.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    // A cancelled dialog keeps its preset, so the cells get their own values back, normalised.
    const int points = ChooseFontW(&dialog) ? dialog.iPointSize / 10 : preset->size;
    // A zero size, whether chosen or kept, leaves all three cells unchanged.
    if (points == 0) return;
    FontStyles styles = 0;
    // Any weight from FW_BOLD upward counts as bold.
    if (font.lfWeight >= FW_BOLD) styles |= kFontBold;
    if (font.lfItalic) styles |= kFontItalic;
    if (font.lfUnderline) styles |= kFontUnderline;
    if (font.lfStrikeOut) styles |= kFontStrikeOut;
    name = FromWide(font.lfFaceName);
    style = FontStyleText(styles);
    size = std::to_string(points);
}

void TConfigForm::ColourPicker(std::string& cell) {
    // Static, so custom colours chosen in the dialog persist between calls for the life of the
    // process.
    static COLORREF custom[16] = {};
    const std::optional<ColorRef> preset = ParseColourCell(cell);
    CHOOSECOLORW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_hwnd;
    dialog.lpCustColors = custom;
    dialog.rgbResult = preset.value_or(0);
    // Without a readable colour, the dialog starts without CC_RGBINIT; a cancelled dialog leaves
    // the cell unchanged.
    dialog.Flags = CC_FULLOPEN | (preset ? CC_RGBINIT : 0);
    if (ChooseColorW(&dialog)) cell = ColourText(dialog.rgbResult);
}

// Returns false for rows beyond the item list and for columns without a picker, and the grid then
// opens its editor. Otherwise the picker changes the row's cells, the row is redrawn, and true
// stops the editor.
bool TConfigForm::ItemStringGridDblClick(int row, int column) {
    auto& items = m_doc.Items();
    if (row < 0 || row >= static_cast<int>(items.size())) return false;
    std::vector<std::string>& cells = items[row];
    const std::string& name = ItemColumns()[column].name;
    switch (ItemPickerFor(name)) {
    case ItemPicker::None:
        return false; // typed into
    case ItemPicker::Command:
        CommandPicker(cells[column]);
        break;
    case ItemPicker::OSVersionList:
        ListPicker(ListKind::OSVersion, m_itemGrid, cells[column]);
        break;
    case ItemPicker::LanguageList:
        ListPicker(ListKind::Language, m_itemGrid, cells[column]);
        break;
    case ItemPicker::HwidList:
        ListPicker(ListKind::Hwid, m_itemGrid, cells[column]);
        break;
    case ItemPicker::TypeList:
        ListPicker(ListKind::Type, m_itemGrid, cells[column]);
        break;
    case ItemPicker::OSFlagToggle:
        cells[column] = ToggleOSFlag(cells[column]);
        break;
    case ItemPicker::FlagToggle:
        cells[column] = ToggleFlag(cells[column]);
        break;
    case ItemPicker::Font:
        // The three font columns are found by name and change together, whichever of them was
        // clicked.
        FontPicker(cells[ColumnOf("ItemFontName")], cells[ColumnOf("ItemFontStyle")],
                   cells[ColumnOf("ItemFontSize")]);
        break;
    case ItemPicker::Colour:
        ColourPicker(cells[column]);
        break;
    }
    m_itemGrid.RefreshRow(row);
    return true;
}

// The picker is chosen from the row's label. The font pickers work on three consecutive rows,
// name, style and size, and each bounds test makes sure the whole set exists: FontStyle at row 5
// uses rows 4 to 6 and needs a last row of at least 6.
bool TConfigForm::ConfigStringGridDblClick(int row, int column) {
    auto& values = m_doc.Settings();
    const auto& rows = ConfigRows();
    if (row < 0 || row >= static_cast<int>(values.size())) return false;
    // Whichever cell was clicked, the value of the row is what changes.
    m_settingsGrid.SetCurrent(row, 1);
    const int last = static_cast<int>(values.size()) - 1;
    switch (SettingPickerFor(rows[row].label)) {
    case SettingPicker::None:
        return false;
    case SettingPicker::BackgroundImage: {
        bool confirmed = false;
        values[row] =
            FileNameOnly(FileDialog(values[row], kAnyFilter, L"Background image", false, confirmed));
        break;
    }
    case SettingPicker::FontName:
        if (row + 2 <= last) FontPicker(values[row], values[row + 1], values[row + 2]);
        break;
    case SettingPicker::FontStyle:
        if (row >= 1 && row + 1 <= last) FontPicker(values[row - 1], values[row], values[row + 1]);
        break;
    case SettingPicker::FontSize:
        if (row >= 2) FontPicker(values[row - 2], values[row - 1], values[row]);
        break;
    case SettingPicker::Colour:
        ColourPicker(values[row]);
        break;
    case SettingPicker::CpuVendor:
        ListPicker(ListKind::CpuVendor, m_settingsGrid, values[row]);
        break;
    case SettingPicker::ChipsetVendor:
        ListPicker(ListKind::ChipsetVendor, m_settingsGrid, values[row]);
        break;
    }
    // The whole grid is redrawn because a font pick can change neighbouring rows.
    m_settingsGrid.Refresh();
    return true;
}

} // namespace kor
