/*
 * Checks OrderCandidates and SplitDocumentItem. OrderCandidates rearranges the candidate list by
 * each item's SilentAfterTab, SilentAfter and SilentBefore keys and writes a moved item's new tab
 * back into the loaded ini. SplitDocumentItem pulls Document-type items out of the list. In every
 * case that has a trailing -1, the -1 stays last.
 */
#include <algorithm>
#include <chrono>

#include "SelectFixture.h"
#include "Setup/Model/SelectOrder.h"

namespace kortest {
namespace {

using kor::OrderCandidates;

// One table row holds the ini text, the candidate list passed in and the list expected back.
struct OrderCase {
    const char* name;
    std::string ini;
    std::vector<int32_t> candidates;
    std::vector<int32_t> expected;
};

class OrderTest : public SelectTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OrderTest, Orders) {
    const OrderCase& c = GetParam();
    auto config = Ini(c.ini);
    EXPECT_EQ(OrderCandidates(*config, c.candidates), c.expected);
}

// SilentAfterTab moves an item before the first candidate on a later tab, or before the last entry
// when no such tab exists. SilentAfter=-1 means before the last entry, so in a list without -1 the
// real last item plays that part. Keys naming a non-candidate change nothing, items pointing at
// each other still end, and SilentBefore beats SilentAfter.
const OrderCase kOrderCases[] = {
    {"AfterTabMovesBeforeFirstLaterTab",
     Item(5, {"Tab=1", "SilentAfterTab=1"}) + Item(6, {"Tab=1"}) + Item(7, {"Tab=2"}) + Item(8, {"Tab=2"}),
     {5, 6, 7, 8, -1},
     {6, 5, 7, 8, -1}},
    {"AfterTabWithoutAnchorGoesBeforeTheLast",
     Item(5, {"Tab=1", "SilentAfterTab=3"}) + Item(6, {"Tab=1"}) + Item(7, {"Tab=2"}),
     {5, 6, 7, -1},
     {6, 7, 5, -1}},
    {"SilentAfterMinusOneIsSecondToLast",
     Item(1, {"SilentAfter=-1"}) + Item(2) + Item(3),
     {1, 2, 3},
     {2, 1, 3}},
    {"SilentAfterMinusOneOnTheLastMovesBeforeIt", Item(1) + Item(2, {"SilentAfter=-1"}), {1, 2}, {2, 1}},
    {"SilentBeforeNonCandidateChangesNothing",
     Item(1, {"SilentBefore=9"}) + Item(2) + Item(3),
     {1, 2, 3, -1},
     {1, 2, 3, -1}},
    {"SilentBeforeCandidate", Item(1) + Item(2) + Item(3, {"SilentBefore=1"}), {1, 2, 3, -1}, {3, 1, 2, -1}},
    {"SilentAfterCandidate", Item(1, {"SilentAfter=3"}) + Item(2) + Item(3), {1, 2, 3, -1}, {2, 3, 1, -1}},
    {"SilentAfterPointingAtEachOtherEnds",
     Item(1, {"SilentAfter=2"}) + Item(2, {"SilentAfter=1"}) + Item(3),
     {1, 2, 3, -1},
     {1, 2, 3, -1}},
    {"SilentBeforePointingAtEachOtherEnds",
     Item(1, {"SilentBefore=2"}) + Item(2, {"SilentBefore=1"}) + Item(3),
     {1, 2, 3, -1},
     {2, 1, 3, -1}},
    {"SilentBeforeItselfStays", Item(1) + Item(2, {"SilentBefore=2"}), {1, 2, -1}, {1, 2, -1}},
    {"SilentBeforeWinsOverSilentAfter",
     Item(1) + Item(2) + Item(3, {"SilentBefore=1", "SilentAfter=2"}),
     {1, 2, 3, -1},
     {3, 1, 2, -1}},
    {"MissingItemsStayWhereTheyAre", Item(1, {"SilentAfter=-1"}), {77, 1, 78, -1}, {77, 78, 1, -1}},
    {"Empty", "", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Select, OrderTest, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Besides moving item 5, the SilentAfterTab value 3 replaces its Tab key in the loaded copy; item
// 6 keeps its tab.
TEST_F(SelectTest, AfterTabWritesTheTabIntoTheMemoryCopy) {
    auto config = Ini(Item(5, {"Tab=1", "SilentAfterTab=3"}) + Item(6, {"Tab=1"}));
    OrderCandidates(*config, {5, 6, -1});
    EXPECT_EQ(config->ReadInteger("Item_5", "Tab", 0), 3);
    EXPECT_EQ(config->ReadInteger("Item_6", "Tab", 0), 1);
}

// Every item carries all three keys and SilentAfter chains, so the test checks only that the call
// ends within 20 seconds, that -1 stays last and that the result is a permutation of the input.
TEST_F(SelectTest, TenThousandCandidatesEndSoonAndKeepEveryEntry) {
    std::string ini;
    std::vector<int32_t> candidates;
    for (int n = 1; n <= 10000; ++n) {
        ini += Item(n, {"Tab=" + std::to_string(n % 5), "SilentAfterTab=" + std::to_string(n % 3),
                        "SilentAfter=" + std::to_string(n % 7 == 0 ? -1 : n + 1)});
        candidates.push_back(n);
    }
    candidates.push_back(-1);
    auto config = Ini(ini);
    const auto start = std::chrono::steady_clock::now();
    std::vector<int32_t> order = OrderCandidates(*config, candidates);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(order.back(), -1);
    std::sort(order.begin(), order.end());
    std::sort(candidates.begin(), candidates.end());
    EXPECT_EQ(order, candidates);
}

// Type is compared without case. Document items leave the list, the out value takes the last one
// found, and a list with none resets it to 0 rather than keeping 3.
TEST_F(SelectTest, DocumentItemsLeaveTheOrderAndTheLastOneCounts) {
    auto config = Ini(Item(1) + Item(2, {"Type=Document"}) + Item(3, {"Type=document"}) + Item(4));
    int32_t document = -5;
    EXPECT_EQ(kor::SplitDocumentItem(*config, {1, 2, 3, 4, -1}, document), (std::vector<int32_t>{1, 4, -1}));
    EXPECT_EQ(document, 3);
    EXPECT_EQ(kor::SplitDocumentItem(*config, {1, 4, -1}, document), (std::vector<int32_t>{1, 4, -1}));
    EXPECT_EQ(document, 0);
}

} // namespace
} // namespace kortest
