// Condition lists checked without a machine, and the OS-flag shorthands the filter rewrites.
#include <gtest/gtest.h>

#include "Enumeration/ConditionCheck.h"

namespace {

using Problems = std::vector<std::string>;

// CheckConditionList reports problems without evaluating anything, one message per problem, each
// quoting the condition it concerns. Placeholders such as $1 and $(SP) pass. An unquoted list is
// split at blanks, so "OSSP >= 2" becomes three conditions and three messages.
TEST(ConditionCheck, ProblemsOfALine) {
    const struct {
        const char* list;
        Problems problems;
    } cases[] = {
        {"\"OSSP >= 2\",\"OSVERSION >= 6.1\",\"DOTNET >= 4.5\",\"HOTFIX = KB3125574\"", {}},
        {"\"FILEVERSION C:\\x.dll >= 1.2.3.4\",\"PARTITION 4 TYPE = GPT\",\"PARTITION 12 SIZE > 100\"", {}},
        {"\"EDITIONID = Professional\",\"NOITEM any 5\",\"GPT = $1\",\"OSSP >= $(SP)\"", {}},
        // Blanks split an unquoted list into single tokens.
        {"OSSP >= 2",
         {"\"OSSP\": OSSP needs 3 tokens, has 1", "\">=\": unknown keyword >= (the condition is ignored)",
          "\"2\": unknown keyword 2 (the condition is ignored)"}},
        {"\"OSVERSON >= 6.1\"", {"\"OSVERSON >= 6.1\": unknown keyword OSVERSON (the condition is ignored)"}},
        {"\"OSSP => 2\"", {"\"OSSP => 2\": operator => never holds"}},
        {"\"GPT = yes\"", {"\"GPT = yes\": yes is not a number (it reads as 0)"}},
        {"\"OSVERSION >= 6.x\"", {"\"OSVERSION >= 6.x\": bad version 6.x"}},
        {"\"FILEVERSION a.dll >= 1.2.x\"", {"\"FILEVERSION a.dll >= 1.2.x\": bad version 1.2.x"}},
        {"\"PARTITION 4 KIND = GPT\"",
         {"\"PARTITION 4 KIND = GPT\": KIND is neither TYPE nor SIZE (nothing is tested)"}},
        {"\"PARTITION 4 TYPE = NTFS\"", {"\"PARTITION 4 TYPE = NTFS\": NTFS is neither MBR nor GPT"}},
        {"\"PARTITION 4 SIZE\"", {"\"PARTITION 4 SIZE\": PARTITION needs 5 tokens, has 3"}},
        {"\"NOITEM = x\"", {"\"NOITEM = x\": x is not an item number"}},
        {"\"OSMCE = 1\",", {"trailing comma"}},
        {",\"OSMCE = 1\"", {"empty condition between commas"}},
        {"\"\"", {"empty condition"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(kor::CheckConditionList(c.list), c.problems);
    }
}

// RewriteOsFlagText turns OS-flag shorthands into quoted conditions. A bare SP asks for service
// pack 0xFFFF, and text with no shorthand, like OSVERSION, passes unchanged. ConditionTokensNeeded
// gives the token count for each keyword and 0 for one it does not know.
TEST(ConditionCheck, OsFlagShorthands) {
    const struct {
        const char* flag;
        const char* rewritten;
    } cases[] = {
        {"MCE,SP1", "\"OSMCE = 1\",\"OSSP = 1\""},
        {">=SP2", "\"OSSP >= 2\""},
        {"SP", "\"OSSP = 0xFFFF\""},
        // A full OSSP condition is mangled: its operator becomes OS.
        {"\"OSSP >= 2\"", "\"OSSP OS  >= 2\""},
        {"OSVERSION", "OSVERSION"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(kor::RewriteOsFlagText(c.flag), c.rewritten);
    }
    EXPECT_EQ(kor::ConditionTokensNeeded("FILEVERSION"), 4u);
    EXPECT_EQ(kor::ConditionTokensNeeded("PARTITION"), 5u);
    EXPECT_EQ(kor::ConditionTokensNeeded("OSSP"), 3u);
    EXPECT_EQ(kor::ConditionTokensNeeded("ossp"), 0u); // keywords arrive upper-cased
}

} // namespace
