// Script structure: blocks, groups, loops, statements, local variables, the log file.
#include "Hardware/Interpreter.h"

#include <algorithm>
#include <mutex>

#include "Config/DebugConsole.h"
#include "Hardware/InterpreterParse.h"
#include "Hardware/InterpreterRun.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

using Result = TInterpreter::StatementResult;

// Shared by Run::Operand, for operand error code 2, and by RunLocal, for an index that is not hex
// or is 256 or more.
constexpr const char* kLocalRangeText =
    "Support 256 local variables only, i.e. Local# where # is in hex from 0 to FF";

// Guards g_exitAction. RunBody copies the action while holding this lock and calls the copy after
// releasing it, so the action runs without the lock held.
std::mutex g_hookLock;
std::function<void()> g_exitAction;

// The index is cut to 8 bits, and the first two characters of HexText8's text are dropped after
// the literal "Local".
std::string LocalName(uint64_t index) {
    return "Local" + HexText8(static_cast<uint8_t>(index)).substr(2);
}

// The LOGFILE path with its case, blanks and punctuation kept.
std::string LogFilePath(const std::string& statement) {
    // LOGFILE is searched for in an uppercased copy, but the path is cut from the original
    // statement at that offset, so its case survives. When LOGFILE is missing, the whole statement
    // is taken. The +7 skips the seven letters of LOGFILE.
    std::string upper = UpperCase(statement);
    size_t at = upper.find("LOGFILE");
    std::string path = script::StripScript(statement.substr(at == std::string::npos ? 0 : at + 7));
    // One pair of enclosing parentheses is removed, then one pair of double quotes. For example,
    // LOGFILE ("a b.txt") gives a b.txt.
    if (path.size() >= 2 && path.front() == '(' && path.back() == ')') {
        path = script::StripScript(path.substr(1, path.size() - 2));
    }
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    return path;
}

} // namespace

// Returns 0 when value was set, 1 for a format error and 2 for a local index of 256 or more. Each
// caller turns these codes into its own output line. The word is expected uppercased. A negative
// literal is reinterpreted as unsigned, so -1 becomes all ones. vars[kLastResult] cannot be
// reached this way, because indices stop at 255.
int ReadOperand(const std::array<uint64_t, TInterpreter::kLocalCount + 1>& vars, const std::string& word,
                uint64_t& value) {
    if (StartsWith(word, "LOCAL")) {
        uint64_t index = 0;
        if (!script::ParseHex(word.substr(5), index)) return 1;
        if (index >= TInterpreter::kLocalCount) return 2;
        value = vars[index];
        return 0;
    }
    int64_t number = 0;
    if (!ParseNumber(word, number)) return 1;
    value = static_cast<uint64_t>(number);
    return 0;
}

// Replaces any earlier action. An empty function makes RWEXIT fall back to the diagnostic log
// line.
void SetScriptExitAction(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_exitAction = std::move(action);
}

TInterpreter::TInterpreter(TReadWrite* hardware) : m_hardware(hardware) {}

TInterpreter::~TInterpreter() = default;

// Saturating subtraction: with 100 ms left, spending 150 leaves 0. On failure
// compare_exchange_weak reloads left, so concurrent runs sharing one budget never lose a
// deduction.
void ScriptBudget::Spend(uint64_t ms) {
    uint64_t left = m_leftMs.load();
    while (!m_leftMs.compare_exchange_weak(left, left > ms ? left - ms : 0)) {
    }
}

// Splits the text into blocks and runs each with its own handler. consumed says how much of rest
// the block used. A Break that leaves a plain list is not Fail, so the run goes on with the next
// block. Only Fail ends the loop.
bool TInterpreter::RunScript(const std::string& text, uint64_t& result) {
    Run run;
    run.limits = &m_limits;
    run.clock = &CurrentMachine().Clock();
    run.start = run.clock->NowMs();
    // The run may use no more than the budget has left. For example, with maxRunMs 60000 and 5000
    // left, limitMs is 5000. With 0 left, Step fails before the first statement.
    run.limitMs = m_budget ? std::min(m_limits.maxRunMs, m_budget->LeftMs()) : m_limits.maxRunMs;
    std::string rest = script::StripScript(text);
    bool ok = true;
    while (!rest.empty()) {
        size_t consumed = 0;
        Result outcome = Result::Next;
        switch (script::BlockAt(rest)) {
        case script::Block::Cmds:
            outcome = RunGroup(run, rest, consumed);
            break;
        case script::Block::Wait:
            outcome = RunLoop(run, rest, consumed, true);
            break;
        case script::Block::Loop:
            outcome = RunLoop(run, rest, consumed, false);
            break;
        case script::Block::None:
            // A plain statement list runs up to the next block keyword, as PlainListEnd judges it.
            consumed = script::PlainListEnd(rest);
            outcome = RunList(run, rest.substr(0, consumed));
            break;
        }
        if (outcome == Result::Fail) {
            ok = false;
            break;
        }
        rest = script::StripScript(std::string_view(rest).substr(consumed));
    }
    // result is set even when the run failed, holding whatever the run had reached.
    result = run.result;
    if (m_budget) {
        // A run cut off wanted more than it had: it used all of it.
        m_budget->Spend(run.limitHit ? run.limitMs : std::max(run.ElapsedMs(), run.RealElapsedMs()));
        if (run.limitHit) m_budget->CountStopped();
    }
    // EndRun goes last, so the log file and m_output receive the time-limit line as well.
    EndRun(run);
    return ok;
}

// The lines are written with CRLF endings and appended, never rewritten. A write failure only
// reaches the diagnostic log, and the script's outcome is unchanged. Moving run.output makes
// Output() reflect this run alone.
void TInterpreter::EndRun(Run& run) {
    if (!m_logFile.empty() && !run.output.empty()) {
        std::string text;
        for (const std::string& line : run.output)
            text += line + "\r\n";
        if (!Files().AppendFile(m_logFile, text)) LogTagged("Script log file cannot be written", m_logFile);
    }
    m_output = std::move(run.output);
}

bool TInterpreter::Run::Step() {
    // A spent budget stops the run before its first statement. The clocks are read every few steps
    // only: reading them costs more than most statements.
    bool over = limitHit || limitMs == 0;
    // steps only counts while not over, so a spent run stops counting.
    if (!over && ++steps % kStepsPerClockRead == 0) over = ElapsedMs() > limitMs || RealElapsedMs() > limitMs;
    if (!over) return true;
    // limitHit never resets within a run. Every later Step returns false, so each caller
    // (RunStatement, RunLoop, Delay) turns it into Fail.
    if (!limitHit) {
        limitHit = true;
        LogLine("Script stopped at its time limit");
    }
    // Several Step calls can fail in a row. This keeps exactly one limit line, at the end of the
    // output.
    if (output.empty() || output.back() != kScriptLimitText) output.emplace_back(kScriptLimitText);
    return false;
}

// Turns ReadOperand's codes into the matching output line. A false return tells the caller to fail
// the statement.
bool TInterpreter::Run::Operand(const std::string& word, uint64_t& value) {
    int error = ReadOperand(vars, word, value);
    if (error == 1) Add("Operand format error.");
    if (error == 2) Add(kLocalRangeText);
    return error == 0;
}

Result TInterpreter::RunGroup(Run& run, const std::string& text, size_t& consumed) {
    std::string body;
    if (!script::BlockGroup(text, body, consumed)) {
        run.Add("CMDS group parameter error!");
        return Result::Fail;
    }
    // Break inside a CMDS group ends only the group. RunScript goes on with the next block.
    return RunList(run, body) == Result::Fail ? Result::Fail : Result::Next;
}

// A WAIT block takes a target and then a count. A LOOP block takes a count only. For LOOP, a
// malformed group or operand fails without an output line.
Result TInterpreter::RunLoop(Run& run, const std::string& text, size_t& consumed, bool wait) {
    std::string body;
    if (!script::BlockGroup(text, body, consumed)) {
        if (wait) run.Add("WAIT group parameter error!");
        return Result::Fail;
    }
    std::string targetText, countText;
    size_t at = script::SkipGroupSeparators(body, 0);
    if (wait && !script::TakeGroupParameter(body, at, targetText)) {
        run.Add("parameter error!");
        return Result::Fail;
    }
    at = script::SkipGroupSeparators(body, at);
    if (!script::TakeGroupParameter(body, at, countText)) {
        run.Add("parameter error!");
        return Result::Fail;
    }
    std::vector<std::string> list =
        script::SplitStatements(body.substr(script::SkipGroupSeparators(body, at)));
    // A body that splits into one blank statement is rejected, so a loop always has something to
    // run.
    if (list.size() == 1 && script::StripScript(list[0]).empty()) {
        run.Add("parameter error!");
        return Result::Fail;
    }
    uint64_t target = 0, count = 0;
    // Uppercasing lets local0A match the LOCAL prefix that ReadOperand expects.
    if ((wait && ReadOperand(run.vars, UpperCase(targetText), target) != 0) ||
        ReadOperand(run.vars, UpperCase(countText), count) != 0) {
        if (wait) run.Add("Operand format error.");
        return Result::Fail;
    }
    // A count of 0 loops without end. The loop then stops only on Break, Fail, the WAIT target or
    // the time limit that Step enforces once per round.
    for (uint64_t rounds = 0; count == 0 || rounds < count; ++rounds) {
        if (!run.Step()) return Result::Fail;
        Result outcome = Result::Next;
        for (const std::string& statement : list) {
            outcome = RunStatement(run, statement);
            // A Break or Fail ends this round at once. The remaining statements of the round are
            // skipped.
            if (outcome != Result::Next) break;
        }
        if (outcome == Result::Fail) return Result::Fail;
        if (outcome == Result::Break) break;
        // The target is compared after a whole round. For example, WAIT 1 0 repeats until
        // run.result equals 1 at the end of a round.
        if (wait && run.result == target) break;
    }
    return Result::Next;
}

// Returns the first outcome other than Next, so a Break ends this list and is passed up to the
// caller.
Result TInterpreter::RunList(Run& run, const std::string& list) {
    for (const std::string& statement : script::SplitStatements(list)) {
        Result outcome = RunStatement(run, statement);
        if (outcome != Result::Next) return outcome;
    }
    return Result::Next;
}

Result TInterpreter::RunStatement(Run& run, const std::string& statement) {
    if (!run.Step()) return Result::Fail;
    // A nonzero kind marks a text statement. Its output line is added directly, and the kind is
    // kept for OutputKind(). The second Step lets a long output run still be stopped by the time
    // limit.
    if (int kind = script::TextStatementKind(statement)) {
        run.Add(script::TextStatementOutput(statement));
        m_outputKind = kind;
        return run.Step() ? Result::Next : Result::Fail;
    }
    std::string normal = script::NormalizeStatement(statement);
    std::string raw = script::SeparateWords(statement); // same positions, case kept
    if (normal.empty()) return Result::Next;
    int breakIf = -1;
    // BKIF0 and BKIF1 are a prefix of six characters, "BKIFn ", removed from both forms. BKIF0
    // breaks when the statement's value is 0. BKIF1 breaks when it is nonzero.
    if (StartsWith(normal, "BKIF0 ") || StartsWith(normal, "BKIF1 ")) {
        breakIf = normal[4] - '0';
        normal = script::StripScript(normal.substr(6));
        raw = script::StripScript(raw.substr(6));
    }
    // Seeds the tested value with the previous result, so a statement that sets no value is judged
    // on that result.
    run.statementValue = run.result;
    Result outcome = RunBody(run, normal, raw, statement);
    if (outcome == Result::Next && breakIf >= 0 && (run.statementValue == 0) == (breakIf == 0)) {
        run.Add("Command break");
        outcome = Result::Break;
    }
    // Once the limit is hit, Step returns false. This turns the outcome into Fail and makes sure
    // the limit line ends the output.
    if (run.limitHit) return run.Step() ? outcome : Result::Fail;
    return outcome;
}

Result TInterpreter::RunBody(Run& run, const std::string& normal, const std::string& raw,
                             const std::string& statement) {
    // RESULT reads vars[kLastResult], the slot that commands outside an assignment target.
    if (normal == "RESULT") {
        run.result = run.vars[kLastResult];
        run.statementValue = run.result;
        run.Add("Last result = " + HexText64(run.result));
        return Result::Next;
    }
    if (normal == "RWEXIT") {
        // The action is copied under the lock and called after it is released. See g_hookLock.
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(g_hookLock);
            action = g_exitAction;
        }
        if (action) {
            action();
        } else {
            LogLine("RWEXIT: no window or application end is installed");
        }
        run.Add("RW Exit");
        return Result::Next;
    }
    if (normal == "LOGFILE") {
        // LOGFILE alone cancels logging. It adds a line in both cases and never fails.
        if (m_logFile.empty()) {
            run.Add("Logfile is not set.");
        } else {
            m_logFile.clear();
            run.Add("Logfile is canceled.");
        }
        return Result::Next;
    }
    if (StartsWith(normal, "LOGFILE ")) {
        // Cleared first, so a path that cannot be created leaves no log file at all. The "Logfile
        // =" line is still added.
        m_logFile.clear();
        std::string path = LogFilePath(statement);
        // Writing empty content creates the file, or empties it, before EndRun appends to it.
        if (Files().WriteFile(path, {})) {
            m_logFile = path;
        } else {
            LogTagged("Script log file cannot be created", path);
        }
        run.Add("Logfile = " + path);
        return Result::Next;
    }
    if (StartsWith(normal, "LOCAL")) return RunLocal(run, normal, raw);
    // A plain command stores its value in the last-result slot.
    return RunCommand(run, script::SplitWords(normal), script::SplitWords(raw), kLastResult);
}

// Three forms: LOCALn shows the local, LOCALn = operand copies a literal or another local, and
// LOCALn = command args runs a command whose value goes into LOCALn. The index is the hex text
// between LOCAL and '='.
Result TInterpreter::RunLocal(Run& run, const std::string& normal, const std::string& raw) {
    size_t equals = normal.find('=');
    std::string indexText =
        script::StripScript(normal.substr(5, equals == std::string::npos ? std::string::npos : equals - 5));
    uint64_t index = 0;
    if (!script::ParseHex(indexText, index) || index >= kLocalCount) {
        run.Add(kLocalRangeText);
        return Result::Fail;
    }
    std::string after = equals == std::string::npos ? std::string() : normal.substr(equals + 1);
    std::vector<std::string> words = script::SplitWords(after);
    if (words.empty()) {
        run.result = run.vars[index];
        run.statementValue = run.result;
        run.Add(LocalName(index) + " = " + HexText64(run.result));
        return Result::Next;
    }
    int64_t number = 0;
    // ParseNumber here only decides which form applies. The value is read again by Operand, which
    // also reports a bad LOCAL index. A plain copy sets statementValue for BKIF but leaves
    // run.result unchanged.
    if (words.size() == 1 && (StartsWith(words[0], "LOCAL") || ParseNumber(words[0], number))) {
        uint64_t value = 0;
        if (!run.Operand(words[0], value)) return Result::Fail;
        run.vars[index] = value;
        run.statementValue = value;
        run.Add(LocalName(index) + " = " + HexText64(value));
        return Result::Next;
    }
    // Reached only when an '=' exists, since without one after is empty. The offset found in
    // normal is applied to raw, whose positions match.
    std::vector<std::string> rawWords = script::SplitWords(raw.substr(equals + 1));
    // The local's index becomes the command's target, in place of kLastResult.
    return RunCommand(run, words, rawWords, static_cast<int>(index));
}

} // namespace kor
