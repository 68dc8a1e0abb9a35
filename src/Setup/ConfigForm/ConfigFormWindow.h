#pragma once
// TConfigForm: the Setup.ini editor window. A tool bar (Load, Save, Save as, Close), the item table
// above and the settings table below a splitter; cells are typed into or filled by pickers.
#include <windows.h>

#include <string>

#include "Config/Editor/CellRules.h"
#include "Config/Editor/ConfigDocument.h"
#include "Setup/ConfigForm/CellGrid.h"

namespace kor {

// Control ids, fixed so that the window test finds the controls.
enum ConfigFormId : int {
    kIdConfigToolBar = 300,
    kIdConfigItemGrid = 301,
    kIdConfigSettingsGrid = 302,
    kIdConfigLoad = 321,
    kIdConfigSave = 322,
    kIdConfigSaveAs = 323,
    kIdConfigClose = 324,
};

class TConfigForm {
public:
    static constexpr const wchar_t* kClassName = L"TConfigForm";

    explicit TConfigForm(HWND owner) : m_owner(owner) {}
    ~TConfigForm();
    TConfigForm(const TConfigForm&) = delete;
    TConfigForm& operator=(const TConfigForm&) = delete;

    bool Create();
    void LoadConfiguration(const std::string& path);
    // Shows the window and runs messages until it is closed; the owner is disabled meanwhile.
    void ShowModal();
    bool Saved() const { return m_saved; }
    HWND Hwnd() const { return m_hwnd; }
    ConfigDocument& Document() { return m_doc; }

    void LoadToolButtonClick();
    void SaveToolButtonClick();
    void SaveAsToolButtonClick();
    void CloseToolButtonClick();
    bool ItemStringGridDblClick(int row, int column);
    bool ConfigStringGridDblClick(int row, int column);
    void FormResize();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateControls();
    void Layout();
    void ShowSaveOutcome(const ConfigDocument::SaveOutcome& outcome);
    void RefreshTables();

    // Pickers; each edits cells of the document and returns whether it changed something.
    void CommandPicker(std::string& cell);
    void ListPicker(ListKind kind, const CellGrid& grid, std::string& cell);
    void PopupItemClick(ListKind kind, const std::string& entry, std::string& cell);
    void FontPicker(std::string& name, std::string& style, std::string& size);
    void ColourPicker(std::string& cell);
    // The open dialog; confirmed tells whether the user chose a file. The name comes back also when
    // the dialog was cancelled (then it is the preset).
    std::string FileDialog(const std::string& preset, const wchar_t* filter, const wchar_t* title, bool save,
                           bool& confirmed);

    HWND m_owner;
    HWND m_hwnd = nullptr;
    HWND m_toolBar = nullptr;
    HFONT m_font = nullptr;
    CellGrid m_itemGrid, m_settingsGrid;
    ConfigDocument m_doc;
    bool m_saved = false;
    bool m_closed = false;
    int m_itemHeight = 380; // the upper panel; the splitter moves it
    bool m_splitting = false;
};

} // namespace kor
