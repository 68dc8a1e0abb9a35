/*
 * Holds the selection window's state from Build to OK: the ordered candidates, the document item
 * taken out of them, and the item tree with one SelectRow per node. Build must run first. RowShown
 * indexes m_rows with each ancestor's Row, so that field has to match the node's position in
 * m_tree.Nodes. Clicks and quick buttons change the tree's boxes. Accept turns the checked leaves
 * into parallel item and source lists, and GetSelection hands them out only after an accepted OK.
 * InitialSelection runs the same path with no window and no pre-actions.
 */
#include "Setup/Model/SelectModel.h"

#include <algorithm>

#include "Config/SetupIniLayout.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

namespace {

// Used when [StringTable] OptaneDriverWarning is missing; its literal backslash-n pairs become
// line breaks.
constexpr const char* kOptaneDefault =
    "This will change some BIOS default settings to support Intel Optane Memory.\\n- Click Yes to change "
    "BIOS "
    "default setting and install Optane driver\\n- Click No to KEEP BIOS default setting and install Intel "
    "Rapid Storage Technology driver";
// Default for [StringTable] NeedRSTHotfix. It is shown as rich text, so its <br> and anchors are
// markup.
constexpr const char* kRstDefault =
    "The Intel Rapid Storage Technology driver needs two Windows 7 updates installed first:<br>"
    "<a href=\"https://support.microsoft.com/kb/3020369\">KB3020369</a> and "
    "<a href=\"https://support.microsoft.com/kb/3125574\">KB3125574</a>.<br>"
    "Install them, then run the installation of the driver again.";

// Returns the first existing section among 1..ItemQuantity (default 100, capped) whose type is
// ItemTypeRstDriver; 0 means none.
int32_t FirstRstDriver(TCustomIniFile& config) {
    const int quantity = std::min(config.ReadInteger("Config", "ItemQuantity", 100), kMaxItemQuantity);
    for (int n = 1; n <= quantity; ++n)
        if (config.SectionExists(ItemSection(n)) && ItemTypeOf(config, n) == ItemTypeRstDriver) return n;
    return 0;
}

} // namespace

std::string OptaneWarningText(TCustomIniFile& config) {
    return ReplaceAll(config.ReadString("StringTable", "OptaneDriverWarning", kOptaneDefault), "\\n", "\n");
}

std::string RstHotfixText(TCustomIniFile& config) {
    return config.ReadString("StringTable", "NeedRSTHotfix", kRstDefault);
}

bool TitleRefusesDownload(const std::string& title) {
    // Case-sensitive substring match anywhere in the title.
    for (const char* name : {"CyberLink MediaEspresso", "Norton Internet Security", "Adobe Reader"})
        if (title.find(name) != std::string::npos) return true;
    return false;
}

void CollectSelection(TCustomIniFile& config, ItemTree& tree, const SelectPrompts& prompts,
                      std::vector<int32_t>& items, std::vector<int32_t>& sources) {
    // The lookup scans many sections, so it runs at most once, and only when a kTypeOptaneDriver
    // leaf needs replacing.
    int32_t rst = -1; // looked up once, when first needed
    ForEachLeafOf(tree, [&](ItemInfo& leaf) {
        if (ItemTypeOf(config, leaf.Item) != kTypeOptaneDriver) return;
        // The leaf stays as it is only when it is checked and the prompt exists and answers Yes.
        // Unchecked, no prompt or No all fall through to replacement.
        if (leaf.Checked() && prompts.optaneYes && prompts.optaneYes(OptaneWarningText(config))) return;
        if (rst < 0) rst = FirstRstDriver(config);
        // With no RstDriver item found, the leaf keeps its item but is still forced to the disc
        // source.
        if (rst > 0) {
            LogLine("Install all: Item_" + std::to_string(leaf.Item) + " replaced by Item_" +
                    std::to_string(rst));
            leaf.Item = rst;
        }
        // The replacement comes from the disc, so the row stays one item with one source.
        leaf.CheckLocal = true;
        leaf.CheckInternet = false;
    });
    // Runs after the replacements, so replacement items are checked against the prerequisite too.
    // A cleared leaf drops out of the third pass.
    ForEachLeafOf(tree, [&](ItemInfo& leaf) {
        if (!leaf.Checked() || !prompts.rstPrerequisite || prompts.rstPrerequisite(leaf.Item)) return;
        if (prompts.rstWarning)
            prompts.rstWarning(RstHotfixText(config));
        else
            LogLine("Install all: Item_" + std::to_string(leaf.Item) + " misses its Windows updates");
        leaf.CheckLocal = false;
        leaf.CheckInternet = false;
    });
    // Keeps tree order and one entry per checked leaf in both lists. Local wins when both boxes
    // are set.
    ForEachLeafOf(tree, [&](ItemInfo& leaf) {
        if (!leaf.Checked()) return;
        items.push_back(leaf.Item);
        sources.push_back(leaf.CheckLocal ? kSelectSourceLocal : kSelectSourceInternet);
    });
}

// Resets all state, so a second call rebuilds from scratch. The document item is split off before
// the tree is built, so it never gets a row.
void SelectModel::Build(TCustomIniFile& config, const std::vector<int32_t>& candidates, bool serverSource) {
    m_serverSource = serverSource;
    m_order = OrderCandidates(config, candidates);
    const std::vector<int32_t> rest = SplitDocumentItem(config, m_order, m_document);
    BuildItemTree(config, rest, m_tree);
    m_rows.clear();
    m_expandColumn = false;
    for (const auto& node : m_tree.Nodes) {
        SelectRow row;
        row.node = node.get();
        row.level = node->Level();
        row.required = node->Required;
        // Download is disabled by a refusing title or by SupportUpd being false (default true).
        row.internetDisabled = TitleRefusesDownload(node->Title) ||
                               !config.ReadBool(ItemSection(node->Item), "SupportUpd", true);
        m_rows.push_back(row);
        // Any top-level group makes the expand column appear.
        if (node->TopLevel && node->IsGroup()) m_expandColumn = true;
    }
    m_quickMode = 0;
    m_selectedRow = 0;
    m_accepted = false;
    m_items.clear();
    m_sources.clear();
}

bool SelectModel::RowShown(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return false;
    // Any folded ancestor hides the row; a row with no parent is always shown.
    for (const ItemInfo* p = m_rows[static_cast<size_t>(row)].node->Parent; p != nullptr; p = p->Parent)
        if (!m_rows[static_cast<size_t>(p->Row)].expanded) return false;
    return true;
}

std::vector<int> SelectModel::ShownRows() const {
    std::vector<int> shown;
    for (int i = 0; i < static_cast<int>(m_rows.size()); ++i)
        if (RowShown(i)) shown.push_back(i);
    return shown;
}

bool SelectModel::ClickBox(int row, SelectBox box) {
    if (!RowShown(row)) return false;
    const SelectRow& r = m_rows[static_cast<size_t>(row)];
    if (r.required) return false;
    // The model refuses Internet clicks when the server source is off or the row disables
    // download; the tree-level ClickBox decides the rest.
    if (box == SelectBox::Internet && (!m_serverSource || r.internetDisabled)) return false;
    return kor::ClickBox(*r.node, box);
}

bool SelectModel::ToggleExpand(int row) {
    if (!RowShown(row)) return false;
    SelectRow& r = m_rows[static_cast<size_t>(row)];
    if (!r.node->IsGroup()) return false;
    r.expanded = !r.expanded;
    return true;
}

void SelectModel::QuickButton(TCustomIniFile& config, int button) {
    m_quickMode = NextQuickMode(m_quickMode, button);
    ApplyQuickSelection(config, m_tree, m_quickMode);
}

void SelectModel::SelectRowForDescription(int row) {
    // An out-of-range row is ignored and the previous choice kept.
    if (row >= 0 && static_cast<size_t>(row) < m_rows.size()) m_selectedRow = row;
}

bool SelectModel::Accept(TCustomIniFile& config, const SelectPrompts& prompts, const PreActionHost* host) {
    // Clearing first means a failed or repeated OK never leaves stale lists or a stale accepted
    // flag.
    m_items.clear();
    m_sources.clear();
    m_accepted = false;
    CollectSelection(config, m_tree, prompts, m_items, m_sources);
    if (m_items.empty()) return false;
    m_accepted = true;
    // Pre-actions run only with a host and a non-empty selection.
    if (host) RunPreActions(config, *host, m_items, m_sources);
    return true;
}

void SelectModel::GetSelection(std::vector<int32_t>& items, std::vector<int32_t>& sources) const {
    if (!m_accepted) return;
    items.insert(items.end(), m_items.begin(), m_items.end());
    sources.insert(sources.end(), m_sources.begin(), m_sources.end());
    // The document item goes last, always from the disc, and only when something was chosen.
    if (!m_items.empty() && m_document != 0) {
        items.push_back(m_document);
        sources.push_back(kSelectSourceLocal);
    }
}

std::vector<std::pair<int32_t, int32_t>> InitialSelection(TCustomIniFile& config,
                                                          const std::vector<int32_t>& candidates,
                                                          bool serverSource, const SelectPrompts& prompts) {
    SelectModel model;
    model.Build(config, candidates, serverSource);
    model.Accept(config, prompts, nullptr);
    std::vector<int32_t> items, sources;
    model.GetSelection(items, sources);
    std::vector<std::pair<int32_t, int32_t>> choice;
    // Pairs index by index and stops at the shorter list.
    for (size_t i = 0; i < items.size() && i < sources.size(); ++i)
        choice.emplace_back(items[i], sources[i]);
    return choice;
}

} // namespace kor
