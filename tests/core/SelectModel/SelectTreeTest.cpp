/*
 * Checks SelectModel, which builds the selection tree's rows from the candidate list and the
 * SubItems keys. It then tracks each row's local and internet boxes, folding and the quick-select
 * mode. Build must come first: Rows, ShownRows, ClickBox, ToggleExpand and QuickButton all work on
 * the rows it produced, and its last argument decides whether internet boxes are offered. Row
 * numbers index Rows() in depth-first order, whether the row is folded or not.
 */
#include "SelectFixture.h"
#include "Setup/Model/SelectModel.h"

namespace kortest {
namespace {

using kor::SelectBox;
using kor::SelectModel;

// (item, level) of every row, in order.
std::vector<std::pair<int32_t, int>> RowsOf(const SelectModel& model) {
    std::vector<std::pair<int32_t, int>> rows;
    for (const kor::SelectRow& row : model.Rows())
        rows.emplace_back(row.node->Item, row.level);
    return rows;
}

struct TreeCase {
    const char* name;
    std::string ini;
    std::vector<int32_t> candidates;
    std::vector<std::pair<int32_t, int>> rows;
    size_t logLines; // lines that name a left-out sub-item
};

class TreeTest : public SelectTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(TreeTest, Rows) {
    const TreeCase& c = GetParam();
    auto config = Ini(c.ini);
    LogCapture log;
    SelectModel model;
    model.Build(*config, c.candidates, true);
    EXPECT_EQ(RowsOf(model), c.rows);
    // Only lines mentioning BuildItemTree are counted, so other log output leaves the totals
    // alone.
    size_t lines = 0;
    for (const std::string& line : log.Lines())
        if (line.find("BuildItemTree") != std::string::npos) ++lines;
    EXPECT_EQ(lines, c.logLines);
}

// The last candidate ends the list and gets no row, even when it is not -1. Sub-items follow their
// group one level deeper, depth first, and their list may have spaces after commas. A self
// reference or a cycle stops with one log line; a missing or non-numeric sub-item and a missing
// candidate are each left out with a line.
const TreeCase kTreeCases[] = {
    {"LastCandidateGetsNoRow", Item(1) + Item(2) + Item(3), {1, 2, 3}, {{1, 0}, {2, 0}}, 0},
    {"GroupWithTwoSubItems",
     Item(10, {"SubItems=11,12"}) + Item(11) + Item(12) + Item(13),
     {10, 13, -1},
     {{10, 0}, {11, 1}, {12, 1}, {13, 0}},
     0},
    {"NestedGroupsDepthFirst",
     Item(10, {"SubItems=11, 14"}) + Item(11, {"SubItems=12,13"}) + Item(12) + Item(13) + Item(14),
     {10, -1},
     {{10, 0}, {11, 1}, {12, 2}, {13, 2}, {14, 1}},
     0},
    {"DocumentGetsNoRow", Item(1) + Item(2, {"Type=DOCUMENT"}) + Item(3), {1, 2, 3, -1}, {{1, 0}, {3, 0}}, 0},
    {"SubItemsNamingItselfEnds", Item(11, {"SubItems=11"}), {11, -1}, {{11, 0}}, 1},
    {"SubItemsCycleEnds",
     Item(11, {"SubItems=12"}) + Item(12, {"SubItems=11"}),
     {11, -1},
     {{11, 0}, {12, 1}},
     1},
    {"MissingAndBadSubItemsLeftOut",
     Item(10, {"SubItems=11,99,x"}) + Item(11),
     {10, -1},
     {{10, 0}, {11, 1}},
     2},
    {"MissingCandidateLeftOut", Item(1), {55, 1, -1}, {{1, 0}}, 1},
    {"NoCandidates", "", {}, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Select, TreeTest, ::testing::ValuesIn(kTreeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The tree would double at every level, so the row cap is what stops Build at exactly
// kMaxTreeNodes rows.
TEST_F(SelectTest, FanningOutSubItemsStopAtTheRowLimit) {
    // Each level lists the next one twice: 2^20 paths, no cycle.
    std::string ini;
    for (int n = 1; n <= 20; ++n)
        ini += Item(n, {"SubItems=" + std::to_string(n + 1) + "," + std::to_string(n + 1)});
    ini += Item(21);
    auto config = Ini(ini);
    SelectModel model;
    model.Build(*config, {1, -1}, true);
    EXPECT_EQ(model.Rows().size(), kor::kMaxTreeNodes);
}

// Candidates fill rows in order, so the last kept row is item kMaxTreeNodes, and the cut is
// logged.
TEST_F(SelectTest, TenThousandCandidatesStopAtTheRowLimit) {
    std::string ini;
    std::vector<int32_t> candidates;
    for (int n = 1; n <= 10000; ++n) {
        ini += Item(n);
        candidates.push_back(n);
    }
    candidates.push_back(-1);
    auto config = Ini(ini);
    LogCapture log;
    SelectModel model;
    model.Build(*config, candidates, true);
    EXPECT_EQ(model.Rows().size(), kor::kMaxTreeNodes);
    EXPECT_EQ(model.Rows().back().node->Item, static_cast<int32_t>(kor::kMaxTreeNodes));
    EXPECT_TRUE(log.Contains("rows; the rest left out"));
}

// A flat list needs no expand column, while a single group at the top level turns it on; Build can
// run again on the same model with another file.
TEST_F(SelectTest, ExpandColumnOnlyWithATopLevelGroup) {
    auto flat = Ini(Item(1) + Item(2));
    SelectModel model;
    model.Build(*flat, {1, 2, -1}, true);
    EXPECT_FALSE(model.ExpandColumn());
    auto grouped = Ini(Item(1, {"SubItems=2"}) + Item(2));
    model.Build(*grouped, {1, -1}, true);
    EXPECT_TRUE(model.ExpandColumn());
}

// CheckedDef=0 clears the initial local box and other rows start checked; no row starts with its
// internet box set, and Required=1 marks its row.
TEST_F(SelectTest, InitialBoxesFollowCheckedDefAndRequired) {
    auto config = Ini(Item(1) + Item(2, {"CheckedDef=0"}) + Item(3, {"Required=1", "CheckedDef=0"}));
    SelectModel model;
    model.Build(*config, {1, 2, 3, -1}, true);
    const auto& rows = model.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].node->CheckLocal);
    EXPECT_FALSE(rows[1].node->CheckLocal);
    EXPECT_TRUE(rows[2].required);
    for (const auto& row : rows)
        EXPECT_FALSE(row.node->CheckInternet);
}

// A click and the boxes it leaves: (local, internet) per row after the clicks.
struct ClickCase {
    const char* name;
    std::vector<std::pair<int, SelectBox>> clicks; // row, box
    std::vector<std::pair<bool, bool>> boxes;
    bool lastAccepted;
};

class ClickTest : public SelectTest, public ::testing::WithParamInterface<ClickCase> {};

// Rows: 0 group 10 (11, 12 required, 13 with nested 14), 5 plain, 6 Adobe Reader, 7 SupportUpd=0.
const std::string kClickIni = Item(10, {"SubItems=11,12,13", "CheckedDef=0"}) + Item(11, {"CheckedDef=0"}) +
                              Item(12, {"Required=1", "CheckedDef=0"}) +
                              Item(13, {"SubItems=14", "CheckedDef=0"}) + Item(14, {"CheckedDef=0"}) +
                              Item(5) + "[Item_6]\r\nTitle=Adobe Reader XI\r\n" + Item(7, {"SupportUpd=0"}) +
                              Item(8);

// Clicks run in order and only the last click's return value is checked; item 8 is not a candidate
// and gets no row.
TEST_P(ClickTest, Boxes) {
    const ClickCase& c = GetParam();
    auto config = Ini(kClickIni);
    SelectModel model;
    model.Build(*config, {10, 5, 6, 7, -1}, true);
    bool accepted = false;
    for (const auto& [row, box] : c.clicks)
        accepted = model.ClickBox(row, box);
    EXPECT_EQ(accepted, c.lastAccepted);
    std::vector<std::pair<bool, bool>> boxes;
    for (const auto& row : model.Rows())
        boxes.emplace_back(row.node->CheckLocal, row.node->CheckInternet);
    EXPECT_EQ(boxes, c.boxes);
}

// In the table, a group click sets that box on every non-required descendant, and setting one box
// on a row clears the other. Clicking a checked box clears it and every ancestor. A required row,
// an out-of-range row, and an internet click on item 6 (refused by its title) or on a SupportUpd=0
// item are all refused and return false.
constexpr auto L = SelectBox::Local;
constexpr auto I = SelectBox::Internet;
// Rows: 10, 11, 12(required), 13, 14, 5, 6, 7.
const ClickCase kClickCases[] = {
    {"GroupChecksEveryNonRequiredDescendant",
     {{0, L}},
     {{1, 0}, {1, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}},
     true},
    {"GroupInternetToDescendants",
     {{0, I}},
     {{0, 1}, {0, 1}, {0, 0}, {0, 1}, {0, 1}, {1, 0}, {1, 0}, {1, 0}},
     true},
    {"InternetOnALocalRowLeavesOnlyInternet",
     {{5, I}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 0}, {1, 0}},
     true},
    {"LocalOnAnInternetRowLeavesOnlyLocal",
     {{5, I}, {5, L}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}},
     true},
    {"SecondClickClears", {{5, L}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}}, true},
    {"SubItemClearsEveryAncestor",
     {{0, L}, {4, L}},
     {{0, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}},
     true},
    {"RequiredRowTakesNoClick",
     {{2, L}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}},
     false},
    {"DownloadRefusedByTitle",
     {{6, I}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}},
     false},
    {"DownloadRefusedBySupportUpd",
     {{7, I}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}},
     false},
    {"LocalStillWorksWhereDownloadIsRefused",
     {{7, L}},
     {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}},
     true},
    {"RowOutOfRange", {{99, L}}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}}, false},
};

INSTANTIATE_TEST_SUITE_P(Select, ClickTest, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a server source the internet column is hidden, and every internet click fails, even on a
// group row.
TEST_F(SelectTest, NoServerSourceRefusesEveryInternetClick) {
    auto config = Ini(kClickIni);
    SelectModel model;
    model.Build(*config, {10, 5, -1}, false);
    EXPECT_FALSE(model.InternetShown());
    EXPECT_FALSE(model.ClickBox(0, SelectBox::Internet));
    EXPECT_TRUE(model.ClickBox(0, SelectBox::Local));
}

// Each group keeps its own fold state: after folding 13 and then 10, unfolding 10 shows rows 1 to
// 3 but row 4 stays hidden under the still-folded 13. Hidden rows and rows without a group refuse
// toggles, and hidden rows refuse clicks.
TEST_F(SelectTest, FoldingHidesSubItemsAndTheirClicks) {
    auto config = Ini(kClickIni);
    SelectModel model;
    model.Build(*config, {10, 5, -1}, true);
    EXPECT_EQ(model.ShownRows(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(model.ToggleExpand(3)); // the nested group
    EXPECT_EQ(model.ShownRows(), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_TRUE(model.ToggleExpand(0));
    EXPECT_EQ(model.ShownRows(), (std::vector<int>{0, 5}));
    EXPECT_FALSE(model.ClickBox(1, SelectBox::Local));
    EXPECT_FALSE(model.ToggleExpand(3)); // hidden now
    EXPECT_FALSE(model.ToggleExpand(5)); // no group
    EXPECT_TRUE(model.ToggleExpand(0));
    EXPECT_EQ(model.ShownRows(), (std::vector<int>{0, 1, 2, 3, 5}));
}

// These four cases show the mode flipping between 0 and 1 whichever button is pressed.
TEST(SelectQuick, ButtonModes) {
    struct Case {
        int current, button, next;
    } cases[] = {{0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {1, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(kor::NextQuickMode(c.current, c.button), c.next) << c.current << " " << c.button;
}

// Mode 1 keeps only tab-1 items and required rows checked locally and clears every internet box,
// including the earlier internet click on item 2; sub-item 5 ends clear though it is on tab 1.
// Pressing again returns to mode 0, which checks every row locally.
TEST_F(SelectTest, QuickSelectionByModeAndTab) {
    // 1 on tab 1, 2 on tab 2 (Internet only after a click), 3 required on tab 2, group 4 on tab 2
    // with sub-item 5 on tab 1.
    auto config =
        Ini(Item(1, {"Tab=1", "CheckedDef=0"}) + Item(2, {"Tab=2"}) + Item(3, {"Tab=2", "Required=1"}) +
            Item(4, {"Tab=2", "SubItems=5"}) + Item(5, {"Tab=1", "CheckedDef=0"}));
    SelectModel model;
    model.Build(*config, {1, 2, 3, 4, -1}, true);
    ASSERT_TRUE(model.ClickBox(1, SelectBox::Internet));
    EXPECT_EQ(model.QuickMode(), 0);
    model.QuickButton(*config, 1); // mode 1: only tab 1
    EXPECT_EQ(model.QuickMode(), 1);
    std::vector<std::pair<bool, bool>> boxes;
    for (const auto& row : model.Rows())
        boxes.emplace_back(row.node->CheckLocal, row.node->CheckInternet);
    EXPECT_EQ(boxes, (std::vector<std::pair<bool, bool>>{{1, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}}));
    model.QuickButton(*config, 1); // pressed again: back to mode 0, everything
    EXPECT_EQ(model.QuickMode(), 0);
    boxes.clear();
    for (const auto& row : model.Rows())
        boxes.emplace_back(row.node->CheckLocal, row.node->CheckInternet);
    EXPECT_EQ(boxes, (std::vector<std::pair<bool, bool>>{{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}}));
}

} // namespace
} // namespace kortest
