// Scripts checked without running them: the checker must refuse what the interpreter refuses on
// every machine, and pass what it runs.
#include <gtest/gtest.h>

#include "Hardware/Interpreter.h"
#include "Hardware/ScriptCheck.h"
#include "TestSupport.h"

namespace {

// One script with the problem text CheckScript must return; an empty problem means the script
// should run.
struct Case {
    const char* script;
    const char* problem; // empty: the script runs
};

// The rows show several accepted forms: empty statements, text after a doubled semicolon, and
// stray braces. They also show the refusals: operand counts must be exact, locals stop at LOCALFF,
// port and PCI fields have fixed ranges, a literal DIV by 0 is refused, and group statements need
// their braces.
const Case kCases[] = {
    {"", ""},
    {"ADD 1 2", ""},
    {"LOCAL1 = RPCI32(0,0,0,0); XOR LOCAL1 0x191F8086", ""},
    {"LOCAL1 = 5; ADD LOCAL1 1; RESULT", ""},
    {"COUT a;; b }} c; BKIF0 ADD 0 0", ""},
    {"CMDS { ADD 1 2 } LOOP { 2, ADD 1 1 } WAIT { 2, 3, ADD 1 1 }", ""},
    {"FMEM 0 16 1 0 1,2", ""},
    {"FOO 1", "unknown command FOO"},
    {"CMDS { ADD 1 1; BAR }", "unknown command BAR"},
    {"ADD 1", "ADD takes 2 operands, has 1"},
    {"ADD 1 2 3 4 5 6", "ADD takes 2 operands, has 6"},
    {"ADD 1 ZZ", "operand ZZ is not a number"},
    {"ADD LOCAL100 1", "local variable LOCAL100 beyond LOCALFF"},
    {"LOCAL100 = 1", "local variable LOCAL100 beyond LOCALFF"},
    {"I 0x10000", "I operand 1 is 0X10000, range 0 to 0xFFFF"},
    {"RPCI32 0 32 0 0", "RPCI32 operand 2 is 32, range 0 to 0x1F"},
    {"RPCIE(0,0,0,0x1000)", "RPCIE operand 4 is 0X1000, range 0 to 0xFFF"},
    {"ERPCI 0x10000 0", "ERPCI operand 1 is 0X10000, range 0 to 0xFFFF"},
    {"DIV 1 0", "DIV by 0"},
    {"CMDS { ADD 1 2", "CMDS group without matching braces"},
    {"CMDS ADD 1 2", "CMDS group without matching braces"},
    {"LOOP { 2 }", "LOOP without statements"},
    {"WAIT { X, 2, ADD 1 1 }", "WAIT target: operand X is not a number"},
    {"WAIT {}", "WAIT without a target"},
};

// Each script goes to both the checker and a bare interpreter, and RunScript must return true
// exactly when the checker reports no problem.
TEST(ScriptCheck, RefusesWhatEveryRunRefuses) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(kor::CheckScript(c.script), c.problem);
        kor::TInterpreter interpreter; // no hardware: reads give 0 and the script goes on
        uint64_t result = 0;
        EXPECT_EQ(interpreter.RunScript(c.script, result), *c.problem == 0);
    }
}

} // namespace
