// Script structure, statements, variables, arithmetic and error texts; no hardware behind the
// interpreter.
#include <gtest/gtest.h>

#include <chrono>

#include "Hardware/Interpreter.h"
#include "Hardware/InterpreterParse.h"
#include "Platform/Sim/SimParts.h"
#include "TestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// What one run produced: the value RunScript returned, the result it wrote back, and the
// interpreter's output lines read just after it.
struct Outcome {
    bool ok = false;
    uint64_t result = 0;
    Lines output;
};

// The result is preset to 0xDEAD, which no table expects, so a run that never writes it fails the
// comparison. The failing cases show that failed runs still write a result, for example 0 or the
// last good value.
Outcome RunText(kor::TInterpreter& interpreter, const std::string& script) {
    Outcome o;
    o.result = 0xDEAD;
    o.ok = interpreter.RunScript(script, o.result);
    // Output holds only the latest run's lines: in the log file test, the third run's output is
    // just its own two lines.
    o.output = interpreter.Output();
    return o;
}

// Uses a fresh interpreter for each call, so locals, LastResult, the log file and limits never
// carry over from one table row to the next.
Outcome RunText(const std::string& script) {
    kor::TInterpreter interpreter;
    return RunText(interpreter, script);
}

// Exact text for a local name whose index is over FF or not hex. An assigned LOCALXY gives this
// text, but LOCALZ as an operand gives "Operand format error." instead.
const char* const kLocalRange =
    "Support 256 local variables only, i.e. Local# where # is in hex from 0 to FF";

// One table row: the script and the expected return value, result and complete output. The output
// is compared line by line and in order.
struct Case {
    const char* script;
    bool ok;
    uint64_t result;
    Lines output;
};

// SCOPED_TRACE adds the script to every failure message, so a failing row can be found in a table
// of many.
void Check(const Case& c) {
    SCOPED_TRACE(c.script);
    Outcome o = RunText(c.script);
    EXPECT_EQ(o.ok, c.ok);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.output, c.output);
}

// The texts print operands in hex without padding and the result padded to 16 digits. Parentheses
// and commas separate words just as spaces do. Numbers may be written as 0x.., ..H, 0b.. or $..,
// and command names are case-insensitive ("cmz"). A shift by 64 is expected to give 0.
TEST(ScriptArithmetic, EveryOperationAndItsText) {
    // In the MOD row the run fails but keeps 2, the result of the ADD before it, along with that
    // ADD's text.
    const Case cases[] = {
        {"ADD 2 3", true, 5, {"Add (0x2, 0x3) = 0x0000000000000005"}},
        {"SUB(1,2)", true, ~uint64_t{0}, {"Sub (0x1, 0x2) = 0xFFFFFFFFFFFFFFFF"}},
        {"MUL 0x10 0x10", true, 0x100, {"Mul (0x10, 0x10) = 0x0000000000000100"}},
        {"DIV 7 2", true, 3, {"Div (0x7, 0x2) = 0x0000000000000003"}},
        {"MOD 7 2", true, 1, {"Mod (0x7, 0x2) = 0x0000000000000001"}},
        {"AND 0FH 0b1010", true, 0xA, {"And (0xF, 0xA) = 0x000000000000000A"}},
        {"OR $F0 1", true, 0xF1, {"Or (0xF0, 0x1) = 0x00000000000000F1"}},
        {"XOR 3 1", true, 2, {"Xor (0x3, 0x1) = 0x0000000000000002"}},
        {"SHL 1 63", true, uint64_t{1} << 63, {"Shl (0x1, 0x3F) = 0x8000000000000000"}},
        {"SHR 0x8000000000000000 63", true, 1, {"Shr (0x8000000000000000, 0x3F) = 0x0000000000000001"}},
        {"SHL 1 64", true, 0, {"Shl (0x1, 0x40) = 0x0000000000000000"}},
        {"NOT 0", true, ~uint64_t{0}, {"Not (0x0) = 0xFFFFFFFFFFFFFFFF"}},
        {"BSWAP 0x0102030405060708",
         true,
         0x0807060504030201,
         {"Byte Swap (0x102030405060708) = 0x0807060504030201"}},
        {"CMZ 0", true, ~uint64_t{0}, {"Complement Zero (0x0) = 0xFFFFFFFFFFFFFFFF"}},
        {"cmz(5)", true, 0, {"Complement Zero (0x5) = 0x0000000000000000"}},
        // Division by zero fails the statement without a text; the run stops there.
        {"DIV 1 0; ADD 1 1", false, 0, {}},
        {"ADD 1 1; MOD 1 0", false, 2, {"Add (0x1, 0x1) = 0x0000000000000002"}},
    };
    for (const Case& c : cases)
        Check(c);
}

// Locals print as two uppercase hex digits (local0a becomes Local0A) and match without regard to
// case. In the RESULT row after ADD 1 2, LastResult is 3: the literal assignment in between leaves
// it alone, and RESULT makes it the run's result.
TEST(ScriptVariables, AssignmentResultAndLastResult) {
    // "LOCAL4 =" with nothing after "=" just prints the local and makes its value, 7, the result.
    // "LOCAL1 = FOO 1" checks the command after "=" as any statement is checked.
    const Case cases[] = {
        // A number assigned to a local leaves the run's result alone; RESULT takes LastResult.
        {"LOCAL1 = 5", true, 0, {"Local01 = 0x0000000000000005"}},
        {"LOCAL1 = 5; RESULT", true, 0, {"Local01 = 0x0000000000000005", "Last result = 0x0000000000000000"}},
        // An arithmetic command on a local ends the run with its value.
        {"LOCAL1 = 5; ADD LOCAL1 1",
         true,
         6,
         {"Local01 = 0x0000000000000005", "Add (0x5, 0x1) = 0x0000000000000006"}},
        // A command after "=" writes the variable and the result, not LastResult.
        {"LOCALFF = ADD 2 2; RESULT",
         true,
         0,
         {"Add (0x2, 0x2) = 0x0000000000000004", "Last result = 0x0000000000000000"}},
        {"LOCAL2 = ADD 2 2; LOCAL2",
         true,
         4,
         {"Add (0x2, 0x2) = 0x0000000000000004", "Local02 = 0x0000000000000004"}},
        {"LOCAL3 = 7; LOCAL4 = LOCAL3; LOCAL4 =",
         true,
         7,
         {"Local03 = 0x0000000000000007", "Local04 = 0x0000000000000007", "Local04 = 0x0000000000000007"}},
        {"local0a=1;ADD(Local0A,LOCAL0a)",
         true,
         2,
         {"Local0A = 0x0000000000000001", "Add (0x1, 0x1) = 0x0000000000000002"}},
        {"ADD 1 2; LOCAL9 = 1; RESULT",
         true,
         3,
         {"Add (0x1, 0x2) = 0x0000000000000003", "Local09 = 0x0000000000000001",
          "Last result = 0x0000000000000003"}},
        {"LOCAL100 = 1", false, 0, {kLocalRange}},
        {"LOCALXY = 1", false, 0, {kLocalRange}},
        {"ADD LOCAL100 1", false, 0, {kLocalRange}},
        {"ADD LOCALZ 1", false, 0, {"Operand format error."}},
        {"LOCAL1 = LOCAL100", false, 0, {kLocalRange}},
        {"LOCAL1 = FOO 1", false, 0, {"Unknown command!"}},
    };
    for (const Case& c : cases)
        Check(c);
}

// Five operands are the most a statement takes. ADD reads two and ignores the rest ("ADD 1 2 3 4
// 5" gives 3), while six fail. Ranges are checked per position, e.g. RPCI takes Bus/Dev/Fun/Offset
// up to FF/1F/7/FF, and RPCIE allows FFF for the offset. FMEM returns all ones when it finds
// nothing.
TEST(ScriptStatements, ErrorsAndTexts) {
    // A run of three ";" ends a statement, but a doubled ";" stays inside it. That leaves "ADD 1
    // 1;;ADD 2 2" as one statement whose operand text does not parse.
    const Case cases[] = {
        {"FOO 1", false, 0, {"Unknown command!"}},
        {"ADD 1", false, 0, {"parameter error!"}},
        {"ADD 1 2 3 4 5 6", false, 0, {"parameter error!"}},
        {"ADD 1 2 3 4 5", true, 3, {"Add (0x1, 0x2) = 0x0000000000000003"}},
        {"ADD 1 QQ", false, 0, {"Operand format error."}},
        {"I 0x10000", false, 0, {"Operand range is 0 to 0xFFFF!"}},
        {"RPCI 0 0 8 0", false, 0, {"Operand range is 0 to 0x7!"}},
        {"RPCI 0 0x20 0 0", false, 0, {"Operand range is 0 to 0x1F!"}},
        {"RPCI 0x100 0 0 0", false, 0, {"Operand range is 0 to 0xFF!"}},
        {"RPCI 0 0 0 0x100", false, 0, {"Operand range is 0 to 0xFF!"}},
        {"RPCIE 0 0 0 0x1000", false, 0, {"Operand range is 0 to 0xFFF!"}},
        {"IID 0x70 0x71 0x100", false, 0, {"Operand range is 0 to 0xFF!"}},
        {"FPCICLASS 0x1000000 0", false, 0, {"Operand range is 0 to 0xFFFFFF!"}},
        {"RESULT", true, 0, {"Last result = 0x0000000000000000"}},
        {"LOGFILE", true, 0, {"Logfile is not set."}},
        {"E820", true, 0, {"E820 Table"}},
        // Without the driver the hardware commands give their failure values and the run goes on.
        {"RPCI32(0,0,0,0); ADD 1 1",
         true,
         2,
         {"Read PCI Bus/Dev/Fun/Offset 0x00/0x00/0x00/0x000 = 0x00000000",
          "Add (0x1, 0x1) = 0x0000000000000002"}},
        {"FPCI 0xFFFF8086 0", true, 0xFFFF, {"Find PCI Device: 0xFFFF8086 Index 0x0 = 0xFFFF"}},
        {"RDMSR 0x10", false, 0, {"Command fail!"}},
        {"RDCR 0", false, 0, {"Command fail!"}},
        {"CPU 2", false, 0, {"Error: single CPU system!"}},
        {"DMEM 0 0x100001", false, 0, {"Allocate buffer error!"}},
        {"FMEM 0 0x1000001 1 0 1", false, 0, {"Operand range is 0 to 0x1000000!"}},
        {"FMEM 0 16 1 0", false, 0, {"parameter error!"}},
        {"FMEM 0 16 1 0 0x100", false, 0, {"Operand range is 0 to 0xFF!"}},
        {"FMEM 0 16 1 0 1", true, ~uint64_t{0}, {"Find Memory: 0x0, 0x10, 0x1, 0x0", "Not found!"}},
        {"  ;; ADD 1 1 ;;; ", true, 2, {"Add (0x1, 0x1) = 0x0000000000000002"}},
        {"ADD 1 1;;;ADD 2 2",
         true,
         4,
         {"Add (0x1, 0x1) = 0x0000000000000002", "Add (0x2, 0x2) = 0x0000000000000004"}},
        // A doubled ";" is no separator.
        {"ADD 1 1;;ADD 2 2", false, 0, {"Operand format error."}},
    };
    for (const Case& c : cases)
        Check(c);
}

// Each command needs its operands and reads as many as it knows; more than five fail, and
// words between the last one read and the fifth are ignored.
TEST(ScriptStatements, OperandCountsOfEveryCommand) {
    // One row: a space-separated list of command names, the fewest operands they need, and the
    // most they read.
    struct Counts {
        const char* names;
        size_t need;
        size_t most;
    };
    const Counts table[] = {
        {"I I16 I32 R R16 R32 NOT BSWAP CMZ CPU RDMSR RDPMC RDCR DELAY", 1, 1},
        {"O O16 O32 W W16 W32 ERPCI ERPCI16 ERPCI32 ERPCIE ERPCIE16 ERPCIE32 FPCI FPCICLASS "
         "ADD SUB MUL DIV MOD AND OR XOR SHL SHR",
         2, 2},
        {"IID IID16 IID32 EWPCI EWPCI16 EWPCI32 EWPCIE EWPCIE16 EWPCIE32 WRMSR WRCR", 3, 3},
        {"OID OID16 OID32 RPCI RPCI16 RPCI32 RPCIE RPCIE16 RPCIE32", 4, 4},
        {"WPCI WPCI16 WPCI32 WPCIE WPCIE16 WPCIE32", 5, 5},
        {"DMEM", 1, 2},
        {"CPUID", 1, 4},
        {"RDTSC E820", 0, 0},
    };
    // The command with count zeros, then the extra word.
    auto statement = [](const std::string& name, size_t count, const std::string& extra) {
        // Builds e.g. statement("ADD", 1, "") -> "ADD 0" and statement("DMEM", 1, "QQ") -> "DMEM 0
        // QQ".
        std::string text = name;
        for (size_t i = 0; i < count; ++i)
            text += " 0";
        return extra.empty() ? text : text + " " + extra;
    };
    for (const Counts& row : table) {
        for (const std::string& name : kor::script::SplitWords(row.names)) {
            SCOPED_TRACE(name);
            // One operand short must give the parameter error. Rows that need none (RDTSC, E820)
            // skip this.
            if (row.need > 0) {
                Outcome o = RunText(statement(name, row.need - 1, ""));
                EXPECT_FALSE(o.ok);
                EXPECT_EQ(o.output, (Lines{"parameter error!"}));
            }
            // Six operands are over the cap of five for every command, whatever it reads.
            Outcome o = RunText(statement(name, 6, ""));
            EXPECT_FALSE(o.ok);
            EXPECT_EQ(o.output, (Lines{"parameter error!"}));
            // QQ put where the last read operand goes ("ADD 0 QQ") must fail to parse, which
            // proves that operand is really read.
            if (row.most > 0) {
                o = RunText(statement(name, row.most - 1, "QQ"));
                EXPECT_FALSE(o.ok);
                EXPECT_EQ(o.output, (Lines{"Operand format error."}));
            }
            // QQ placed after the last operand read must change nothing. Rows that read five skip
            // this, because the QQ would be a sixth word and fail the count.
            if (row.most < 5) {
                Outcome plain = RunText(statement(name, row.most, ""));
                o = RunText(statement(name, row.most, "QQ"));
                EXPECT_EQ(o.ok, plain.ok);
                EXPECT_EQ(o.result, plain.result);
                EXPECT_EQ(o.output, plain.output);
            }
        }
    }
    // FMEM counts its own words: "/S" is no operand and a byte pattern may be longer than five.
    const Case own[] = {
        {"FMEM 0 16 1 0 /S", false, 0, {"parameter error!"}},
        {"FMEM /S 0 16 1 0 Korvel", true, ~uint64_t{0}, {"Find Memory: 0x0, 0x10, 0x1, 0x0", "Not found!"}},
        {"FMEM 0 16 1 0 1 2 3 4 5 6 7",
         true,
         ~uint64_t{0},
         {"Find Memory: 0x0, 0x10, 0x1, 0x0", "Not found!"}},
        {"FMEM 0 16 1 0 1 2 QQ", false, 0, {"Operand format error."}},
        // LOGFILE is a statement of its own, never the command of an assignment.
        {"LOCAL1 = LOGFILE C:\\x.log", false, 0, {"parameter error!"}},
        {"LOCAL1 = LOGFILE", false, 0, {"parameter error!"}},
    };
    for (const Case& c : own)
        Check(c);
}

// OutputKind is 0 on a new interpreter, 1 after the mixed run ending in COUT, and 2 after a run
// with only CERR. COUT keeps case, commas and parentheses, and keywords such as WAIT inside its
// text start no block. Inside its text, ";;" and "}}" come out as single characters.
TEST(ScriptStatements, CoutKeepsCaseAndUndoublesSeparators) {
    kor::TInterpreter interpreter;
    EXPECT_EQ(interpreter.OutputKind(), 0);
    Outcome o = RunText(interpreter, "COUT Hello, (World);; a}} b; CERR x; COUT loop WAIT cmds");
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.output, (Lines{"Hello, (World); a} b", "x", "loop WAIT cmds"}));
    EXPECT_EQ(interpreter.OutputKind(), 1);
    RunText(interpreter, "CERR only");
    EXPECT_EQ(interpreter.OutputKind(), 2);
    // Inside a group "}}" is a literal brace too.
    o = RunText("CMDS{COUT a}}b;;c}");
    EXPECT_EQ(o.output, (Lines{"a}b;c"}));
}

// Block syntax is WAIT{target, count, command} and LOOP{count, commands}, with commas or spaces
// between the parts, and keywords match in any case. A block may follow a plain list without a ";"
// ("ADD 1 1 cmds {...}"). Malformed LOOPs fail with no text, while CMDS and WAIT errors have texts
// of their own.
TEST(ScriptBlocks, GroupsLoopsAndTheirErrors) {
    // Trace of the WAIT{9, 3, ...} row: LOCAL1 becomes 1, 2, 3 and never 9, so three rounds end it
    // and SUB 9 1 leaves 8. In the count 0 row the third round reaches 3 and the WAIT ends with
    // result 3.
    const Case cases[] = {
        {"CMDS{ADD 1 1; ADD 2 2} ADD 3 3",
         true,
         6,
         {"Add (0x1, 0x1) = 0x0000000000000002", "Add (0x2, 0x2) = 0x0000000000000004",
          "Add (0x3, 0x3) = 0x0000000000000006"}},
        {"ADD 1 1 cmds {ADD 2 2}",
         true,
         4,
         {"Add (0x1, 0x1) = 0x0000000000000002", "Add (0x2, 0x2) = 0x0000000000000004"}},
        {"CMDS ADD 1 1", false, 0, {"CMDS group parameter error!"}},
        {"CMDS{ADD 1 1", false, 0, {"CMDS group parameter error!"}},
        {"WAIT(1,2,ADD 1 1)", false, 0, {"WAIT group parameter error!"}},
        {"WAIT{}", false, 0, {"parameter error!"}},
        {"WAIT{1}", false, 0, {"parameter error!"}},
        {"WAIT{1, 2}", false, 0, {"parameter error!"}},
        {"WAIT{X, 2, ADD 1 1}", false, 0, {"Operand format error."}},
        {"LOOP{2, ADD 1 1", false, 0, {}},
        {"LOOP{Q, ADD 1 1}", false, 0, {}},
        {"LOOP{}", false, 0, {"parameter error!"}},
        {"LOOP{2, ADD 1 1}",
         true,
         2,
         {"Add (0x1, 0x1) = 0x0000000000000002", "Add (0x1, 0x1) = 0x0000000000000002"}},
        // A WAIT whose target never matches stops after count rounds and the run goes on.
        {"LOCAL1=0; WAIT{9, 3, LOCAL1 = ADD LOCAL1 1}; SUB 9 1",
         true,
         8,
         {"Local01 = 0x0000000000000000", "Add (0x0, 0x1) = 0x0000000000000001",
          "Add (0x1, 0x1) = 0x0000000000000002", "Add (0x2, 0x1) = 0x0000000000000003",
          "Sub (0x9, 0x1) = 0x0000000000000008"}},
        // Count 0 repeats until the target matches.
        {"WAIT{3 0 LOCAL1 = ADD LOCAL1 1}",
         true,
         3,
         {"Add (0x0, 0x1) = 0x0000000000000001", "Add (0x1, 0x1) = 0x0000000000000002",
          "Add (0x2, 0x1) = 0x0000000000000003"}},
        // BKIF0 ends the loop as soon as the value is 0; the run goes on after it.
        {"LOCAL1=3; LOOP{0, BKIF0 LOCAL1 = SUB LOCAL1 1}; COUT after",
         true,
         0,
         {"Local01 = 0x0000000000000003", "Sub (0x3, 0x1) = 0x0000000000000002",
          "Sub (0x2, 0x1) = 0x0000000000000001", "Sub (0x1, 0x1) = 0x0000000000000000", "Command break",
          "after"}},
        // A break ends the statement list it stands in.
        {"BKIF1 ADD 1 0; ADD 5 5", true, 1, {"Add (0x1, 0x0) = 0x0000000000000001", "Command break"}},
        {"BKIF1 ADD 0 0; ADD 5 5",
         true,
         10,
         {"Add (0x0, 0x0) = 0x0000000000000000", "Add (0x5, 0x5) = 0x000000000000000A"}},
        // A break inside a CMDS group ends the group only.
        {"CMDS{BKIF0 SUB 1 1; COUT skipped} COUT next",
         true,
         0,
         {"Sub (0x1, 0x1) = 0x0000000000000000", "Command break", "next"}},
        // An error inside a loop ends the whole run.
        {"LOOP{3, ADD 1 1; FOO}; COUT never",
         false,
         2,
         {"Add (0x1, 0x1) = 0x0000000000000002", "Unknown command!"}},
    };
    for (const Case& c : cases)
        Check(c);
}

// With maxRunMs at 1000, every script here must end with "Script limit reached!" and fail. That
// holds for an endless LOOP or WAIT, a count of all ones, repeated delays, or one DELAY over the
// limit.
TEST(ScriptLimits, UnboundedLoopsAndDelaysStop) {
    kortest::ScopedSimMachine sim;
    // A manual sim clock lets DELAY advance simulated time, which the final check measures
    // exactly.
    kor::SimClockOf(sim.Get())->manual = true;
    kor::TInterpreter interpreter;
    kor::ScriptLimits limits;
    limits.maxRunMs = 1000;
    interpreter.SetLimits(limits);
    for (const char* script : {"LOOP{0, ADD 1 1}", "WAIT{5, 0, ADD 1 1}", "LOOP{0xFFFFFFFFFFFFFFFF, COUT x}",
                               "LOOP{0, DELAY 100}", "DELAY 1001"}) {
        SCOPED_TRACE(script);
        auto start = std::chrono::steady_clock::now();
        Outcome o = RunText(interpreter, script);
        // A guard on real time, so a limit that never fires fails the test instead of hanging it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_FALSE(o.ok);
        ASSERT_FALSE(o.output.empty());
        EXPECT_EQ(o.output.back(), "Script limit reached!");
    }
    // DELAY 250 and DELAY 0x10 must advance the sim clock by 250 + 16 = 266 ms. The delay text
    // gives the value in hex (0xFA).
    uint64_t before = sim.Get().Clock().NowMs();
    Outcome o = RunText(interpreter, "DELAY 250; DELAY 0x10");
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.output, (Lines{"Delay 0xFA ms", "Delay 0x10 ms"}));
    EXPECT_EQ(sim.Get().Clock().NowMs() - before, 266u);
}

// A shared budget: each run keeps its own limit and draws what it used; a run cut off uses all it
// had, and once nothing is left every further run stops at once. Without one, runs are independent.
TEST(ScriptLimits, RunsDrawFromASharedBudget) {
    kortest::ScopedSimMachine sim;
    kor::SimClockOf(sim.Get())->manual = true;
    kor::ScriptLimits limits;
    limits.maxRunMs = 1000;
    struct Case {
        const char* script;
        bool ok;
        uint64_t leftAfter;
    };
    // Trace from 3000: 600 leaves 2400 and 900 leaves 1500. DELAY 1001 passes its own limit of
    // 1000 and is charged all 1000, leaving 500. DELAY 400 fits in the 500, then DELAY 700 passes
    // the 100 left, which is charged, leaving 0. The last run has nothing left and stops at once.
    const Case cases[] = {
        {"DELAY 600; ADD 1 1", true, 2400},
        {"DELAY 900; ADD 1 1", true, 1500},
        {"DELAY 1001", false, 500},         // over its own limit, which it used up
        {"DELAY 400; DELAY 700", false, 0}, // over what is left: stopped, the rest used
        {"ADD 1 1", false, 0},
    };
    kor::TInterpreter interpreter;
    interpreter.SetLimits(limits);
    // The budget is shared: the interpreter draws from it while the test reads LeftMs through its
    // own handle.
    auto budget = std::make_shared<kor::ScriptBudget>(3000);
    interpreter.SetBudget(budget);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Outcome o = RunText(interpreter, c.script);
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(budget->LeftMs(), c.leftAfter);
        if (!c.ok) {
            ASSERT_FALSE(o.output.empty());
            EXPECT_EQ(o.output.back(), "Script limit reached!");
        }
    }
    EXPECT_TRUE(budget->Spent());
    // The three stopped runs are the last three rows.
    EXPECT_EQ(budget->StoppedRuns(), 3u);

    // With no budget, three runs of 900 ms, 2700 in all, each pass under their own 1000 ms limit.
    kor::TInterpreter alone;
    alone.SetLimits(limits);
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(RunText(alone, "DELAY 900; ADD 1 1").ok);
}

// Only time bounds a run: a long but finite loop is a valid script.
TEST(ScriptLimits, LongFiniteLoopRunsToItsEnd) {
    kortest::ScopedSimMachine sim;
    // This interpreter gets no SetLimits call; the run must finish its 2,000,000 rounds with
    // LOCAL1 equal to that count.
    Outcome o = RunText("LOCAL1=0; LOOP{2000000, LOCAL1 = ADD LOCAL1 1}; LOCAL1");
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.result, 2000000u);
    // Accepts either no output or a last line that is not the limit text.
    EXPECT_TRUE(o.output.empty() || o.output.back() != "Script limit reached!");
}

// The log file is written after each run: it takes the "Logfile = <path>" header and each run's
// lines, each ending in CRLF. A path may hold a space. LOGFILE with no path cancels logging, so
// that run's lines never reach the file.
TEST(ScriptLogFile, WrittenAfterEachRunUntilCanceled) {
    kortest::ScopedSimMachine sim;
    // The folder is made before LOGFILE names a file inside it.
    ASSERT_TRUE(kor::Files().CreateFolders("C:\\Logs"));
    kor::TInterpreter interpreter;
    uint64_t result = 0;
    EXPECT_TRUE(interpreter.RunScript("LOGFILE C:\\Logs\\Script Log.txt; ADD 1 1", result));
    EXPECT_EQ(interpreter.LogFile(), "C:\\Logs\\Script Log.txt");
    EXPECT_TRUE(interpreter.RunScript("COUT Second", result));
    std::string text;
    ASSERT_TRUE(kor::Files().ReadFile("C:\\Logs\\Script Log.txt", text));
    EXPECT_EQ(text,
              "Logfile = C:\\Logs\\Script Log.txt\r\nAdd (0x1, 0x1) = 0x0000000000000002\r\nSecond\r\n");
    EXPECT_TRUE(interpreter.RunScript("LOGFILE; COUT gone", result));
    EXPECT_EQ(interpreter.Output(), (Lines{"Logfile is canceled.", "gone"}));
    ASSERT_TRUE(kor::Files().ReadFile("C:\\Logs\\Script Log.txt", text));
    EXPECT_EQ(text.find("gone"), std::string::npos);
    // A new LOGFILE creates the file anew.
    EXPECT_TRUE(interpreter.RunScript("LOGFILE(C:\\Logs\\Script Log.txt)", result));
    // After the new LOGFILE the file holds only its header, so the earlier lines are gone.
    ASSERT_TRUE(kor::Files().ReadFile("C:\\Logs\\Script Log.txt", text));
    EXPECT_EQ(text, "Logfile = C:\\Logs\\Script Log.txt\r\n");
}

// Both hooks are global. They are cleared right after the run, so later tests see neither. RWEXIT
// calls the exit action once and prints "RW Exit". E820 prints its header and then the source's
// lines as given; with no source (the ErrorsAndTexts row) it prints the header alone.
TEST(ScriptHooks, ExitActionAndMemoryMap) {
    int exits = 0;
    kor::SetScriptExitAction([&exits] { ++exits; });
    kor::SetScriptMemoryMapSource([](std::vector<std::string>& lines) {
        lines.push_back("Range       Address             Length          Type");
        lines.push_back("0\t0000000000000000  000000000009FC00  Usable");
        return true;
    });
    Outcome o = RunText("RWEXIT; E820");
    kor::SetScriptExitAction(nullptr);
    kor::SetScriptMemoryMapSource(nullptr);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(o.output,
              (Lines{"RW Exit", "E820 Table", "Range       Address             Length          Type",
                     "0\t0000000000000000  000000000009FC00  Usable"}));
}

TEST(ScriptParse, PlainListEndsAtKeywordsOutsideText) {
    using kor::script::PlainListEnd;
    // PlainListEnd gives the index where a plain list meets a block keyword outside COUT/CERR
    // text, or the length if it meets none. "ADD 1 1;" is 8 characters, so WAIT is found at 8.
    EXPECT_EQ(PlainListEnd("ADD 1 1;WAIT{1,1,X}"), 8u);
    // "wait" and "loop" inside the COUT text are skipped. The LOOP after the separator starts at
    // index 23.
    EXPECT_EQ(PlainListEnd("COUT wait for it;;loop;LOOP{1,X}"), 23u);
    // "cmds" sits in CERR text, so the result is the full length, 18.
    EXPECT_EQ(PlainListEnd("CERR cmds; ADD 1 1"), 18u);
    EXPECT_EQ(PlainListEnd("LOOPX"), 5u); // searched from the second character
    // In ";;;" the first two characters stay with the statement and the third separates, giving
    // "c;;".
    EXPECT_EQ(kor::script::SplitStatements("a;;b;c;;;d"), (Lines{"a;;b", "c;;", "d"}));
}

} // namespace
