#pragma once
// The matrix of items against profiles, gathered one profile at a time: each profile keeps only
// its cells (item, outcome, reasons, installed version), not its whole run.
#include "Fleet.h"
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kor {

enum class CellState : uint8_t {
    NotRecorded, // the profile's run has no record of the item
    Offered,     // shown on a tab
    Installed,   // shown, with a detected installed version
    Accepted,    // accepted by the filter but shown on no tab (a tab header, an item past the tabs)
    Rejected,    // rejected by the filter, with its reasons
};

// Small on purpose: a matrix of 100,000 profiles holds one of these per item and profile.
struct MatrixCell {
    int32_t item = 0;
    uint32_t reasons = 0;
    uint32_t version = 0; // Installed: its index in the matrix's versions
    CellState state = CellState::NotRecorded;
    bool BrokenLink() const { return (reasons & kLinkReasons) != 0; }
};

struct MatrixColumn {
    std::string name, error; // error: the profile could not be run, no cells
    std::string os, osAlias, model;
    std::vector<MatrixCell> cells; // by item number
    const MatrixCell* Find(int32_t item) const;
};

class ProfileMatrix {
public:
    void Add(const ProfileOutcome& outcome);
    const std::vector<MatrixColumn>& Columns() const { return m_columns; }
    struct Item {
        std::string title;
        int tab = -1; // its Tab value; -1 when it has no section
    };
    // Every item any profile recorded, in item order, as the first profile that has it saw it.
    const std::map<int32_t, Item>& Items() const { return m_items; }
    const std::string& Version(const MatrixCell& cell) const { return m_versions[cell.version]; }
    // Items as rows, profiles as columns: "+" offered, the reason names where rejected, "?" not
    // recorded, "!" in the column of a profile that could not be run; then one line per such
    // profile with its reason.
    std::string Text() const;
    bool AnyBrokenLink() const { return m_broken; }
    size_t Failed() const { return m_failed; }

private:
    std::vector<MatrixColumn> m_columns;
    std::map<int32_t, Item> m_items;
    std::vector<std::string> m_versions;          // each installed version once
    std::map<std::string, uint32_t> m_versionIds; // and its index there
    uint32_t m_stopped = 0;
    bool m_broken = false;
    size_t m_failed = 0;
    DiscRun m_lastBudget; // the script budget's state after the last run (only those fields)
};

} // namespace kor
