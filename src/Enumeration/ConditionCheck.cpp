/*
 * Checks a condition list without touching a machine. It reports each entry the evaluator would
 * ignore, fail or misread. The kKeywords table supplies the token counts and keyword list that the
 * evaluator also reads. CheckConditionList splits the comma text and reports empty entries.
 * CheckCondition tokenizes each remaining entry with the evaluator's SplitConditionTokens. It then
 * checks, in order, the keyword, the token count, the operator and the form of the value.
 * RewriteOsFlagText turns OS-flag shorthand into OSSP and OSMCE conditions for the evaluator.
 */
#include "Enumeration/ConditionCheck.h"

#include <algorithm>

#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Text.h"

namespace kor {

namespace {

// The token count includes the keyword itself: "FILEVERSION path op version" is 4.
struct KeywordRow {
    const char* name;
    size_t tokens;
};
const KeywordRow kKeywords[] = {
    {"OSSP", 3},          {"OSMCE", 3},     {"OS64BIT", 3}, {"GPT", 3},       {"OSVERSION", 3},
    {"FILEVERSION", 4},   {"DOTNET", 3},    {"HOTFIX", 3},  {"PARTITION", 5}, {"GOOGLECHROME", 3},
    {"GOOGLETOOLBAR", 3}, {"EDITIONID", 3}, {"NOITEM", 3},
};

// These are the seven operators Compare accepts; any other makes the condition false.
bool IsOperator(const std::string& op) {
    return op == "=" || op == "==" || op == ">" || op == ">=" || op == "<" || op == "<=" || op == "!=";
}

// Decimal, "$" hex or "0x" hex, as the evaluator's number tokens.
bool IsNumberToken(const std::string& text) {
    // Hex needs 1 to 16 digits after its prefix, so "$" or "0x1G" fails, as does any decimal that
    // ParseDecimal64 rejects.
    std::string_view hex;
    if (StartsWith(text, "$"))
        hex = std::string_view(text).substr(1);
    else if (StartsWith(text, "0x") || StartsWith(text, "0X"))
        hex = std::string_view(text).substr(2);
    else {
        int64_t value = 0;
        return ParseDecimal64(text, value);
    }
    return !hex.empty() && hex.size() <= 16 &&
           std::all_of(hex.begin(), hex.end(), [](char c) { return HexDigit(c) >= 0; });
}

bool IsDecimal(const std::string& text) {
    int64_t value = 0;
    return ParseDecimal64(text, value);
}

// Each part of the three-part OS form reads as a number (a missing part is 0).
bool IsOsVersionForm(const std::string& text) {
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        // Only two dots split the text; the third part takes the rest, so "10.0.19041.1" fails
        // because "19041.1" is not decimal.
        size_t dot = part < 2 ? text.find('.', start) : std::string::npos;
        std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsDecimal(piece)) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
    return true;
}

// The token count is checked on the unexpanded text, before the macro test skips the rest. HOTFIX
// and EDITIONID get no value check beyond their operator.
std::string CheckCondition(const std::string& condition) {
    const std::vector<std::string> t = SplitConditionTokens(Trim(condition));
    const std::string keyword = UpperCase(t[0]);
    const size_t needed = ConditionTokensNeeded(keyword);
    if (needed == 0) return "unknown keyword " + t[0] + " (the condition is ignored)";
    if (t.size() < needed)
        return keyword + " needs " + std::to_string(needed) + " tokens, has " + std::to_string(t.size());
    // A macro may stand for any token; its text is not known here.
    if (condition.find("$(") != std::string::npos) return {};
    // FILEVERSION's operator is t[2] and PARTITION's is t[3]; every other keyword has it at t[1].
    // The value is the last required token, so extra tokens are ignored.
    const std::string& op = keyword == "FILEVERSION" || keyword == "PARTITION" ? t[needed - 2] : t[1];
    if (keyword != "NOITEM" && !IsOperator(op)) return "operator " + op + " never holds";
    const std::string& value = t[needed - 1];
    if (keyword == "OSSP" || keyword == "OSMCE" || keyword == "OS64BIT" || keyword == "GPT" ||
        keyword == "GOOGLECHROME" || keyword == "GOOGLETOOLBAR") {
        if (!IsNumberToken(value)) return value + " is not a number (it reads as 0)";
    } else if (keyword == "OSVERSION") {
        if (!IsOsVersionForm(value)) return "bad version " + value;
    } else if (keyword == "FILEVERSION" || keyword == "DOTNET") {
        uint64_t v = 0;
        if (!ParseFourPartVersion(value, v)) return "bad version " + value;
    } else if (keyword == "NOITEM") {
        if (!IsDecimal(value)) return value + " is not an item number";
    } else if (keyword == "PARTITION") {
        const std::string what = UpperCase(t[2]);
        // PARTITION reads mask, TYPE or SIZE, operator, value, in that order.
        if (!IsDecimal(t[1])) return "drive mask " + t[1] + " is not a number";
        if (what != "TYPE" && what != "SIZE") return t[2] + " is neither TYPE nor SIZE (nothing is tested)";
        const std::string style = UpperCase(value);
        if (what == "TYPE" && style != "MBR" && style != "GPT") return value + " is neither MBR nor GPT";
        if (what == "SIZE" && !IsDecimal(value)) return value + " is not a number of gigabytes";
    }
    return {};
}

} // namespace

// The scan is an exact match, so the caller must pass upper case; 0 marks an unknown keyword.
size_t ConditionTokensNeeded(const std::string& keyword) {
    for (const KeywordRow& row : kKeywords)
        if (keyword == row.name) return row.tokens;
    return 0;
}

const std::vector<std::string>& ConditionKeywords() {
    // The list is built once, on the first call, in table order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const KeywordRow& row : kKeywords)
            out.emplace_back(row.name);
        return out;
    }();
    return names;
}

// Each item is upper-cased. "MCE" becomes "OSMCE = 1". An item holding "SP" is split at its first
// "SP": ">=SP1" becomes "OSSP >= 1" and "SP" becomes "OSSP = 0xFFFF". Other items pass through
// upper-cased.
std::string RewriteOsFlagText(const std::string& osFlag) {
    std::vector<std::string> items = SplitCommaText(osFlag);
    for (std::string& entry : items) {
        entry = UpperCase(entry);
        if (entry == "MCE") {
            entry = "OSMCE = 1";
            continue;
        }
        size_t sp = entry.find("SP");
        if (sp == std::string::npos) continue;
        std::string before = entry.substr(0, sp);
        std::string after = entry.substr(sp + 2);
        entry = "OSSP " + (before.empty() ? std::string("=") : before) + " " +
                (after.empty() ? std::string("0xFFFF") : after);
    }
    return JoinCommaText(items);
}

// Empty entries are reported even though the evaluator skips them when the list has written ones.
// The last one reads as a trailing comma and earlier ones as stray commas. When every entry is
// empty, each is reported as an empty condition.
std::vector<std::string> CheckConditionList(const std::string& list) {
    std::vector<std::string> problems;
    const std::vector<std::string> entries = SplitCommaText(list);
    const bool anyWritten = std::any_of(entries.begin(), entries.end(),
                                        [](const std::string& entry) { return !Trim(entry).empty(); });
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Trim(entries[i]).empty()) {
            if (anyWritten)
                problems.push_back(i + 1 == entries.size() ? "trailing comma"
                                                           : "empty condition between commas");
            else
                problems.push_back("empty condition");
            continue;
        }
        std::string problem = CheckCondition(entries[i]);
        // The entry is quoted as written, untrimmed and unexpanded.
        if (!problem.empty()) problems.push_back("\"" + entries[i] + "\": " + problem);
    }
    return problems;
}

} // namespace kor
