#pragma once
// Text handling of the hardware script language: blocks, groups, statement lists, statement
// normalisation and operand words. No hardware and no state; TInterpreter runs what this finds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kor::script {

// Spaces and ";" removed at both ends.
std::string StripScript(std::string_view text);

// Block keyword at the start of the text (first four characters, any case).
enum class Block { None, Cmds, Wait, Loop };
Block BlockAt(std::string_view text);

// Where the plain statement list at the start of the text ends: the position of the next block
// keyword, searched from the second character and never inside a COUT or CERR statement; the
// text's size when there is none.
size_t PlainListEnd(std::string_view text);

// The group that starts at text[0] == '{': body is the raw text up to the matching '}' ("}}"
// inside stands for a literal "}" and stays doubled in body); end is the position after the
// closing brace. False without an opening or closing brace.
bool ExtractGroup(std::string_view text, std::string& body, size_t& end);

// The group after a block keyword at text[0..3] (blanks allowed in between); consumed ends after
// its closing brace. False when the group is malformed.
bool BlockGroup(const std::string& text, std::string& body, size_t& consumed);
// Spaces, commas and parentheses in front of a group parameter or the statement list.
size_t SkipGroupSeparators(const std::string& body, size_t pos);

// The next WAIT/LOOP group parameter of body from pos: leading spaces and commas are skipped and
// the parameter ends at the first ",", space, "(" or ")". False when nothing is left.
bool TakeGroupParameter(std::string_view body, size_t& pos, std::string& parameter);

// Statements separated by single ";"; a doubled ";" stays inside the statement (doubled).
std::vector<std::string> SplitStatements(std::string_view list);

// 1 for a COUT statement, 2 for CERR (leading spaces allowed), 0 otherwise.
int TextStatementKind(std::string_view statement);
// The text a COUT/CERR statement prints: everything after the keyword and one separator
// character, case kept, ";;" as ";" and "}}" as "}".
std::string TextStatementOutput(std::string_view statement);

// Upper-cased, ",", "(" and ")" as spaces, spaces and ";" trimmed at both ends.
std::string NormalizeStatement(std::string_view statement);
// The same words with their case kept (for pattern texts and paths).
std::string SeparateWords(std::string_view statement);
// Space-separated words (runs of spaces count once).
std::vector<std::string> SplitWords(std::string_view text);

// Hexadecimal digits only, at least one; false on anything else or beyond 64 bits.
bool ParseHex(std::string_view text, uint64_t& value);

} // namespace kor::script
