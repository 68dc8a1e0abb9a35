// The installer's exit code: recorded for every install in the core's m_LastExitCode, and with
// [Config] UseExitCodes=1 it decides the install's result (0, 3010 and 1641 done, anything else
// an error). Without the key an install that started counts as done, whatever its code.
#include "Install/ExitCodes.h"
#include "InstallRig.h"

using installtest::InstallRig;

namespace {

// What m_LastExitCode holds when no code was obtained: the program ran past the time-out or never
// started.
constexpr int64_t kNone = kor::kNoExitCode;

// result is Install's return, 1 when done and 0 when not, and lastExit is the code the core must
// record.
struct ExitCase {
    const char* what;
    const char* useExitCodes; // [Config] UseExitCodes; empty: absent
    int32_t method;
    uint32_t rootExit;
    uint64_t rootEndMs; // kSimNever: runs past the time-out
    uint32_t childExit; // method 1: a child that ends after the root
    int32_t result;
    int64_t lastExit;
};

// [Config] is written only when useExitCodes is non-empty, so the empty cases test a missing key.
// Item 4 runs chip.exe from the disc with SWTime=5 and the case's install method.
std::string SetupIni(const ExitCase& c) {
    std::string ini;
    if (*c.useExitCodes) ini += std::string("[Config]\nUseExitCodes=") + c.useExitCodes + "\n";
    return ini + "[Item_4]\nTitle=Chipset\nInstallSrc=1\nSilentCmd=chip.exe%%/s\nSWTime=5\nInstallMethod=" +
           std::to_string(c.method) + "\n";
}

TEST(InstallExitCode, RecordedAndJudgedByTheSetting) {
    // Only the value "1" lets the code decide: 0, 3010 and 1641 give 1 and any other code gives 0.
    // A run past the time-out records kNone, and it fails only when the key is set. For method 1
    // the child ends 500 ms after the root with its own code, yet the root's code is recorded.
    const ExitCase cases[] = {
        {"no key: an error code still counts as done", "", 0, 1603, 100, 0, 1, 1603},
        {"key 0: as without it", "0", 0, 1603, 100, 0, 1, 1603},
        {"key 2 is not 1", "2", 0, 1603, 100, 0, 1, 1603},
        {"done", "1", 0, 0, 100, 0, 1, 0},
        {"done, restart needed", "1", 0, 3010, 100, 0, 1, 3010},
        {"done, restart started", "1", 0, 1641, 100, 0, 1, 1641},
        {"installer error", "1", 0, 1603, 100, 0, 0, 1603},
        {"code 1", "1", 0, 1, 100, 0, 0, 1},
        {"shown start, error", "1", 4, 2, 100, 0, 0, 2},
        {"specific exe without a name waits for the start", "1", 2, 3010, 100, 0, 1, 3010},
        {"tree: the root's code, not the child's", "1", 1, 3010, 100, 1603, 1, 3010},
        {"tree: a failing root fails the install", "1", 1, 1603, 100, 0, 0, 1603},
        {"time-out: no code, no success", "1", 0, 0, kor::kSimNever, 0, 0, kNone},
        {"time-out without the key: started is done", "", 0, 0, kor::kSimNever, 0, 1, kNone},
        {"tree time-out", "1", 1, 0, kor::kSimNever, 0, 0, kNone},
    };
    for (const ExitCase& c : cases) {
        InstallRig rig(SetupIni(c));
        rig.machine.Put("C:\\Disc\\chip.exe", "MZ");
        // script[0] is the root process, and a child's parent value 0 refers to it.
        std::vector<kor::SimProcessSpec> script(1);
        script[0].exeName = "chip.exe";
        script[0].endMs = c.rootEndMs;
        script[0].exitCode = c.rootExit;
        if (c.method == 1) {
            kor::SimProcessSpec child;
            child.exeName = "child.exe";
            child.parent = 0;
            child.startMs = 10;
            // When the root never ends the child never ends either, so the whole tree runs past
            // the time-out.
            child.endMs = c.rootEndMs == kor::kSimNever ? kor::kSimNever : c.rootEndMs + 500;
            child.exitCode = c.childExit;
            script.push_back(child);
        }
        rig.processes->Tree().SetProgram("chip.exe", script);
        EXPECT_EQ(rig.Install(4, kor::kInstallSilent), c.result) << c.what;
        EXPECT_EQ(rig.core->m_LastResult.load(), c.result) << c.what;
        EXPECT_EQ(rig.core->m_LastExitCode.load(), c.lastExit) << c.what;
    }
}

TEST(InstallExitCode, NotStartedHasNoCode) {
    InstallRig rig("[Config]\nUseExitCodes=1\n[Item_4]\nInstallSrc=1\nSilentCmd=missing.exe\n");
    // A code left from an earlier install must be replaced by kNone when the program cannot start.
    rig.core->m_LastExitCode = 77; // from an earlier install
    EXPECT_EQ(rig.Install(4, kor::kInstallSilent), 0);
    EXPECT_EQ(rig.core->m_LastExitCode.load(), kNone);
    EXPECT_EQ(rig.core->m_LastResult.load(), 0);
}

TEST(InstallExitCode, CommandInterpreterHandsBackTheProgramsCode) {
    struct Case {
        int interpreterCode;
        int32_t result;
        int64_t lastExit;
    } cases[] = {{0, 1, 0}, {3010, 1, 3010}, {5, 0, 5}, {-1, 0, kNone}};
    for (const Case& c : cases) {
        InstallRig rig("[Config]\nUseExitCodes=1\n[Item_4]\nInstallSrc=1\nInstallMethod=5\nCopy=1\n"
                       "SilentCmd=Drv\\chip.exe%%/s\n");
        rig.machine.Put("C:\\Disc\\Drv\\chip.exe", "MZ");
        // The handler answers 0 for the xcopy that Copy=1 runs and the case's code for the program
        // itself, so the program's code must reach m_LastExitCode; -1 records no code and fails.
        rig.processes->Tree().SetCommandHandler([&](const std::string& command) {
            return command.find("xcopy") != std::string::npos ? 0 : c.interpreterCode;
        });
        EXPECT_EQ(rig.Install(4, kor::kInstallSilent), c.result) << c.interpreterCode;
        EXPECT_EQ(rig.core->m_LastExitCode.load(), c.lastExit) << c.interpreterCode;
    }
}

// Only 0, 3010 and 1641 fall into the done outcomes. 1, 1602, a large value such as 0xC0000005,
// and kNone all count as errors.
TEST(InstallExitCode, ClassifiesTheWindowsConventions) {
    struct Case {
        int64_t code;
        kor::ExitOutcome outcome;
    } cases[] = {{0, kor::ExitOutcome::Done},
                 {3010, kor::ExitOutcome::DoneRestartNeeded},
                 {1641, kor::ExitOutcome::DoneRestartStarted},
                 {1, kor::ExitOutcome::Error},
                 {1602, kor::ExitOutcome::Error},
                 {0xC0000005, kor::ExitOutcome::Error},
                 {kNone, kor::ExitOutcome::Error}};
    for (const Case& c : cases)
        EXPECT_EQ(kor::ClassifyExitCode(c.code), c.outcome) << c.code;
}

} // namespace
