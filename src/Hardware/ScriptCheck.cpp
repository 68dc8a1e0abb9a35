/*
 * Checks script text before it runs and reports the first problem as a message, or returns an
 * empty string when there is none. CheckScript walks the top-level CMDS, WAIT and LOOP groups and
 * plain statement lists. It splits each into statements and checks every command's name, operand
 * count, operand forms and literal ranges against RangeTable. EndlessLoop walks the same blocks to
 * find a LOOP with a literal count of 0 whose statements can neither break nor fail. Each function
 * works on its own text and the read-only static table, and no call order is required.
 */
#include "Hardware/ScriptCheck.h"

#include <initializer_list>
#include <map>
#include <vector>

#include "Hardware/InterpreterParse.h"
#include "Hardware/InterpreterRun.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/Text.h"

namespace kor {

namespace {

// Literal operand limits of the commands that check ranges, by name without its width suffix.
const std::map<std::string, std::vector<uint64_t>>& RangeTable() {
    // Built once on first use. Each vector gives the highest literal allowed at each operand
    // position; operands past its end are not range-checked.
    static const std::map<std::string, std::vector<uint64_t>> table = {
        {"I", {0xFFFF}},
        {"O", {0xFFFF}},
        {"IID", {0xFFFF, 0xFFFF, 0xFF}},
        {"OID", {0xFFFF, 0xFFFF, 0xFF}},
        {"RPCI", {0xFF, 0x1F, 7, 0xFF}},
        {"WPCI", {0xFF, 0x1F, 7, 0xFF}},
        {"RPCIE", {0xFF, 0x1F, 7, 0xFFF}},
        {"WPCIE", {0xFF, 0x1F, 7, 0xFFF}},
        {"ERPCI", {0xFFFF, 0xFF}},
        {"EWPCI", {0xFFFF, 0xFF}},
        {"ERPCIE", {0xFFFF, 0xFFF}},
        {"EWPCIE", {0xFFFF, 0xFFF}},
        {"FPCI", {0xFFFFFFFF, 0xFFFFFFFF}},
        {"FPCICLASS", {0xFFFFFF, 0xFFFFFFFF}},
        {"CPU", {0xFFFFFFFF}},
        {"RDMSR", {0xFFFFFFFF}},
        {"RDPMC", {0xFFFFFFFF}},
        {"RDCR", {0xFFFFFFFF}},
        {"WRMSR", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"WRCR", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {"CPUID", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    return table;
}

const std::vector<uint64_t>* RangesOf(const std::string& name) {
    std::string base = name;
    // Drops a width suffix, so "RPCIE32" looks up "RPCIE" and "I16" looks up "I".
    if (EndsWith(base, "16") || EndsWith(base, "32")) base.resize(base.size() - 2);
    auto found = RangeTable().find(base);
    return found == RangeTable().end() ? nullptr : &found->second;
}

// An operand word (upper case) as the runner reads it; literal holds when it is a number.
std::string CheckOperand(const std::string& word, uint64_t& value, bool& literal) {
    literal = false;
    if (StartsWith(word, "LOCAL")) {
        uint64_t index = 0;
        // The index after LOCAL is hex; for example, LOCAL1F gives 0x1F.
        if (!script::ParseHex(word.substr(5), index)) return "operand " + word + " is not a local variable";
        // Locals are bounded by kLocalCount only, and local operands get no range check.
        if (index >= static_cast<uint64_t>(TInterpreter::kLocalCount))
            return "local variable " + word + " beyond LOCALFF";
        return {};
    }
    int64_t number = 0;
    if (!ParseNumber(word, number)) return "operand " + word + " is not a number";
    // A negative literal turns into a huge unsigned value, so it fails every range in the table
    // below 0xFFFFFFFF.
    value = static_cast<uint64_t>(number);
    literal = true;
    return {};
}

std::string CheckCommand(const std::vector<std::string>& words) {
    ScriptCommandShape shape;
    // Expects at least one word; each caller passes either a non-empty statement or an already
    // checked word list.
    if (!FindScriptCommand(words[0], shape)) return "unknown command " + words[0];
    // Commands that read their own words get no operand count or range checks.
    if (shape.ownWords) return {};
    const size_t given = words.size() - 1;
    // A count between need and kMostScriptOperands passes, though the message names only need.
    if (given < shape.need || given > kMostScriptOperands)
        return words[0] + " takes " + std::to_string(shape.need) + " operand" + (shape.need == 1 ? "" : "s") +
               ", has " + std::to_string(given);
    const std::vector<uint64_t>* ranges = RangesOf(words[0]);
    // Operands past shape.most are accepted without any check.
    for (size_t i = 0; i < given && i < shape.most; ++i) {
        uint64_t value = 0;
        bool literal = false;
        std::string problem = CheckOperand(words[i + 1], value, literal);
        if (!problem.empty()) return problem;
        if (literal && ranges && i < ranges->size() && value > (*ranges)[i])
            return words[0] + " operand " + std::to_string(i + 1) + " is " + words[i + 1] + ", range 0 to " +
                   HexTextMin((*ranges)[i]);
        // Rejects only a literal 0 as the second operand; a local divisor is left to run time.
        if (literal && i == 1 && value == 0 && (words[0] == "DIV" || words[0] == "MOD"))
            return words[0] + " by 0";
    }
    return {};
}

std::string CheckStatement(const std::string& statement) {
    // Text statements pass without any checks.
    if (script::TextStatementKind(statement)) return {};
    std::string normal = script::NormalizeStatement(statement);
    if (normal.empty()) return {};
    // Strips the six-character BKIF0 or BKIF1 prefix, then checks the rest as a command.
    if (StartsWith(normal, "BKIF0 ") || StartsWith(normal, "BKIF1 "))
        normal = script::StripScript(normal.substr(6));
    if (normal == "RESULT" || normal == "RWEXIT" || normal == "LOGFILE" || StartsWith(normal, "LOGFILE "))
        return {};
    // An assignment such as "LOCAL3 = ADD LOCAL1 5" gives index text "3" and the command words ADD
    // LOCAL1 5.
    if (StartsWith(normal, "LOCAL")) {
        const size_t equals = normal.find('=');
        const std::string indexText = script::StripScript(
            normal.substr(5, equals == std::string::npos ? std::string::npos : equals - 5));
        uint64_t index = 0;
        if (!script::ParseHex(indexText, index) || index >= static_cast<uint64_t>(TInterpreter::kLocalCount))
            return "local variable LOCAL" + indexText + " beyond LOCALFF";
        if (equals == std::string::npos) return {};
        const std::vector<std::string> words = script::SplitWords(normal.substr(equals + 1));
        if (words.empty()) return {};
        int64_t number = 0;
        // A lone local or number on the right is a plain copy, checked as an operand rather than
        // as a command.
        if (words.size() == 1 && (StartsWith(words[0], "LOCAL") || ParseNumber(words[0], number))) {
            uint64_t value = 0;
            bool literal = false;
            return CheckOperand(words[0], value, literal);
        }
        return CheckCommand(words);
    }
    return CheckCommand(script::SplitWords(normal));
}

std::string CheckList(const std::string& list) {
    // Statements are checked in order, and the first problem stops the walk.
    for (const std::string& statement : script::SplitStatements(list)) {
        std::string problem = CheckStatement(statement);
        if (!problem.empty()) return problem;
    }
    return {};
}

std::string CheckLoop(const std::string& text, size_t& consumed, bool wait) {
    const char* name = wait ? "WAIT" : "LOOP";
    std::string body;
    if (!script::BlockGroup(text, body, consumed))
        return std::string(name) + " group without matching braces";
    std::string targetText, countText;
    size_t at = script::SkipGroupSeparators(body, 0);
    // Body order is the WAIT target, then the count, then the statements.
    if (wait && !script::TakeGroupParameter(body, at, targetText)) return "WAIT without a target";
    at = script::SkipGroupSeparators(body, at);
    if (!script::TakeGroupParameter(body, at, countText)) return std::string(name) + " without a count";
    const std::string list = body.substr(script::SkipGroupSeparators(body, at));
    const std::vector<std::string> statements = script::SplitStatements(list);
    // Splitting an empty list gives one blank statement, which is how an empty group shows up.
    if (statements.size() == 1 && script::StripScript(statements[0]).empty())
        return std::string(name) + " without statements";
    uint64_t value = 0;
    bool literal = false;
    if (wait) {
        // Target and count must be a local or a number; no range applies to them.
        std::string problem = CheckOperand(UpperCase(targetText), value, literal);
        if (!problem.empty()) return "WAIT target: " + problem;
    }
    std::string problem = CheckOperand(UpperCase(countText), value, literal);
    if (!problem.empty()) return std::string(name) + " count: " + problem;
    return CheckList(list);
}

// Commands that go on whatever their (well-formed) operands hold: arithmetic, a wait and plain
// memory reads and writes. Division is among them only by a literal that is not 0.
bool CommandAlwaysGoesOn(const std::vector<std::string>& words) {
    static const char* const kAlways[] = {"ADD",   "SUB", "MUL",   "AND", "OR",  "XOR", "SHL", "SHR", "NOT",
                                          "BSWAP", "CMZ", "DELAY", "R",   "R16", "R32", "W",   "W16", "W32"};
    if (words.empty()) return false;
    for (const char* name : kAlways)
        if (words[0] == name) return true;
    // DIV and MOD go on only when the divisor is a literal other than 0.
    if ((words[0] == "DIV" || words[0] == "MOD") && words.size() >= 3) {
        int64_t divisor = 0;
        return !StartsWith(words[2], "LOCAL") && ParseNumber(words[2], divisor) && divisor != 0;
    }
    return false;
}

// A statement that never ends the list it is in: neither a break nor a failure can come of it.
bool StatementAlwaysGoesOn(const std::string& statement) {
    if (script::TextStatementKind(statement)) return true;
    const std::string normal = script::NormalizeStatement(statement);
    if (normal.empty() || normal == "RESULT" || normal == "LOGFILE" || StartsWith(normal, "LOGFILE "))
        return true;
    // These can end a list: a conditional break, or the script exit.
    if (StartsWith(normal, "BKIF0 ") || StartsWith(normal, "BKIF1 ") || normal == "RWEXIT") return false;
    if (StartsWith(normal, "LOCAL")) {
        const size_t equals = normal.find('=');
        // A bare LOCALn with no assignment cannot stop the list.
        if (equals == std::string::npos) return true;
        const std::vector<std::string> words = script::SplitWords(normal.substr(equals + 1));
        int64_t number = 0;
        if (words.size() == 1 && (StartsWith(words[0], "LOCAL") || ParseNumber(words[0], number)))
            return true;
        return CommandAlwaysGoesOn(words);
    }
    return CommandAlwaysGoesOn(script::SplitWords(normal));
}

// The LOOP group at the start of text, when its count is a literal 0 and no statement can end it.
bool LoopNeverEnds(const std::string& text, size_t& consumed) {
    std::string body, countText;
    if (!script::BlockGroup(text, body, consumed)) return false;
    size_t at = script::SkipGroupSeparators(body, 0);
    if (!script::TakeGroupParameter(body, at, countText)) return false;
    int64_t count = 0;
    const std::string upper = UpperCase(countText);
    // Only a literal count of 0 qualifies; a count held in a local might be any value at run time.
    if (StartsWith(upper, "LOCAL") || !ParseNumber(upper, count) || count != 0) return false;
    for (const std::string& statement :
         script::SplitStatements(body.substr(script::SkipGroupSeparators(body, at))))
        if (!StatementAlwaysGoesOn(statement)) return false;
    return true;
}

} // namespace

std::string EndlessLoop(const std::string& text) {
    std::string rest = script::StripScript(text);
    while (!rest.empty()) {
        size_t consumed = 0;
        std::string body;
        switch (script::BlockAt(rest)) {
        case script::Block::Cmds:
        case script::Block::Wait:
            // Leaves a malformed group to CheckScript, which reports it.
            if (!script::BlockGroup(rest, body, consumed)) return {};
            break;
        case script::Block::Loop:
            // Reports only the first such LOOP; WAIT groups are never judged here.
            if (LoopNeverEnds(rest, consumed))
                return "LOOP with a count of 0 never ends: none of its statements can break or fail, so "
                       "the script runs until its time limit";
            break;
        case script::Block::None:
            consumed = script::PlainListEnd(rest);
            break;
        }
        // Stops when nothing was consumed, so the walk cannot repeat on the same text forever.
        if (consumed == 0) break;
        rest = script::StripScript(std::string_view(rest).substr(consumed));
    }
    return {};
}

std::string CheckScript(const std::string& text) {
    std::string rest = script::StripScript(text);
    while (!rest.empty()) {
        size_t consumed = 0;
        std::string problem;
        switch (script::BlockAt(rest)) {
        case script::Block::Cmds: {
            std::string body;
            if (!script::BlockGroup(rest, body, consumed))
                problem = "CMDS group without matching braces";
            else
                problem = CheckList(body);
            break;
        }
        case script::Block::Wait:
            problem = CheckLoop(rest, consumed, true);
            break;
        case script::Block::Loop:
            problem = CheckLoop(rest, consumed, false);
            break;
        case script::Block::None:
            consumed = script::PlainListEnd(rest);
            // A plain list runs up to the next group, and only that span is checked.
            problem = CheckList(rest.substr(0, consumed));
            break;
        }
        if (!problem.empty()) return problem;
        // Same guard as in EndlessLoop: no progress ends the walk.
        if (consumed == 0) break;
        rest = script::StripScript(std::string_view(rest).substr(consumed));
    }
    return {};
}

} // namespace kor
