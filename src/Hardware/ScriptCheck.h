#pragma once
// Hardware scripts checked without running them, for checkers that look at a disc before any
// machine sees it: the block structure, command names, operand counts, operand words and literal
// operands beyond a command's range - what would make a run fail on every machine.
#include <string>

namespace kor {

// Empty when the script would run; otherwise one line naming the first problem.
std::string CheckScript(const std::string& text);

// For a script CheckScript passes: one line about the first LOOP with a count of 0 whose
// statements can never break or fail, so it ends only at the script's time limit, on every
// machine; empty when there is none. Only what can be told from the text is reported: a loop
// with a variable count, a BKIF, a command that may fail (hardware access, division by a
// variable) or RWEXIT is taken to end. WAIT ends on a value the machine gives and is never reported.
std::string EndlessLoop(const std::string& text);

} // namespace kor
