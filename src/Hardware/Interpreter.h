#pragma once
// TInterpreter runs the hardware scripts that Setup.ini attaches to items: port, index/data,
// PCI and PCI Express, memory, MSR/CR/PMC/TSC and CPUID access through the driver client,
// 64-bit arithmetic and 256 local variables. The outcome is a success flag and one 64-bit result.
//
// A run that outlasts its time limit fails, so no script can hang its caller; the output kept
// and the buffers a command may ask for are bounded by ScriptLimits as well.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kor {

class TReadWrite;

struct ScriptLimits {
    uint64_t maxRunMs = 60000;          // time of one run on the machine clock (DELAYs included)
    uint64_t maxOutputBytes = 32 << 20; // output text kept of one run; later lines are dropped
    uint64_t maxScanBytes = 0x1000000;  // FMEM length
    uint64_t maxDumpBytes = 0x100000;   // DMEM size; larger is "Allocate buffer error!"
};

// Script time shared by many runs (a checker's whole pass over a disc): every run draws the time it
// took on the machine clock, and may take no more than is left; once it is spent, every further run
// stops at its first statement with the time-limit line.
class ScriptBudget {
public:
    explicit ScriptBudget(uint64_t totalMs) : m_totalMs(totalMs), m_leftMs(totalMs) {}
    uint64_t TotalMs() const { return m_totalMs; }
    uint64_t LeftMs() const { return m_leftMs.load(); }
    bool Spent() const { return LeftMs() == 0; }
    void Spend(uint64_t ms);
    // Runs that ended at their time limit, whichever limit it was.
    uint32_t StoppedRuns() const { return m_stopped.load(); }
    void CountStopped() { ++m_stopped; }

private:
    const uint64_t m_totalMs;
    std::atomic<uint64_t> m_leftMs;
    std::atomic<uint32_t> m_stopped{0};
};

// What RWEXIT does: close the main window, or end the application when there is none. The
// window layer installs it; without one RWEXIT only writes the diagnostic log.
void SetScriptExitAction(std::function<void()> action);
// Adds the firmware memory map lines (header and one line per entry); false when it is empty.
// Installed by the memory-map reader; without one the E820 command lists nothing.
void SetScriptMemoryMapSource(std::function<bool(std::vector<std::string>&)> source);

class TInterpreter {
public:
    // hardware null: every hardware command returns its failure value and the script goes on.
    explicit TInterpreter(TReadWrite* hardware = nullptr);
    ~TInterpreter();
    TInterpreter(const TInterpreter&) = delete;
    TInterpreter& operator=(const TInterpreter&) = delete;

    // Runs the whole text; result is the value of the last command that produced one (0 when
    // none did). False when a statement failed; the run stops there.
    bool RunScript(const std::string& text, uint64_t& result);

    // Output lines of the last run.
    const std::vector<std::string>& Output() const { return m_output; }
    // 1 after COUT, 2 after CERR, 0 before either.
    int OutputKind() const { return m_outputKind; }
    // The script log file (empty: none).
    const std::string& LogFile() const { return m_logFile; }

    void SetLimits(const ScriptLimits& limits) { m_limits = limits; }
    // Runs draw from budget as well as keeping their own limit; null: only their own limit.
    void SetBudget(std::shared_ptr<ScriptBudget> budget) { m_budget = std::move(budget); }
    // In remote access mode CPU is refused.
    void SetRemoteAccessMode(bool remote) { m_remote = remote; }

    static constexpr int kLocalCount = 256;
    static constexpr int kLastResult = 256;

    // What a statement tells the list, group or loop it stands in.
    enum class StatementResult {
        Next,  // go on with the next statement
        Break, // end the current statement list, group or loop
        Fail,  // end the whole run; RunScript returns false
    };

    // The state of one run (defined where the runner and the command table meet).
    struct Run;

private:
    StatementResult RunList(Run& run, const std::string& list);
    StatementResult RunStatement(Run& run, const std::string& statement);
    StatementResult RunBody(Run& run, const std::string& normal, const std::string& raw,
                            const std::string& statement);
    StatementResult RunLocal(Run& run, const std::string& normal, const std::string& raw);
    StatementResult RunCommand(Run& run, const std::vector<std::string>& words,
                               const std::vector<std::string>& rawWords, int target);
    StatementResult RunGroup(Run& run, const std::string& text, size_t& consumed);
    StatementResult RunLoop(Run& run, const std::string& text, size_t& consumed, bool wait);
    void EndRun(Run& run);

    TReadWrite* m_hardware = nullptr;
    ScriptLimits m_limits;
    std::shared_ptr<ScriptBudget> m_budget;
    std::string m_logFile;
    int m_outputKind = 0;
    bool m_remote = false;
    std::vector<std::string> m_output;
};

} // namespace kor
