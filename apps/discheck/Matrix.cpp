/*
 * Builds the profile matrix one run outcome at a time and renders it as tab-separated text. Add
 * turns a run's records into a column of cells sorted and deduplicated by item, which Find
 * searches by binary search; a failed run adds an empty column carrying its error. Item titles and
 * tabs come from the first run that records each item. Installed versions are stored once each,
 * and cells hold an id into that list.
 */
#include "Matrix.h"

#include <algorithm>

#include "Config/SetupIniLayout.h"
#include "Report.h"

namespace kor {

// Binary search that needs the cells sorted by item, as Add leaves them; returns null when the
// item is absent.
const MatrixCell* MatrixColumn::Find(int32_t item) const {
    auto it = std::lower_bound(cells.begin(), cells.end(), item,
                               [](const MatrixCell& c, int32_t n) { return c.item < n; });
    return it != cells.end() && it->item == item ? &*it : nullptr;
}

void ProfileMatrix::Add(const ProfileOutcome& outcome) {
    MatrixColumn column;
    column.name = outcome.name;
    column.error = outcome.error;
    if (!outcome.error.empty()) {
        ++m_failed;
        m_columns.push_back(std::move(column));
        return;
    }
    const DiscRun& run = outcome.run;
    column.os = run.versionString;
    column.osAlias = run.osAlias;
    column.model = run.model;
    std::vector<int> shown;
    for (const std::vector<int>& tab : run.tabItems)
        shown.insert(shown.end(), tab.begin(), tab.end());
    std::sort(shown.begin(), shown.end());
    for (const InvalidItem& r : run.records) {
        MatrixCell cell;
        cell.item = r.ItemIndex;
        cell.reasons = r.Reasons;
        // The state is chosen in order: rejected, accepted but on no tab, installed, then offered.
        if (!r.Accepted)
            cell.state = CellState::Rejected;
        else if (!std::binary_search(shown.begin(), shown.end(), r.ItemIndex))
            cell.state = CellState::Accepted;
        else if (auto v = run.installed.find(r.ItemIndex); v != run.installed.end()) {
            cell.state = CellState::Installed;
            // Each distinct version string is stored once, and its id is its index in m_versions;
            // the first version seen gets 0, and a repeat returns the existing id.
            auto [id, added] = m_versionIds.emplace(v->second, static_cast<uint32_t>(m_versions.size()));
            if (added) m_versions.push_back(v->second);
            cell.version = id->second;
        } else
            cell.state = CellState::Offered;
        m_broken = m_broken || cell.BrokenLink();
        // Only the first run to record an item sets its title and tab; later runs do not overwrite
        // them.
        if (!m_items.count(r.ItemIndex)) {
            Item& item = m_items[r.ItemIndex];
            if (auto title = run.titles.find(r.ItemIndex); title != run.titles.end())
                item.title = title->second;
            if (auto tab = run.tabs.find(r.ItemIndex); tab != run.tabs.end()) item.tab = tab->second;
        }
        column.cells.push_back(cell);
    }
    // The sort is what Find needs, and std::unique removes only adjacent duplicates, so it must
    // follow the sort.
    std::sort(column.cells.begin(), column.cells.end(),
              [](const MatrixCell& a, const MatrixCell& b) { return a.item < b.item; });
    // A repeated record of one item keeps its first.
    column.cells.erase(std::unique(column.cells.begin(), column.cells.end(),
                                   [](const MatrixCell& a, const MatrixCell& b) { return a.item == b.item; }),
                       column.cells.end());
    // Stopped scripts are summed over all runs, but the budget is taken from the most recently
    // added run alone.
    m_stopped += run.scriptsStopped;
    m_lastBudget.scriptBudgetMs = run.scriptBudgetMs;
    m_lastBudget.scriptBudgetSpent = run.scriptBudgetSpent;
    column.cells.shrink_to_fit();
    m_columns.push_back(std::move(column));
}

std::string ProfileMatrix::Text() const {
    std::string out = "Item";
    for (const MatrixColumn& column : m_columns)
        out += "\t" + column.name;
    out += "\n";
    for (const auto& [n, item] : m_items) {
        out += ItemSection(n);
        for (const MatrixColumn& column : m_columns) {
            out += "\t";
            const MatrixCell* cell = column.Find(n);
            // One mark per column: "!" for a failed profile, "?" when nothing was recorded, reason
            // names when rejected, and "+" for any other state.
            if (!column.error.empty())
                out += "!";
            else if (!cell)
                out += "?";
            else if (cell->state == CellState::Rejected)
                out += ReasonNames(cell->reasons);
            else
                out += "+";
        }
        out += "\n";
    }
    for (const MatrixColumn& column : m_columns)
        if (!column.error.empty()) out += "Profile " + column.name + " not run: " + column.error + "\n";
    // A stopped-scripts line is written only when some run stopped scripts.
    if (m_stopped && !m_columns.empty()) out += ScriptStoppedLine(m_stopped, m_lastBudget);
    return out;
}

} // namespace kor
