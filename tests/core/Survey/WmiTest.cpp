/*
 * Tests the WMI-backed board and hotfix lookups on a simulated machine. They cover the answers
 * these lookups give, how hotfix ids are quoted into WQL queries, and how TWmiData keeps values
 * and formats them. The simulated WMI records each query text so the tests can parse it back.
 */
#include <gtest/gtest.h>

#include "Platform/Sim/SimWmi.h"
#include "Survey/Wmiinfo.h"
#include "SurveyFixture.h"

using namespace kor;

namespace {
// The spaces after some commas must not become part of the hotfix ids.
const char kMachine[] = "[Board]\nWmiBaseBoardProduct=Z170-A PRO\n"
                        "[Hotfixes]\nInstalled=KB2999226, KB3020369,KB3033929,KB4474419\n";
}

TEST(Wmi, BaseBoardProduct) {
    {
        SurveyMachine m(kMachine);
        EXPECT_EQ(TWmiInfo().GetBaseBoardProductWmi(), "Z170-A PRO");
    }
    // With FirmwareRecord=0 the product comes back empty.
    SurveyMachine m("[Board]\nFirmwareRecord=0\n");
    EXPECT_EQ(TWmiInfo().GetBaseBoardProductWmi(), "");
}

// The lookup ignores case but returns the id as WMI stores it. KB30 finds nothing, so matching is
// whole-id, not prefix.
TEST(Wmi, FindHotfixAnswersWithTheIdWmiHolds) {
    SurveyMachine m(kMachine);
    struct Case {
        const char* asked;
        const char* answer;
    } cases[] = {
        {"KB3020369", "KB3020369"},
        {"kb3020369", "KB3020369"}, // found without case, but not equal to what was asked
        {"KB9999999", ""},
        {"", ""},
        {"KB30", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWmiInfo().FindHotfix(c.asked), c.answer) << c.asked;
}

TEST(Wmi, HotfixIdsCannotChangeTheQuery) {
    SurveyMachine m("[Hotfixes]\nInstalled=KB1'2,KB\\3,KB\"4\",KB4474419\n");
    struct Case {
        const char* asked;
        const char* answer;
    } cases[] = {
        {"KB1'2", "KB1'2"},
        {"KB\\3", "KB\\3"},
        {"KB\"4\"", "KB\"4\""},
        {"x' OR HotFixID <> '", ""},
        {"KB4474419' OR '1'='1", ""},
        {"KB4474419\\", ""},
        {"'", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TWmiInfo().FindHotfix(c.asked), c.answer) << c.asked;
    auto queries = SimWmiOf(CurrentMachine())->Queries();
    ASSERT_FALSE(queries.empty());
    // The quote in KB1'2 is escaped with a backslash inside the single-quoted literal.
    EXPECT_EQ(queries[0], "SELECT HotFixID FROM Win32_QuickFixEngineering WHERE HotFixID = 'KB1\\'2'");
    // Every query made stays one well-formed condition on HotFixID.
    for (const std::string& q : queries) {
        WqlQuery parsed;
        ASSERT_TRUE(ParseWql(q, parsed)) << q;
        EXPECT_EQ(parsed.whereProperty, "HotFixID");
    }
    // Backslash, single quote and double quote each get a backslash before them, and the result is
    // wrapped in single quotes.
    EXPECT_EQ(WqlStringLiteral("a'b\"c\\d"), "'a\\'b\\\"c\\\\d'");
}

TEST(Wmi, FirstObjectOnlyAndFailuresLeaveTheMap) {
    SurveyMachine m(kMachine);
    TWmiData data;
    // Only the first returned object is kept, which is KB2999226, the first installed id.
    EXPECT_TRUE(data.RunWmiQuery("SELECT * FROM Win32_QuickFixEngineering"));
    EXPECT_EQ(data["HotFixID"], "KB2999226");
    // A query with no result, or one that does not parse, returns false and leaves the earlier
    // values in place.
    EXPECT_FALSE(data.RunWmiQuery("SELECT HotFixID FROM Win32_QuickFixEngineering WHERE HotFixID = 'KB0'"));
    EXPECT_FALSE(data.RunWmiQuery("SELEC nonsense"));
    EXPECT_EQ(data["HotFixID"], "KB2999226");
    EXPECT_EQ(data["Missing"], "");
    // Reading a missing key inserts it with an empty value.
    EXPECT_EQ(data.Values().count("Missing"), 1u);
}

TEST(Wmi, ValueTexts) {
    WmiValue null{WmiValue::Kind::Null, "", false, {}};
    WmiValue yes{WmiValue::Kind::Boolean, "", true, {}};
    WmiValue no{WmiValue::Kind::Boolean, "", false, {}};
    WmiValue arr{WmiValue::Kind::Array, "", false, {1, 0xDEADBEEF}};
    WmiValue empty{WmiValue::Kind::Array, "", false, {}};
    WmiValue other{WmiValue::Kind::Other, "ignored", false, {}};
    EXPECT_EQ(WmiValueText(null), "NULL");
    EXPECT_EQ(WmiValueText(yes), "TRUE");
    EXPECT_EQ(WmiValueText(no), "FALSE");
    // Array items are printed as 8-digit upper-case hex, separated by commas; an empty array and
    // the Other kind both give "".
    EXPECT_EQ(WmiValueText(arr), "0x00000001,0xDEADBEEF");
    EXPECT_EQ(WmiValueText(empty), "");
    EXPECT_EQ(WmiValueText(other), "");
}
