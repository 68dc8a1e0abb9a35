/*
 * Tests how SelectModel turns a selection dialog's rows into (item, source) pairs to install,
 * where source 1 is the disc and 2 the Internet. Build lays out rows from the configuration and an
 * item list ended by -1. ClickBox toggles a row's disc or Internet box, Accept runs the storage
 * prompts and collects the choice, and GetSelection appends it. Answers scripts the prompt replies
 * and counts how often each prompt fires. Choice drops the caller's leading pair and returns the
 * rest.
 */
#include "SelectFixture.h"
#include "Setup/Model/SelectModel.h"

namespace kortest {
namespace {

using kor::SelectBox;
using kor::SelectModel;
using Pairs = std::vector<std::pair<int32_t, int32_t>>;

struct Answers {
    int optaneAsked = 0;
    bool optaneAnswer = true;
    int rstWarnings = 0;
    std::vector<int32_t> missingUpdates; // items whose storage prerequisite fails
    kor::SelectPrompts Prompts() {
        kor::SelectPrompts p;
        // The Optane prompt text must name Optane and must not contain the two characters
        // backslash and n.
        p.optaneYes = [this](const std::string& text) {
            ++optaneAsked;
            EXPECT_NE(text.find("Optane"), std::string::npos);
            EXPECT_EQ(text.find("\\n"), std::string::npos);
            return optaneAnswer;
        };
        p.rstWarning = [this](const std::string&) { ++rstWarnings; };
        p.rstPrerequisite = [this](int32_t item) {
            // An item's storage prerequisite passes unless the item is listed in missingUpdates.
            return std::find(missingUpdates.begin(), missingUpdates.end(), item) == missingUpdates.end();
        };
        return p;
    }
};

Pairs Choice(SelectModel& model) {
    // Seeding 42/9 checks that GetSelection appends rather than replaces, which is why Choice
    // starts at index 1.
    std::vector<int32_t> items{42}, sources{9}; // what the caller held before stays first
    model.GetSelection(items, sources);
    EXPECT_EQ(items.size(), sources.size());
    Pairs pairs;
    for (size_t i = 1; i < items.size(); ++i)
        pairs.emplace_back(items[i], sources[i]);
    return pairs;
}

const std::string kStorageBase =
    "[Config]\r\nItemQuantity=20\r\n" + Item(1) + Item(2, {"Type=OptaneDriver"}) + Item(3);
const std::string kStorageIni = kStorageBase + Item(7, {"Type=RstDriver"}) + Item(9, {"Type=RstDriver"});

struct OptaneCase {
    const char* name;
    bool checked;
    SelectBox box;
    bool answer;
    bool withRst;
    int asked;
    Pairs choice;
};

class OptaneTest : public SelectTest, public ::testing::WithParamInterface<OptaneCase> {};

TEST_P(OptaneTest, Storage) {
    const OptaneCase& c = GetParam();
    // Without RST drivers, item 7 is a plain driver, so answering No has nothing to swap in and
    // the Optane item stays.
    auto config = Ini(c.withRst ? kStorageIni : kStorageBase + Item(7, {"Type=Driver"}));
    SelectModel model;
    model.Build(*config, {1, 2, -1}, true);
    // Row 1 holds the Optane item 2: a disc click unchecks it, while an Internet click on a
    // checked row switches it to download.
    if (!c.checked) model.ClickBox(1, SelectBox::Local);
    if (c.checked && c.box == SelectBox::Internet) model.ClickBox(1, SelectBox::Internet);
    Answers answers;
    answers.optaneAnswer = c.answer;
    EXPECT_TRUE(model.Accept(*config, answers.Prompts(), nullptr));
    EXPECT_EQ(answers.optaneAsked, c.asked);
    EXPECT_EQ(Choice(model), c.choice);
}

// Answering No swaps the Optane item for the first RST driver, 7 rather than 9, always from the
// disc even when the row was set to download. An unchecked Optane row adds that driver without
// asking.
const OptaneCase kOptaneCases[] = {
    {"YesKeepsOptane", true, SelectBox::Local, true, true, 1, {{1, 1}, {2, 1}}},
    {"YesKeepsTheDownload", true, SelectBox::Internet, true, true, 1, {{1, 1}, {2, 2}}},
    {"NoTakesTheFirstRstDriver", true, SelectBox::Local, false, true, 1, {{1, 1}, {7, 1}}},
    {"NoOnADownloadRowGivesOnePairFromTheDisc", true, SelectBox::Internet, false, true, 1, {{1, 1}, {7, 1}}},
    {"UncheckedAddsRstWithoutAsking", false, SelectBox::Local, true, true, 0, {{1, 1}, {7, 1}}},
    {"WithoutRstDriverOptaneStays", true, SelectBox::Local, false, false, 1, {{1, 1}, {2, 1}}},
};

INSTANTIATE_TEST_SUITE_P(Select, OptaneTest, ::testing::ValuesIn(kOptaneCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectTest, MissingStorageUpdatesClearTheRowWithAWarning) {
    auto config = Ini(kStorageIni);
    SelectModel model;
    model.Build(*config, {1, 3, -1}, true);
    Answers answers;
    // Item 3 fails its prerequisite, so its row is cleared with exactly one warning and only item
    // 1 remains.
    answers.missingUpdates = {3};
    EXPECT_TRUE(model.Accept(*config, answers.Prompts(), nullptr));
    EXPECT_EQ(answers.rstWarnings, 1);
    EXPECT_EQ(Choice(model), (Pairs{{1, 1}}));
}

TEST_F(SelectTest, GroupIsAHeadingOnlyItsSubItemsAreChosen) {
    auto config = Ini(Item(10, {"SubItems=11,12", "CheckedDef=0"}) + Item(11, {"CheckedDef=0"}) +
                      Item(12, {"CheckedDef=0"}));
    SelectModel model;
    // Item 10 is a group: checking its row chooses its sub-items 11 and 12 from the disc, never
    // item 10 itself.
    model.Build(*config, {10, -1}, true);
    ASSERT_TRUE(model.ClickBox(0, SelectBox::Local));
    Answers answers;
    EXPECT_TRUE(model.Accept(*config, answers.Prompts(), nullptr));
    EXPECT_EQ(Choice(model), (Pairs{{11, 1}, {12, 1}}));
}

TEST_F(SelectTest, DocumentComesLastFromTheDiscOnlyWithAChoice) {
    auto config = Ini(Item(1) + Item(2, {"Type=Document"}) + Item(3, {"CheckedDef=0"}));
    SelectModel model;
    // Only items 1 and 3 make rows, because the document is held apart and item 4 has no section.
    // The document is chosen last, from the disc.
    model.Build(*config, {2, 1, 3, 4, -1}, true); // item 4 has no section: no row
    ASSERT_EQ(model.Rows().size(), 2u);
    ASSERT_TRUE(model.ClickBox(1, SelectBox::Internet));
    Answers answers;
    EXPECT_TRUE(model.Accept(*config, answers.Prompts(), nullptr));
    EXPECT_EQ(model.DocumentItem(), 2);
    EXPECT_EQ(Choice(model), (Pairs{{1, 1}, {3, 2}, {2, 1}}));

    // With every row unchecked, Accept fails, Accepted stays false and nothing is chosen, not even
    // the document.
    model.ClickBox(0, SelectBox::Local); // nothing checked any more
    model.ClickBox(1, SelectBox::Internet);
    EXPECT_FALSE(model.Accept(*config, answers.Prompts(), nullptr));
    EXPECT_FALSE(model.Accepted());
    EXPECT_EQ(Choice(model), Pairs{});
}

TEST_F(SelectTest, RequiredKeepsItsDefaultAndCancelGivesNothing) {
    auto config = Ini(Item(1, {"Required=1"}) + Item(2, {"Required=1", "CheckedDef=0"}) + Item(3));
    SelectModel model;
    model.Build(*config, {1, 2, 3, -1}, true);
    // Required rows refuse clicks and keep their defaults: item 1 stays chosen and item 2 stays
    // unchosen.
    EXPECT_FALSE(model.ClickBox(0, SelectBox::Local));
    EXPECT_FALSE(model.ClickBox(1, SelectBox::Local));
    Answers answers;
    EXPECT_TRUE(model.Accept(*config, answers.Prompts(), nullptr));
    EXPECT_EQ(Choice(model), (Pairs{{1, 1}, {3, 1}}));
    // Cancel empties the selection even after a successful Accept.
    model.Cancel();
    EXPECT_EQ(Choice(model), Pairs{});
}

TEST_F(SelectTest, InitialSelectionIsWhatOkGivesAtOnce) {
    auto config = Ini("[Config]\r\nItemQuantity=20\r\n" + Item(4, {"Tab=2", "SilentAfter=-1"}) +
                      Item(5, {"Type=OptaneDriver"}) + Item(6, {"CheckedDef=0"}) +
                      Item(7, {"Type=RstDriver"}) + Item(8, {"Type=Document"}));
    Answers answers;
    answers.optaneAnswer = false;
    // Declining Optane puts RST driver 7 first, ahead of item 4, while item 5 is dropped, item 6
    // stays unchecked by default and document 8 comes last.
    const Pairs choice = kor::InitialSelection(*config, {4, 5, 6, 8, -1}, true, answers.Prompts());
    EXPECT_EQ(choice, (Pairs{{7, 1}, {4, 1}, {8, 1}}));
    EXPECT_EQ(answers.optaneAsked, 1);
}

} // namespace
} // namespace kortest
