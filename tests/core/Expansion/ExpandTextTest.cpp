/*
 * Checks ExpandText, which replaces each $(name) marker in a text with a value looked up for an
 * item, using a parsed config and a set of machine names. Values found are expanded again. The
 * fixture parses kConfig into a TmiFile and keeps a MachineNames value that a test may change
 * before it calls Expand. Later tests bound the time and output size for values that refer to
 * themselves, and for very deep or very long markers. The last test calls the global overload,
 * which uses the process-wide config reader and names.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Config/ConfigReader.h"
#include "Config/TextExpansion.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// Values here are expanded in turn: Self, Loop, A/B and Twice refer to themselves or each other,
// Open ends in an unclosed marker, and OsLine, SysLine and LowerReserved hold bare reserved words.
const char* const kConfig = "[StringTable]\r\n"
                            "SetupTitle=$(Model_Name) Support\r\n"
                            "Greeting=Hello $(Name)\r\n"
                            "Name=World\r\n"
                            "OsLine=OS_Name\r\n"
                            "SysLine=System_Name\r\n"
                            "LowerReserved=model_name\r\n"
                            "Empty=\r\n"
                            "Self=a$(Self)\r\n"
                            "Loop=$(Loop)\r\n"
                            "A=$(B)\r\n"
                            "B=$(A)\r\n"
                            "Twice=$(Twice)$(Twice)\r\n"
                            "Open=$(\r\n"
                            "[Item_5]\r\n"
                            "Title=Audio Driver\r\n"
                            "Nested=$(Title) v1\r\n"
                            "Reserved=OS_Name\r\n";

class ExpandTextTest : public ::testing::Test {
protected:
    std::unique_ptr<TmiFile> config = TmiFile::FromText(kConfig);
    // The order is system product, board product, OS name: Model_Name and System_Name give the
    // first, OS_Name gives the third, and Model_Name falls back to the second when the first is
    // empty.
    MachineNames names{"Sys Product", "Board Product", "Windows 10 64"};
    // Item 0 reads [StringTable], where an undefined name expands to itself, as it also does for
    // item -3; item 5 reads [Item_5], where an undefined key expands to nothing.
    std::string Expand(int item, std::string_view text) { return ExpandText(*config, names, item, text); }
};

struct Case {
    int item;
    const char* text;
    const char* expected;
};

} // namespace

TEST_F(ExpandTextTest, LookUpsAndReservedNames) {
    const Case cases[] = {
        {0, "", ""},
        {5, "", ""},
        {0, "plain text", "plain text"},
        {5, "Installing $(Title)", "Installing Audio Driver"},
        {0, "Installing $(Title)", "Installing Title"}, // undefined string-table name: itself
        {5, "$(Foo)x", "x"},                            // undefined item key: empty
        {-3, "$(Foo)", "Foo"},
        {0, "$(SetupTitle)", "Sys Product Support"},
        {0, "$(Model_Name)", "Sys Product"}, // undefined, its own name is reserved
        {5, "$(Model_Name)", ""},            // in an item only defined keys count
        {5, "$(Reserved)", "Windows 10 64"},
        {0, "$(OsLine) / $(SysLine)", "Windows 10 64 / Sys Product"},
        {0, "$(LowerReserved)", "model_name"}, // reserved words are case-sensitive
        {0, "$(name)", "World"},               // keys are not
        {0, "$(Greeting)!", "Hello World!"},
        {5, "$(Nested)", "Audio Driver v1"},
        {0, "$(Empty)x", "x"},
        {0, "$(Name) and $(Name)", "World and World"},
        {0, "$()x", "x"},
        {0, "$($(Name))", "World"}, // the inner "$(Name" is undefined and stays, then resolves
        {0, "cost $(", "cost $("},
        {0, ") then $(", ") then $("},
        {0, "a) $(Name", "a) $(Name"},
        {0, "$(Open)", "$("},
        {0, "$(Open))", ""}, // "$()" is then the empty name
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.item, c.text), c.expected) << c.item << " " << c.text;
}

TEST_F(ExpandTextTest, ModelNameFallsBackToTheBoardProduct) {
    names.systemProduct.clear();
    EXPECT_EQ(Expand(0, "$(SetupTitle)"), "Board Product Support");
    // System_Name has no board fallback, so SysLine yields nothing and only the bar is left.
    EXPECT_EQ(Expand(0, "$(SysLine)|"), "|");
}

TEST_F(ExpandTextTest, SelfReferenceAndMutualRecursionEnd) {
    kortest::LogCapture log;
    // Each input is timed and sized on its own; the size bound is the input plus
    // kMaxExpansionGrowth, with 64 bytes of slack.
    const std::string text[] = {"$(Loop)", "$(A)", "$(Self)", "$(Twice)", "x$(Self)$(A)$(Twice)"};
    for (const std::string& t : text) {
        const auto start = std::chrono::steady_clock::now();
        const std::string out = Expand(0, t);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 3.0) << t;
        EXPECT_LE(out.size(), t.size() + kMaxExpansionGrowth + 64) << t;
    }
    EXPECT_EQ(Expand(0, "$(Loop)"), "$(Loop)");
    const std::string mutual = Expand(0, "$(A)");
    // Where the cut-off falls decides which of the pair is left unexpanded, so either marker
    // passes.
    EXPECT_TRUE(mutual == "$(A)" || mutual == "$(B)") << mutual;
    EXPECT_TRUE(log.Contains("Macro expansion stopped"));
    const std::string self = Expand(0, "$(Self)");
    // Self=a$(Self) adds one 'a' per round before the marker, so the stopped result starts with a
    // run of a's and still holds the marker.
    EXPECT_EQ(self.substr(0, 8), "aaaaaaaa");
    EXPECT_NE(self.find("$(Self)"), std::string::npos);
}

TEST_F(ExpandTextTest, DeepNestingAndHugeNames) {
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "$(";
    // Each innermost $(x) names an undefined entry and becomes x, so peeling all 10000 levels
    // leaves x, and this must finish inside the time limit.
    deep += "x";
    deep += std::string(10000, ')');
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Expand(0, deep), "x");
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);

    const std::string bigName(1024 * 1024, 'n');
    // A 1 MiB undefined name comes back as itself at item 0 and as nothing in an item section;
    // without a closing parenthesis the text is left as it is.
    EXPECT_EQ(Expand(0, "$(" + bigName + ")"), bigName);
    EXPECT_EQ(Expand(5, "<$(" + bigName + ")>"), "<>");
    const std::string unterminated = "$(" + bigName;
    EXPECT_EQ(Expand(0, unterminated), unterminated);

    std::string opens;
    for (int i = 0; i < 100000; ++i)
        opens += "$(";
    start = std::chrono::steady_clock::now();
    // No marker ever closes, so the text comes back unchanged; the limit catches work that grows
    // with the number of openers.
    EXPECT_EQ(Expand(0, ")" + opens), ")" + opens);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

TEST(ExpandTextGlobal, UsesConfigReaderAndTheProcessNames) {
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(sim.Get().Files().WriteFile("C:\\Setup.ini", kConfig));
    // Releasing first drops any reader still held, so GetConfigReader loads this file.
    ReleaseConfigReader();
    ASSERT_TRUE(GetConfigReader("C:\\Setup.ini"));
    // An empty system product makes Model_Name use the board product, Board X.
    SetMachineNames({"", "Board X", "Windows 7"});
    EXPECT_EQ(ExpandText(0, "$(SetupTitle) on $(OsLine)"), "Board X Support on Windows 7");
    EXPECT_EQ(ExpandText(5, "$(Title)"), "Audio Driver");
    ReleaseConfigReader();
    // Without a configuration every string-table name is its own text.
    EXPECT_EQ(ExpandText(0, "$(Greeting)"), "Greeting");
    EXPECT_EQ(ExpandText(5, "$(Title)"), "");
    SetMachineNames({});
}
