#pragma once
// The condition language without a machine: what the evaluator would stumble on in a list, for
// checkers that look at a disc before any machine sees it. The evaluator shares the keyword table
// and the OS-flag rewriting with this file, so the two cannot drift apart.
#include <cstddef>
#include <string>
#include <vector>

namespace kor {

// Tokens a keyword (upper case) needs: 3, 4 for FILEVERSION, 5 for PARTITION; 0 when unknown.
size_t ConditionTokensNeeded(const std::string& keyword);
// The known keywords, upper case.
const std::vector<std::string>& ConditionKeywords();

// The OS-flag shorthands rewritten (MCE, SP forms) and the items joined again as comma text.
std::string RewriteOsFlagText(const std::string& osFlag);

// One line per problem of the list: an empty condition (stray or trailing comma), an unknown
// keyword, too few tokens, an operator that never holds, a number or version that does not read.
// Conditions holding a $(name) macro are checked only for what the macro cannot change.
std::vector<std::string> CheckConditionList(const std::string& list);

} // namespace kor
