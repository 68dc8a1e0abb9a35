// Hardware script grammar (keywords in any case; blanks are spaces):
//
//   script      := { ";" | " " } { block } { ";" | " " }
//   block       := "CMDS" group
//                | "WAIT" "{" target sep count sep list "}"
//                | "LOOP" "{" count sep list "}"
//                | list                       -- up to the next CMDS/WAIT/LOOP outside COUT/CERR
//   group       := "{" list "}"               -- "}}" inside is a literal "}"
//   target, count := operand                  -- ends at ",", " ", "(" or ")"
//   sep         := { "," | " " }
//   list        := statement { ";" statement } -- ";;" inside a statement is a literal ";"
//   statement   := ("COUT" | "CERR") [char text]
//                | [ "BKIF0" | "BKIF1" ] body
//   body        := "RESULT" | "RWEXIT" | "LOGFILE" [path]
//                | "LOCAL" hex [ "=" [ operand | command ] ]
//                | command
//   command     := name { operand }           -- words split at " ", ",", "(" and ")"
//   operand     := "LOCAL" hex | number       -- number: decimal, 0x/$/…H hexadecimal, 0b binary
#include "Hardware/InterpreterParse.h"

#include "Module/Utility/Text.h"

namespace kor::script {
namespace {

bool IsStripChar(char c) {
    return c == ' ' || c == ';';
}

// Position after the statement that starts at pos: the next single ";" (or the end).
size_t StatementEnd(std::string_view text, size_t pos) {
    while (pos < text.size()) {
        if (text[pos] == ';') {
            if (pos + 1 < text.size() && text[pos + 1] == ';') {
                pos += 2;
                continue;
            }
            return pos;
        }
        ++pos;
    }
    return pos;
}

bool IsKeywordAt(std::string_view text, size_t pos) {
    return BlockAt(text.substr(pos)) != Block::None;
}

} // namespace

std::string StripScript(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsStripChar(text[begin]))
        ++begin;
    while (end > begin && IsStripChar(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

Block BlockAt(std::string_view text) {
    if (text.size() < 4) return Block::None;
    std::string head = UpperCase(text.substr(0, 4));
    if (head == "CMDS") return Block::Cmds;
    if (head == "WAIT") return Block::Wait;
    if (head == "LOOP") return Block::Loop;
    return Block::None;
}

size_t PlainListEnd(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // pos is the start of a statement.
        size_t end = StatementEnd(text, pos);
        if (TextStatementKind(text.substr(pos, end - pos)) == 0) {
            for (size_t at = pos == 0 ? 1 : pos; at < end; ++at) {
                if (IsKeywordAt(text, at)) return at;
            }
        }
        if (end >= text.size()) break;
        // The separator itself may begin a keyword only as part of the next statement.
        pos = end + 1;
    }
    return text.size();
}

bool ExtractGroup(std::string_view text, std::string& body, size_t& end) {
    if (text.empty() || text[0] != '{') return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] != '}') continue;
        if (i + 1 < text.size() && text[i + 1] == '}') {
            ++i;
            continue;
        }
        body.assign(text.substr(1, i - 1));
        end = i + 1;
        return true;
    }
    return false;
}

bool TakeGroupParameter(std::string_view body, size_t& pos, std::string& parameter) {
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == ','))
        ++pos;
    size_t begin = pos;
    while (pos < body.size() && body[pos] != ',' && body[pos] != ' ' && body[pos] != '(' && body[pos] != ')')
        ++pos;
    parameter.assign(body.substr(begin, pos - begin));
    return !parameter.empty();
}

std::vector<std::string> SplitStatements(std::string_view list) {
    std::vector<std::string> statements;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = StatementEnd(list, pos);
        statements.emplace_back(list.substr(pos, end - pos));
        if (end >= list.size()) break;
        pos = end + 1;
    }
    return statements;
}

int TextStatementKind(std::string_view statement) {
    size_t i = 0;
    while (i < statement.size() && statement[i] == ' ')
        ++i;
    if (statement.size() - i < 4) return 0;
    std::string head = UpperCase(statement.substr(i, 4));
    if (head == "COUT") return 1;
    if (head == "CERR") return 2;
    return 0;
}

std::string TextStatementOutput(std::string_view statement) {
    size_t i = 0;
    while (i < statement.size() && statement[i] == ' ')
        ++i;
    i += 4;                        // the keyword
    if (i < statement.size()) ++i; // one separator character
    std::string text = i < statement.size() ? std::string(statement.substr(i)) : std::string();
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        out += text[k];
        if ((text[k] == ';' || text[k] == '}') && k + 1 < text.size() && text[k + 1] == text[k]) ++k;
    }
    return out;
}

std::string SeparateWords(std::string_view statement) {
    std::string s(statement);
    for (char& c : s) {
        if (c == ',' || c == '(' || c == ')') c = ' ';
    }
    return StripScript(s);
}

std::string NormalizeStatement(std::string_view statement) {
    return SeparateWords(UpperCase(statement));
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        size_t begin = pos;
        while (pos < text.size() && text[pos] != ' ')
            ++pos;
        if (pos > begin) words.emplace_back(text.substr(begin, pos - begin));
    }
    return words;
}

bool ParseHex(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 16) return false;
    uint64_t v = 0;
    for (char c : text) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                         : -1;
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    value = v;
    return true;
}

size_t SkipGroupSeparators(const std::string& body, size_t pos) {
    while (pos < body.size() &&
           (body[pos] == ' ' || body[pos] == ',' || body[pos] == '(' || body[pos] == ')'))
        ++pos;
    return pos;
}

bool BlockGroup(const std::string& text, std::string& body, size_t& consumed) {
    size_t pos = 4;
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    size_t end = 0;
    if (!ExtractGroup(std::string_view(text).substr(pos), body, end)) return false;
    consumed = pos + end;
    return true;
}

} // namespace kor::script
