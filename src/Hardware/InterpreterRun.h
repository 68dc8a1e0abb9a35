#pragma once
// The state of one script run and the call of one command, shared by the statement runner and
// the command table.
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Hardware/Interpreter.h"
#include "Platform/Clock.h"

namespace kor {

inline constexpr const char* kScriptLimitText = "Script limit reached!";
inline constexpr const char* kOutputCutText = "Output limit reached, later lines are not kept";

struct TInterpreter::Run {
    std::array<uint64_t, kLocalCount + 1> vars{};
    uint64_t result = 0;
    // The value the current statement produced (the run's result when it produced none).
    uint64_t statementValue = 0;
    std::vector<std::string> output;
    uint64_t outputBytes = 0;
    bool limitHit = false;
    bool outputCut = false;
    // Time is the machine clock's, so DELAYs count as the time they stand for even where the clock
    // does not sleep; the real time bounds the work done whatever the clock says.
    std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
    IClock* clock = nullptr;
    uint64_t start = 0;
    uint64_t limitMs = 0; // the run's own limit, or what is left of the budget when that is less
    uint64_t steps = 0;
    static constexpr uint64_t kStepsPerClockRead = 64;
    const ScriptLimits* limits = nullptr;

    void Add(std::string line) {
        outputBytes += line.size() + 2;
        if (outputBytes > limits->maxOutputBytes) {
            if (!outputCut) output.emplace_back(kOutputCutText);
            outputCut = true;
            return;
        }
        output.push_back(std::move(line));
    }
    // A command's value: into its target slot and the run's result.
    void Produce(int target, uint64_t value) {
        vars[static_cast<size_t>(target)] = value;
        result = value;
        statementValue = value;
    }
    uint64_t ElapsedMs() const { return clock->NowMs() - start; }
    uint64_t RealElapsedMs() const {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - realStart).count());
    }
    // Counts one step; false once a limit is reached (then the limit line ends the output).
    bool Step();
    // An operand word into value; false after adding the error line.
    bool Operand(const std::string& word, uint64_t& value);
};

// One command statement as its handler sees it: the operands the table let through, read.
struct CommandCall {
    using Result = TInterpreter::StatementResult;

    TInterpreter::Run& run;
    TReadWrite* hw;                           // null without the driver
    bool remote;                              // remote access mode
    int variant;                              // access width, or the arithmetic operation
    int target;                               // the slot the value goes to
    const std::vector<std::string>& words;    // upper case, the command first
    const std::vector<std::string>& rawWords; // the same words with their case
    size_t given = 0;                         // operand words written
    std::array<uint64_t, 5> v{};              // operands read, missing ones 0

    void Produce(uint64_t value) { run.Produce(target, value); }
};

using CommandHandler = CommandCall::Result (*)(CommandCall&);

// FMEM: reads its own words (the "/S" option and a pattern of any length).
CommandCall::Result FindMemoryCommand(CommandCall& call);

// An operand word (upper case): "LOCAL" + hex index, or a number. 0, 1 unreadable, 2 index too large.
int ReadOperand(const std::array<uint64_t, TInterpreter::kLocalCount + 1>& vars, const std::string& word,
                uint64_t& value);

// What the command table says about a command name (upper case): operands that must be written,
// operands read, whether the handler reads its words itself. False for a name not in the table.
struct ScriptCommandShape {
    size_t need = 0;
    size_t most = 0;
    bool ownWords = false;
};
bool FindScriptCommand(const std::string& name, ScriptCommandShape& shape);
// More operand words than this fail every command whose words the table checks.
inline constexpr size_t kMostScriptOperands = 5;

} // namespace kor
