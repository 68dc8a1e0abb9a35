#pragma once
// An editable table of text cells on the system list view (report mode, virtual rows): one cell
// is current; a cell being edited is a real EDIT child placed over it.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace kor {

class CellGrid {
public:
    struct Column {
        std::string caption;
        int width = 0;
    };
    // What the grid shows and where an edit goes.
    std::function<std::string(int row, int column)> cellText;
    std::function<void(int row, int column, const std::string& text)> setCellText;
    // A double-click on a cell; returns true when it handled it (a picker), false to edit the cell.
    std::function<bool(int row, int column)> onDoubleClick;

    // The edit control's id within the list view, for tests.
    static constexpr int kEditId = 310;

    bool Create(HWND parent, int id, const std::vector<Column>& columns, bool header, HFONT font);
    HWND Hwnd() const { return m_list; }
    void SetRowCount(int rows);
    void SetColumnWidth(int column, int width);
    int ColumnWidth(int column) const;
    void Move(const RECT& bounds);
    // Redraws every row after the data changed underneath.
    void Refresh();
    void RefreshRow(int row);

    int Row() const { return m_row; }
    int Col() const { return m_col; }
    void SetCurrent(int row, int column);
    // The current cell's top-left corner in screen coordinates (where pop-up lists appear).
    POINT CellScreenOrigin() const;

    // Opens the editor on the current cell; initial replaces the text when given.
    void BeginEdit(const std::wstring* initial = nullptr);
    // Writes the edited text into the cell (commit) or drops it.
    void EndEdit(bool commit);
    bool Editing() const { return m_edit != nullptr; }

    // For the parent's WM_NOTIFY from this list view.
    LRESULT Notify(NMHDR* header);

private:
    static LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    RECT CellRect(int row, int column) const;
    void EnsureVisible(int row, int column);

    HWND m_list = nullptr;
    HWND m_edit = nullptr;
    WNDPROC m_listProc = nullptr;
    HFONT m_font = nullptr;
    int m_rows = 0;
    int m_columns = 0;
    int m_row = 0;
    int m_col = 0;
    int m_editRow = -1;
    int m_editCol = -1;
    std::wstring m_buffer; // text handed to the list view for display
};

} // namespace kor
