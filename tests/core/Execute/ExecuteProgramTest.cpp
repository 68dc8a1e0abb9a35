// Whole runs of the execution engine on the simulated machine: each install method's wait ends for
// the right reason, the start is reported on the main thread, and the temporary copy goes or stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "ExecuteRig.h"
#include "Install/ExecuteProgram.h"
#include "Module/Utility/Text.h"
#include "Platform/Sim/SimFileSystem.h"

namespace {

using exectest::Proc;
using kor::kSimNever;
using kor::kSimStartedProgram;
using kor::SimProcessSpec;

const std::string kProgram = "D:\\Drivers\\Audio\\setup.exe";
// Copy mode "1" puts the program's folder here, so the program then runs as kCopy\setup.exe.
const std::string kCopy = "C:\\Users\\User\\AppData\\Local\\Temp\\Audio";

struct Outcome {
    bool started = false;
    // -7 is a value no run writes, so finding it afterwards means nothing was reported, as with
    // methods 4 and 3.
    int32_t reported = -7; // what StartedResult holds after the main thread ran
    bool terminated = false;
    uint64_t elapsedMs = 0;
    std::vector<std::string> log;
    bool Logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

// Runs one program to its end, stopping it once stopAfterMs of machine time have passed.
Outcome RunToEnd(exectest::Rig& rig, int32_t method, const kor::InstallMethodParams* params,
                 kor::ExeParameter exe, std::optional<uint64_t> stopAfterMs = std::nullopt) {
    Outcome out;
    kor::MainThreadQueue queue;
    // The slot starts at the sentinel and is read only after queue.RunPending, so a report posted
    // to the main-thread queue is counted.
    std::atomic<int32_t> slot{out.reported};
    exe.StartedResult = &slot;
    exe.OnTerminate = [&out] { out.terminated = true; };
    // Made before the run starts so that every line the run logs is captured.
    kortest::LogCapture log;
    // Elapsed time is machine time from the rig, while the loop below polls in 1 ms real sleeps;
    // the ranges in the cases allow for that granularity.
    uint64_t begin = rig.Now();
    kor::ExecuteProgram run(method, params, exe, &queue);
    EXPECT_TRUE(run.Start());
    while (!run.Finished()) {
        // Once the limit is passed, RequestStop is sent again on every poll until the run
        // finishes.
        if (stopAfterMs && rig.Now() - begin >= *stopAfterMs) run.RequestStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waiting after Finished makes sure the run's thread is done before the queue and the results
    // are read.
    run.Wait();
    out.elapsedMs = rig.Now() - begin;
    // Runs any completion work the run posted, here on the test thread.
    queue.RunPending();
    out.reported = slot;
    out.started = run.Started();
    out.log = log.Lines();
    return out;
}

// The defaults, waiting for exit with copy mode "0", start the program in place from kProgram.
kor::ExeParameter Program(bool waitExit = true, std::string copyMode = "0") {
    kor::ExeParameter exe;
    exe.InstallPath = kProgram;
    exe.InstallParam = "/s";
    exe.WaitExit = waitExit;
    exe.CopyMode = std::move(copyMode);
    return exe;
}

// -1 means no time-out, so HasTimeOut is false; Rule(2) gives a 2-second time-out, and the
// "time-out" case below ends between 2000 and 3400 ms.
kor::InstallMethodParams Rule(int32_t timeOut = -1, bool forceWait = false) {
    kor::InstallMethodParams p;
    p.TimeOut = timeOut;
    p.HasTimeOut = timeOut != -1;
    p.ForceWait = forceWait;
    return p;
}

struct WaitCase {
    const char* name;
    int32_t method;
    uint64_t rootEndMs;
    kor::InstallMethodParams rule;
    const char* breakLine;
    // The bounds are in milliseconds of machine time; for example, a time-out of 0 still ends
    // within 1400 ms, at the next second.
    uint64_t minMs, maxMs; // machine time the run took
};

TEST(ExecuteProgram, EachWaitEndsForItsReason) {
    const WaitCase cases[] = {
        {"handle ends", 0, 1000, Rule(), "Break by handle closed", 1000, 1400},
        {"time-out", 0, kSimNever, Rule(2), "Break by time out", 2000, 3400},
        {"time-out 0: the next second", 0, kSimNever, Rule(0), "Break by time out", 1, 1400},
        {"force wait outlasts the program", 0, 100, Rule(3, true), "Break by time out", 3000, 4400},
        {"shown", 4, 700, Rule(), "Break by handle closed", 700, 1000},
        {"specific exe without a name", 2, 700, Rule(), "Break by handle closed", 700, 1000},
        {"tree of one", 1, 700, Rule(), "Break by handle closed", 700, 1000},
        {"tree time-out", 1, kSimNever, Rule(1), "Break by time out", 1000, 2400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exectest::Rig rig;
        rig.machine.Put(kProgram, "exe");
        // The root process starts at 0 and ends at rootEndMs; with kSimNever only a time-out or a
        // stop can end the wait.
        rig.Tree().SetProgram(kProgram, {Proc("setup.exe", kSimStartedProgram, 0, c.rootEndMs)});
        Outcome out = RunToEnd(rig, c.method, &c.rule, Program());
        EXPECT_TRUE(out.started);
        EXPECT_TRUE(out.terminated);
        EXPECT_TRUE(out.Logged(c.breakLine));
        EXPECT_GE(out.elapsedMs, c.minMs);
        EXPECT_LE(out.elapsedMs, c.maxMs);
        EXPECT_TRUE(out.Logged("Install Path = " + kProgram));
        EXPECT_TRUE(out.Logged("Install Method = " + std::to_string(c.method)));
        EXPECT_EQ(out.reported, c.method == 4 ? -7 : 1); // method 4 does not report its start
    }
}

TEST(ExecuteProgram, AStopDuringTheWaitLeavesTheCopy) {
    exectest::Rig rig;
    rig.machine.Put(kProgram, "exe");
    rig.Tree().SetProgram(kProgram, {Proc("setup.exe", kSimStartedProgram, 0, 50)});
    // Copy mode "1" with RemoveTempDir means the copy in kCopy is deleted only when the run ends
    // normally.
    kor::ExeParameter exe = Program(true, "1");
    exe.RemoveTempDir = true;
    kor::InstallMethodParams rule = Rule(-1, true); // ends by nothing but the stop
    // The program ends at 50 ms, but ForceWait with no time-out keeps waiting until the stop is
    // requested after 10,000 ms.
    Outcome out = RunToEnd(rig, 0, &rule, exe, 10'000);
    EXPECT_TRUE(out.Logged("Break by user terminate"));
    EXPECT_GE(out.elapsedMs, 10'000u);
    EXPECT_FALSE(out.Logged("===DeleteDirectory==="));
    EXPECT_TRUE(kor::Files().FileExists(kCopy + "\\setup.exe"));

    // Ended by the program, the same run removes its copy.
    kor::InstallMethodParams plain = Rule();
    // This uses the same rig and the same exe; without ForceWait the program's end at 50 ms ends
    // the run, and the copy is removed while the source stays.
    Outcome done = RunToEnd(rig, 0, &plain, exe);
    EXPECT_TRUE(done.Logged("===DeleteDirectory==="));
    EXPECT_FALSE(kor::Files().FolderExists(kCopy));
    EXPECT_TRUE(kor::Files().FileExists(kProgram));
}

TEST(ExecuteProgram, WaitExeFindsItsProcessBySubstringAndWaitsForIt) {
    exectest::Rig rig;
    rig.machine.Put(kProgram, "exe");
    // Unrelated processes already running, which the name search must pass over.
    rig.processes->SetProcesses({{4, 0, "System"}, {600, 4, "explorer.exe"}});
    // The launcher ends at once; the real installer is started by a service later.
    rig.Tree().SetProgram(kProgram, {Proc("launch.exe", kSimStartedProgram, 0, 100),
                                     Proc("MSISETUP.EXE", kor::kSimForeign, 1000, 3000)});
    kor::InstallMethodParams rule = Rule();
    rule.IsWait = true;
    // "SETUP" matches "MSISETUP.EXE", which starts at 1000 ms and is not the program's own child,
    // so the wait lasts to its end at 3000 ms, long after the launcher's 100 ms.
    rule.WaitExe = "SETUP";
    Outcome out = RunToEnd(rig, 2, &rule, Program());
    EXPECT_TRUE(out.Logged("Exe Found : MSISETUP.EXE"));
    EXPECT_TRUE(out.Logged("Break by handle closed"));
    EXPECT_GE(out.elapsedMs, 3000u);
    EXPECT_TRUE(out.Logged("====Leave INSTALLMETHOD::WaitSpecificExe===="));

    // Never found: the item's time-out ends the search.
    rule.WaitExe = "NOSUCH";
    // With a name that never appears, the 2-second time-out ends the search by 3400 ms at most.
    rule.TimeOut = 2;
    rule.HasTimeOut = 1;
    Outcome lost = RunToEnd(rig, 2, &rule, Program());
    EXPECT_TRUE(lost.Logged("Break by time out"));
    EXPECT_LE(lost.elapsedMs, 3400u);
}

// The process waited for could not be opened (another user's, or it ended between being found
// and being opened): its end is seen in the process list, not waited for until the time-out.
TEST(ExecuteProgram, WaitExeThatCannotBeOpenedEndsWhenItLeavesTheProcessList) {
    const struct {
        const char* name;
        bool forceWait;
        const char* breakLine;
        uint64_t minMs, maxMs;
    } cases[] = {
        {"its end ends the wait", false, "Break by handle closed", 3000, 3600},
        {"ForceWait still waits for the time-out", true, "Break by time out", 20000, 21400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exectest::Rig rig;
        rig.machine.Put(kProgram, "exe");
        SimProcessSpec installer = Proc("SETUPX.EXE", kor::kSimForeign, 500, 3000);
        // The installer is listed but cannot be opened, so its end can only be seen through the
        // process list.
        installer.canOpen = false;
        rig.Tree().SetProgram(kProgram, {Proc("launch.exe", kSimStartedProgram, 0, 100), installer});
        // The 20-second time-out is far past the installer's end at 3000 ms, so ending by 3600 ms
        // shows the wait followed the list; only ForceWait runs on to 20,000 ms.
        kor::InstallMethodParams rule = Rule(20, c.forceWait);
        rule.IsWait = true;
        rule.WaitExe = "SETUPX";
        Outcome out = RunToEnd(rig, 2, &rule, Program());
        EXPECT_TRUE(out.Logged("Exe Found : SETUPX.EXE"));
        EXPECT_TRUE(out.Logged(c.breakLine)) << ::testing::PrintToString(out.log);
        EXPECT_GE(out.elapsedMs, c.minMs);
        EXPECT_LE(out.elapsedMs, c.maxMs);
    }
}

struct TreeCase {
    const char* name;
    std::vector<SimProcessSpec> tree;
    int32_t timeOut;
    const char* breakLine;
    uint64_t minMs, maxMs;
};

TEST(ExecuteProgram, MethodOneFollowsTheTree) {
    // In the first case the second argument shows each entry's parent: b.exe (1) under a.exe (0)
    // under setup.exe, and the run ends when b.exe ends at 2500 ms.
    const TreeCase cases[] = {
        {"three levels: the last member ends it",
         {Proc("setup.exe", kSimStartedProgram, 0, 200), Proc("a.exe", 0, 100, 1500),
          Proc("b.exe", 1, 300, 2500)},
         -1,
         "Break by handle closed",
         2500,
         2800},
        {"a resident fourth child does not hold the run",
         {Proc("setup.exe", kSimStartedProgram, 0, 200), Proc("a.exe", 0, 50, 800), Proc("b.exe", 0, 60, 900),
          Proc("c.exe", 0, 70, 1000), Proc("tray.exe", 0, 80, kSimNever)},
         -1,
         "Break by handle closed",
         1000,
         1300},
        {"a resident first child holds it until the time-out",
         {Proc("setup.exe", kSimStartedProgram, 0, 200), Proc("tray.exe", 0, 50, kSimNever),
          Proc("a.exe", 0, 60, 500)},
         3,
         "Break by time out",
         3000,
         4400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exectest::Rig rig;
        rig.machine.Put(kProgram, "exe");
        rig.Tree().SetProgram(kProgram, c.tree);
        kor::InstallMethodParams rule = Rule(c.timeOut);
        Outcome out = RunToEnd(rig, 1, &rule, Program());
        EXPECT_TRUE(out.Logged(c.breakLine));
        EXPECT_GE(out.elapsedMs, c.minMs);
        EXPECT_LE(out.elapsedMs, c.maxMs);
        // The first pid the tree started is logged as it enters the run's set of tracked pids.
        EXPECT_TRUE(
            out.Logged("this->mPIDSet.insert(dwId) = " + std::to_string(rig.Tree().LastStartPids()[0])));
    }
}

TEST(ExecuteProgram, FailedStartsReportZeroAndWaitForNothing) {
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing program" : "refused start");
        exectest::Rig rig;
        if (!missing) {
            rig.machine.Put(kProgram, "exe");
            // The program exists, but the simulated machine refuses the next process start.
            rig.processes->Faults().FailNext(kor::SimOp::ProcessStart);
        }
        // A 5-second time-out is set, yet the run takes under 1000 ms, which shows a failed start
        // never waits.
        kor::InstallMethodParams rule = Rule(5);
        Outcome out = RunToEnd(rig, 0, &rule, Program());
        EXPECT_FALSE(out.started);
        EXPECT_EQ(out.reported, 0);
        EXPECT_TRUE(out.terminated);
        EXPECT_FALSE(out.Logged("Break by time out"));
        EXPECT_LT(out.elapsedMs, 1000u);
    }
}

TEST(ExecuteProgram, ParametersTooLongForAProcessFailTheStart) {
    const struct {
        int32_t method;
        size_t length;
        const char* logged;
    } cases[] = {
        {0, 32 * 1024, "Install Param too long to start: 32768 characters"},
        {5, 8200, "CmdCall installCmd too long for the command interpreter: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        exectest::Rig rig;
        rig.machine.Put(kProgram, "exe");
        kor::ExeParameter exe = Program();
        exe.InstallParam = std::string(c.length, 'p');
        kor::InstallMethodParams rule = Rule();
        Outcome out = RunToEnd(rig, c.method, &rule, exe);
        EXPECT_EQ(out.reported, 0);
        // Neither a start nor a command is recorded, so the length check runs before anything is
        // launched.
        EXPECT_TRUE(rig.Tree().Starts().empty());
        EXPECT_TRUE(rig.Tree().Commands().empty());
        EXPECT_TRUE(std::any_of(out.log.begin(), out.log.end(),
                                [&](const std::string& line) { return line.starts_with(c.logged); }));
    }
}

// A response file that is no text or too large is copied as it is, said in the log, and the
// program still starts from the copy.
TEST(ExecuteProgram, AResponseFileThatCannotBePatchedIsLeftAndTheProgramStarts) {
    const struct {
        const char* name;
        std::string content;
        const char* logged;
    } cases[] = {
        {"binary", std::string("BootOption=1\r\n\0\x01", 16), "not a text file"},
        {"over 1 MB", "BootOption=1\r\n" + std::string(3 << 20, ';'), "larger than 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exectest::Rig rig;
        rig.machine.Put(kProgram, "exe");
        rig.machine.Put("D:\\Drivers\\Audio\\setup.iss", c.content);
        // Copy mode "1" starts the program from the copy, so the process tree is keyed on the
        // copied path.
        rig.Tree().SetProgram(kCopy + "\\setup.exe", {Proc("setup.exe", kSimStartedProgram, 0, 100)});
        kor::ExeParameter exe = Program(true, "1");
        exe.BootOptionFile = "setup.iss";
        kor::InstallMethodParams rule = Rule();
        Outcome out = RunToEnd(rig, 0, &rule, exe);
        EXPECT_EQ(out.reported, 1);
        EXPECT_TRUE(out.Logged("Break by handle closed"));
        EXPECT_TRUE(std::any_of(out.log.begin(), out.log.end(), [&](const std::string& line) {
            // The log line has to name the copied response file in kCopy, not the source.
            return line.find(c.logged) != std::string::npos &&
                   line.find(kCopy + "\\setup.iss") != std::string::npos;
        }));
        std::string copied;
        ASSERT_TRUE(kor::Files().ReadFile(kCopy + "\\setup.iss", copied));
        EXPECT_TRUE(copied == c.content);
    }
}

// The program goes away while its folder is copied: the start fails as for a missing program, the
// log says why, and the copy is still removed as asked.
TEST(ExecuteProgram, AProgramThatVanishesWhileCopiedIsNotStarted) {
    exectest::Rig rig;
    rig.machine.Put(kProgram, "exe");
    rig.machine.Put("D:\\Drivers\\Audio\\data.ini", "d");
    rig.machine.Put("C:\\Keep\\k.txt", "k");
    const std::string program = rig.machine.Host(kProgram);
    // Reading kProgram during the copy deletes its host file and returns false, so the read is not
    // failed directly; the file vanishes under the copy.
    kor::SimFileSystemOf(rig.machine.Get())
        ->Faults()
        .FailWhen(kor::SimOp::FileRead, [&](const std::string& path) {
            if (kor::EqualsNoCase(path, kProgram)) std::filesystem::remove(program);
            return false;
        });
    kor::ExeParameter exe = Program(true, "1");
    exe.RemoveTempDir = true;
    kor::InstallMethodParams rule = Rule(5);
    Outcome out = RunToEnd(rig, 0, &rule, exe);
    EXPECT_FALSE(out.started);
    EXPECT_EQ(out.reported, 0);
    EXPECT_TRUE(out.terminated);
    EXPECT_TRUE(out.Logged("CopyFiles: cannot copy " + kProgram + " -> " + kCopy + "\\setup.exe"));
    EXPECT_TRUE(out.Logged("Temporary copy incomplete: " + kCopy));
    EXPECT_TRUE(out.Logged("===DeleteDirectory==="));
    EXPECT_FALSE(kor::Files().FolderExists(kCopy));
    EXPECT_TRUE(rig.Tree().Starts().empty());
    // Removing the incomplete copy touches neither the source folder nor unrelated folders.
    EXPECT_TRUE(kor::Files().FileExists("D:\\Drivers\\Audio\\data.ini"));
    EXPECT_TRUE(kor::Files().FileExists("C:\\Keep\\k.txt"));
}

TEST(ExecuteProgram, CmdCallRunsTheInterpreter) {
    exectest::Rig rig;
    rig.machine.Put(kProgram, "exe");
    rig.machine.Put("D:\\Drivers\\Audio\\Sub\\data.ini", "d");
    // This stale file shows the temporary folder is emptied before the interpreter copies into it.
    rig.machine.Put(kCopy + "\\stale.txt", "old");
    Outcome copied = RunToEnd(rig, 5, nullptr, Program(true, "1"));
    // The interpreter's copy refills the emptied temporary folder, sub-folders included.
    std::string text;
    EXPECT_TRUE(kor::Files().ReadFile(kCopy + "\\setup.exe", text));
    EXPECT_EQ(text, "exe");
    EXPECT_TRUE(kor::Files().FileExists(kCopy + "\\Sub\\data.ini"));
    EXPECT_FALSE(kor::Files().FileExists(kCopy + "\\stale.txt"));
    // The copied program need not exist for the start to count.
    rig.machine.Put("D:\\Other\\gone.exe", "");
    kor::ExeParameter inPlace = Program(true, "0");
    inPlace.InstallPath = "D:\\Other\\gone.exe";
    Outcome direct = RunToEnd(rig, 5, nullptr, inPlace);
    auto commands = rig.Tree().Commands();
    // Three commands in all: the xcopy and the install from the copy from the first run, then the
    // in-place install from the second.
    ASSERT_EQ(commands.size(), 3u);
    // Each command line is wrapped in one outer pair of quotes around the quoted paths.
    EXPECT_EQ(commands[0], "\"xcopy \"D:\\Drivers\\Audio\\*.*\" \"" + kCopy + "\" /H /E /I /Q\"");
    EXPECT_EQ(commands[1], "\"\"" + kCopy + "\\setup.exe\" /s\"");
    EXPECT_EQ(commands[2], "\"\"D:\\Other\\gone.exe\" /s\"");
    EXPECT_TRUE(copied.Logged("CmdCall copyCmd = " + commands[0]));
    EXPECT_TRUE(copied.Logged("CmdCall installCmd = " + commands[1]));
    EXPECT_EQ(copied.reported, 1);
    EXPECT_EQ(direct.reported, 1);
}

TEST(ExecuteProgram, CopyFileReportsTheCopyAndLogsNoStart) {
    exectest::Rig rig;
    rig.machine.Put("D:\\Src\\a.txt", "a");
    kor::ExeParameter exe;
    // The "copyfile" path makes the parameter a "source,destination,options" copy request instead
    // of a program start.
    exe.InstallPath = "D:\\Tools\\copyfile";
    exe.InstallParam = "D:\\Src,C:\\Dst,/E";
    Outcome ok = RunToEnd(rig, 0, nullptr, exe);
    EXPECT_EQ(ok.reported, 1);
    EXPECT_TRUE(kor::Files().FileExists("C:\\Dst\\a.txt"));
    EXPECT_FALSE(ok.Logged("Install Path = D:\\Tools\\copyfile"));
    // With only a source, the copy is reported as failed with 0.
    exe.InstallParam = "D:\\Src";
    EXPECT_EQ(RunToEnd(rig, 0, nullptr, exe).reported, 0);
}

TEST(ExecuteProgram, AnUnknownMethodStartsAndReportsNothing) {
    exectest::Rig rig;
    rig.machine.Put(kProgram, "exe");
    kor::InstallMethodParams rule = Rule();
    // Method 3 is not one the engine handles: nothing starts, nothing is reported, and termination
    // is still signalled.
    Outcome out = RunToEnd(rig, 3, &rule, Program());
    EXPECT_EQ(out.reported, -7);
    EXPECT_TRUE(out.terminated);
    EXPECT_TRUE(rig.Tree().Starts().empty());
}

TEST(ExecuteProgram, PostExitDelayAndTheStartRequest) {
    exectest::Rig rig;
    rig.machine.Put(kProgram, "exe");
    rig.Tree().SetProgram(kProgram, {Proc("setup.exe", kSimStartedProgram, 0, 500)});
    kor::InstallMethodParams rule = Rule();
    // The program ends at 500 ms, and a RebootDelay of 2 holds the run at least until 2500 ms.
    rule.RebootDelay = 2;
    kor::ExeParameter exe = Program();
    exe.ShowCmd = 0;
    Outcome out = RunToEnd(rig, 0, &rule, exe);
    EXPECT_GE(out.elapsedMs, 2500u);
    ASSERT_EQ(rig.Tree().Starts().size(), 1u);
    auto start = rig.Tree().Starts()[0];
    EXPECT_EQ(start.file, kProgram);
    EXPECT_EQ(start.parameters, "/s");
    // The start folder is the program's directory with a trailing backslash.
    EXPECT_EQ(start.folder, "D:\\Drivers\\Audio\\");
    EXPECT_EQ(start.showCmd, 0);
}

} // namespace
