#pragma once
// TKorSelectInstallForm: the modal window in which the user picks the install-all items, each
// from the disc ("Local") or the download servers ("Internet"). It draws the selection model and
// forwards the user's clicks to it; what OK gives is read with GetSelection.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Network/Corethread.h"
#include "Setup/Controls/Label.h"
#include "Setup/Controls/ScrollBar.h"
#include "Setup/Controls/SpeedButton.h"
#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Model/SelectModel.h"
#include "Setup/Select/ImageBox.h"
#include "Setup/Select/SelectItemArea.h"

namespace kor {

// Control ids, fixed so that the window test finds the controls.
enum SelectControlId : int {
    kIdSelectItems = 200,
    kIdSelectScrollV = 201,
    kIdSelectScrollH = 202,
    kIdSelectOk = 203,
    kIdSelectCancel = 204,
    kIdSelectTypeLabel = 205,
    kIdSelectRequiredLabel = 206,
    kIdSelectNoteLabel = 207,
    kIdSelectDescription = 208,
    kIdSelectQuickImage0 = 210, // 210, 211
    kIdSelectQuickLabel0 = 212, // 212, 213
    kIdSelectLocalColumn = 214,
    kIdSelectInternetColumn = 215,
};

// What the window needs from the program besides the configuration.
struct SelectEnvironment {
    std::string boardModel;
    bool serverSource = true;  // the file-source logic found a download server
    TTabsItemsData coreTables; // installed and offered versions
    SelectPrompts prompts;
    PreActionHost preActions; // executor filled in by the window
};

class TKorSelectInstallForm : public ISkinBackground {
public:
    static constexpr const wchar_t* kClassName = L"TKorSelectInstallForm";

    // Runs OrderCandidates and builds the tree at once; the window itself comes with Create.
    TKorSelectInstallForm(HWND owner, TmiFile& config, const std::vector<int32_t>& candidates,
                          SelectEnvironment environment);
    ~TKorSelectInstallForm() override;
    TKorSelectInstallForm(const TKorSelectInstallForm&) = delete;
    TKorSelectInstallForm& operator=(const TKorSelectInstallForm&) = delete;

    bool Create();
    void SetCaption(const std::string& caption);
    // Shows the window and runs messages until OK or Cancel closes it; the owner is disabled
    // meanwhile. Returns whether the choice was accepted.
    bool ShowModal();
    HWND Hwnd() const { return m_hwnd; }
    void GetSelection(std::vector<int32_t>& items, std::vector<int32_t>& sources) const {
        m_model.GetSelection(items, sources);
    }
    const SelectModel& Model() const { return m_model; }

    void OKSpeedbtnClick();
    void CancelSpeedbtnClick();
    void FatScrollBarVChange(int position);
    void FatScrollBarHChange(int position);

    void PaintBackground(HDC dc, const RECT& formRect) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool FormKeyDown(WPARAM key);
    bool CreateControls();
    void LoadPictures();
    void BuildSkin();
    void UpdateScrollBars();
    void RowClick(int row, RowPart part);
    void QuickButtonClick(int n);
    void ShowDescription(int row);
    void Close();
    void PumpMessages();
    RECT ItemsPanel() const;
    // The panel below the column labels, where the rows and the scroll bars are.
    RECT RowsPanel() const;
    // The column labels stand over their box columns, the rows scrolled across by scrollX.
    void PlaceColumnLabels(int scrollX);

    HWND m_owner;
    HWND m_hwnd = nullptr;
    TmiFile& m_config;
    SelectEnvironment m_env;
    SelectModel m_model;
    SelectLayout m_layout;
    std::vector<std::string> m_tabNames;
    RowGrid m_grid;
    int m_headerHeight = 0; // the column labels' band at the top of the panel
    bool m_closed = false;

    SelectItemArea ItemsArea;
    ScrollBar FatScrollBarV, FatScrollBarH;
    SpeedButton OKSpeedbtn, CancelSpeedbtn;
    Label TypeLabel, RequiredLabel, NoteLabel;
    Label LocalColumnLabel, InternetColumnLabel; // one line each, "Internet" under "Local"
    HWND DescriptionLabel = nullptr;
    std::array<ImageBox, 2> EZImage;
    std::array<SpeedButton, 2> EZLabel;

    UniqueBitmap m_background, m_skin;
    UniqueBitmap m_check, m_uncheck, m_unexpand, m_expand;
    UniqueFont m_treeFont, m_treeHoverFont, m_buttonFont, m_typeFont, m_requiredFont, m_noteFont, m_quickFont;
};

// The entry point of the install-all preparation: shows the window for the candidates (the last
// one the end marker) with the caption, and on OK appends the choice to items and sources.
// Returns whether the user accepted a choice.
bool ShowSelectInstallForm(HWND owner, TKorNetCore* core, TCustomIniFile& config, const std::string& caption,
                           const std::vector<int32_t>& candidatesWithMarker, std::vector<int32_t>& items,
                           std::vector<int32_t>& sources);

} // namespace kor
