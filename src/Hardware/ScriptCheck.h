#pragma once
// Hardware scripts checked without running them, for checkers that look at a disc before any
// machine sees it: the block structure, command names, operand counts, operand words and literal
// operands beyond a command's range - what would make a run fail on every machine.
#include <string>

namespace kor {

// Empty when the script would run; otherwise one line naming the first problem.
std::string CheckScript(const std::string& text);

} // namespace kor
