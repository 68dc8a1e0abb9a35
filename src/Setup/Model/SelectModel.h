#pragma once
// The install-all selection window as a model: the ordered candidates, the item tree with one row
// per node, folding, box clicks, the quick-selection buttons, and what OK turns the boxes into
// (the storage-driver rules, the pre-actions, the result lists). The window draws this and
// forwards events; the dry run of the checker asks it for the choice OK would give at once.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Config/IniFile.h"
#include "Setup/Model/SelectLayout.h"
#include "Setup/Model/SelectOrder.h"
#include "Setup/Model/SelectPreActions.h"
#include "Setup/Model/SelectTree.h"

namespace kor {

inline constexpr int32_t kSelectSourceLocal = 1;
inline constexpr int32_t kSelectSourceInternet = 2;
inline constexpr int32_t kTypeOptaneDriver = 13;

struct SelectRow {
    ItemInfo* node = nullptr;
    int level = 0;
    bool required = false;         // inactive colour, no click handlers
    bool internetDisabled = false; // the "Internet" box shows but takes no click
    bool expanded = true;          // groups start unfolded
};

// The questions OK may ask. Missing answers: the Optane question counts as closed (No), the
// storage prerequisite as met, the warning goes to the log.
struct SelectPrompts {
    std::function<bool(const std::string& text)> optaneYes;  // the Yes/No box; true for Yes
    std::function<void(const std::string& html)> rstWarning; // the rich-text box, caption "Warning"
    std::function<bool(int32_t item)> rstPrerequisite;       // CheckRstPrerequisite
};

// The texts with their built-in defaults ("\n" pairs in the Optane text become line breaks).
std::string OptaneWarningText(TCustomIniFile& config);
std::string RstHotfixText(TCustomIniFile& config);

// Rows whose title names one of these never offer the download box.
bool TitleRefusesDownload(const std::string& title);

// The leaves' choice in tree order: Optane rows are asked about (or replaced by the first
// RstDriver item among Item_1..ItemQuantity when unchecked or declined, from the disc), rows that
// miss the storage prerequisite are warned about and cleared, and every checked leaf gives one
// item with its source.
void CollectSelection(TCustomIniFile& config, ItemTree& tree, const SelectPrompts& prompts,
                      std::vector<int32_t>& items, std::vector<int32_t>& sources);

class SelectModel {
public:
    // Construction: orders the candidates (writing moved items' Tab into config), takes out the
    // document item, builds the tree and its rows. serverSource false hides every "Internet" box.
    void Build(TCustomIniFile& config, const std::vector<int32_t>& candidates, bool serverSource);

    const std::vector<int32_t>& Order() const { return m_order; }
    int32_t DocumentItem() const { return m_document; }
    ItemTree& Tree() { return m_tree; }
    const std::vector<SelectRow>& Rows() const { return m_rows; }
    bool ExpandColumn() const { return m_expandColumn; }
    bool InternetShown() const { return m_serverSource; }

    // Rows on screen: every row whose ancestors are all unfolded, in order.
    std::vector<int> ShownRows() const;
    bool RowShown(int row) const;
    // false when the row takes no clicks (required, or the box is hidden or disabled).
    bool ClickBox(int row, SelectBox box);
    // Folds or unfolds a group's sub-items; false for a row that is no group.
    bool ToggleExpand(int row);

    int QuickMode() const { return m_quickMode; }
    void QuickButton(TCustomIniFile& config, int button);

    int SelectedRow() const { return m_selectedRow; }
    void SelectRowForDescription(int row);

    // OK: clears the results, collects; with at least one item accepted and the pre-actions run.
    // Returns whether it was accepted.
    bool Accept(TCustomIniFile& config, const SelectPrompts& prompts, const PreActionHost* host);
    void Cancel() { m_accepted = false; }
    bool Accepted() const { return m_accepted; }
    const std::vector<int32_t>& SelectedItems() const { return m_items; }
    const std::vector<int32_t>& SelectedSources() const { return m_sources; }
    // Appends the accepted choice, and the document item (disc) when something was chosen.
    void GetSelection(std::vector<int32_t>& items, std::vector<int32_t>& sources) const;

private:
    std::vector<int32_t> m_order;
    int32_t m_document = 0;
    ItemTree m_tree;
    std::vector<SelectRow> m_rows;
    bool m_expandColumn = false;
    bool m_serverSource = true;
    int m_quickMode = 0;
    int m_selectedRow = 0;
    bool m_accepted = false;
    std::vector<int32_t> m_items;
    std::vector<int32_t> m_sources;
};

// The window's choice as if OK were pressed at once (pre-actions not run): (item, source) pairs,
// the document item last. candidates end with the end marker, as the window gets them.
std::vector<std::pair<int32_t, int32_t>> InitialSelection(TCustomIniFile& config,
                                                          const std::vector<int32_t>& candidates,
                                                          bool serverSource, const SelectPrompts& prompts);

} // namespace kor
