// The execution engine against real processes: fakesetup.exe trees started through the shell,
// each install method's wait ending for its reason, and the process source that really runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Install/ExecuteProgram.h"
#include "Platform/MainThreadQueue.h"
#include "RealRig.h"

using namespace kor;
using namespace realtest;

namespace {

using Outcome = RunOutcome;

// fakesetup.exe (unless exe names another program) with the arguments.
Outcome RunProgram(int32_t method, const InstallMethodParams& rule, const std::string& arguments,
                   ExeParameter exe = {}) {
    if (exe.InstallPath.empty()) exe.InstallPath = FakeSetupPath();
    exe.InstallParam = arguments;
    return realtest::RunProgram(exe, method, rule);
}

InstallMethodParams Rule(int32_t timeOut = -1) {
    InstallMethodParams p;
    p.TimeOut = timeOut;
    p.HasTimeOut = timeOut != -1;
    return p;
}

InstallMethodParams WaitFor(const char* exe, int32_t timeOut) {
    InstallMethodParams p = Rule(timeOut);
    p.IsWait = true;
    p.WaitExe = exe;
    return p;
}

} // namespace

// A start that fails comes back with the failure and a log line; it never shows an error box that
// would keep the job thread waiting for someone to close it. A target longer than the shell takes
// (Wine ends the process from about a thousand characters) is refused before the call.
TEST(ExecuteReal, AFailedShellStartReturns) {
    RealRig rig;
    const std::string document = rig.Dir() + "\\notes.kor-no-program";
    std::ofstream(std::filesystem::path(ToWide(document))) << "text";
    const struct {
        std::string file;
        bool tooLong;
    } cases[] = {
        {rig.Dir() + "\\missing\\setup.exe", false},
        {document, false},
        {rig.Dir() + "\\" + std::string(1100, 'x') + "\\setup.exe", true},
        {"HTTP:" + std::string(1100, 'u'), true},
        {"HTTP:" + std::string(5000, 'u'), true},
    };
    for (const auto& [file, tooLong] : cases) {
        SCOPED_TRACE(file.substr(0, 60));
        kortest::LogCapture log;
        struct Call {
            std::string file;
            bool started = true;
        } call{file};
        UniqueHandle thread(CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                auto* c = static_cast<Call*>(p);
                ShellStartRequest request;
                request.file = c->file;
                c->started = CurrentMachine().Processes().ShellStart(request) != nullptr;
                return 0;
            },
            &call, 0, nullptr));
        ASSERT_TRUE(thread);
        // A thread still held by a dialog is left behind; the process's end takes it.
        ASSERT_EQ(WaitForSingleObject(thread.Get(), 20000), WAIT_OBJECT_0) << "the start hangs";
        EXPECT_FALSE(call.started);
        EXPECT_TRUE(log.Contains("ShellExecuteExW"));
        EXPECT_EQ(log.Contains("Shell target refused"), tooLong);
    }
}

TEST(ExecuteReal, EachMethodsWaitEndsForItsReason) {
    const struct {
        const char* name;
        int32_t method;
        InstallMethodParams rule;
        const char* arguments; // after the report folder is added
        const char* breakLine;
        double minSeconds, maxSeconds;
    } cases[] = {
        {"handle", 0, Rule(), "/id=r /sleep=1500", "Break by handle closed", 1.4, 15},
        {"handle time-out", 0, Rule(1), "/id=r /sleep=60000", "Break by time out", 1, 15},
        {"shown", 4, Rule(), "/id=r /sleep=1500", "Break by handle closed", 1.4, 15},
        {"specific exe found", 2, WaitFor("FAKESETUP", 20), "/id=r /sleep=1500", "Break by handle closed",
         1.4, 15},
        {"specific exe never found", 2, WaitFor("NO-SUCH-PROGRAM", 1), "/id=r /sleep=60000",
         "Break by time out", 1, 15},
        {"tree of one", 1, Rule(), "/id=r /sleep=1500", "Break by handle closed", 1.4, 15},
        {"tree time-out", 1, Rule(1), "/id=r /sleep=60000", "Break by time out", 1, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealRig rig;
        Outcome out = RunProgram(c.method, c.rule, c.arguments + rig.Report());
        ASSERT_TRUE(out.withinLimit);
        EXPECT_TRUE(out.started);
        EXPECT_TRUE(out.Logged(c.breakLine)) << out.Text();
        EXPECT_GE(out.seconds, c.minSeconds);
        EXPECT_LE(out.seconds, c.maxSeconds);
        EXPECT_EQ(rig.Of("r").count("pid"), 1u) << "the program ran";
    }
}

// Method 5 runs the program through the command interpreter and returns when it has ended.
TEST(ExecuteReal, CommandCallRunsTheProgramToItsEnd) {
    RealRig rig;
    Outcome out = RunProgram(5, Rule(), "/id=r /sleep=800" + rig.Report());
    ASSERT_TRUE(out.withinLimit);
    EXPECT_TRUE(out.started);
    EXPECT_TRUE(out.LoggedPart("CmdCall installCmd = "));
    auto report = rig.Of("r");
    ASSERT_EQ(report.count("end"), 1u);
    EXPECT_LE(std::stoull(report["end"]), out.endedAt);
}

// Wine connects to WMI but cannot subscribe to process traces (the unsecured apartment the sink
// needs is not registered): the started program's job and the process list are watched instead,
// and said so.
TEST(ExecuteReal, TheTreeIsFollowedByOurOwnSourceUnderWine) {
    if (!RunningUnderWine()) GTEST_SKIP() << "Windows delivers WMI traces";
    RealRig rig;
    Outcome out = RunProgram(1, Rule(), "/id=r" + rig.Report());
    ASSERT_TRUE(out.withinLimit);
    EXPECT_TRUE(out.LoggedPart("CoCreateInstance(UnsecuredApartment) failed")) << out.Text();
    EXPECT_TRUE(out.Logged("Process events: no WMI subscription, watching the started program's job and the "
                           "process list instead"))
        << out.Text();
    EXPECT_TRUE(out.Logged("Break by handle closed"));
}

struct TreeCase {
    const char* name;
    std::string tree;
    int32_t timeOut;
    const char* breakLine;
    const char* lastListed; // the run ends only after this one
    const char* resident;   // still running at the end, or null
    double minSeconds;
};

// Root and middle end at once; the grandchild is the last listed member to go.
const TreeCase kThreeLevels = {"three levels",
                               "/id=r /child=[/id=m /child=[/id=g /sleep=2500 REPORT] REPORT]",
                               -1,
                               "Break by handle closed",
                               "g",
                               nullptr,
                               2.4};

// The tree of the installer at exePath (fakesetup.exe when empty) is waited for as the case says.
void CheckTreeWait(const TreeCase& c, const std::string& exePath = {}) {
    SCOPED_TRACE(c.name);
    RealRig rig;
    std::string tree = c.tree;
    for (size_t at; (at = tree.find("REPORT")) != std::string::npos;)
        tree.replace(at, 6, rig.Report());
    ExeParameter exe;
    exe.InstallPath = exePath;
    Outcome out = RunProgram(1, Rule(c.timeOut), tree + rig.Report(), exe);
    ASSERT_TRUE(out.withinLimit);
    EXPECT_TRUE(out.Logged(c.breakLine)) << out.Text();
    EXPECT_GE(out.seconds, c.minSeconds) << out.Text();
    EXPECT_LE(out.seconds, c.minSeconds + 10);
    auto last = rig.Of(c.lastListed);
    ASSERT_EQ(last.count("end"), 1u) << c.lastListed << " has ended";
    EXPECT_LE(std::stoull(last["end"]), out.endedAt);
    if (c.resident) {
        EXPECT_TRUE(rig.Alive(c.resident));
    }
}

TEST(ExecuteReal, TreeWaitsFollowTheListedMembers) {
    const TreeCase cases[] = {
        kThreeLevels,
        // The fourth member starts late and runs on: it is not listed, so it holds nothing.
        {"resident fourth",
         "/id=r /child=[/id=a /sleep=1000 /resident=[/id=res /sleep=120000 REPORT] REPORT]"
         " /child=[/id=b /sleep=300 REPORT] /child=[/id=c /sleep=300 REPORT]",
         -1, "Break by handle closed", "a", "res", 0.9},
        // The first member runs on: listed, it holds the run until the time-out.
        {"resident first", "/id=r /resident=[/id=res /sleep=120000 REPORT]", 3, "Break by time out", "r",
         "res", 3},
    };
    for (const TreeCase& c : cases)
        CheckTreeWait(c);
}

// A 64-bit installer's tree followed from the i686 build (through WOW64: the process list and the
// job hold processes of both widths), and a 32-bit one's from the x86_64 build.
TEST(ExecuteReal, TheOtherWidthsTreeIsFollowedToItsLastMember) {
    if (!OtherWidthRuns()) GTEST_SKIP() << "the i686 installer cannot run on this host (no 32-bit x86 mode)";
    CheckTreeWait(kThreeLevels, OtherWidthFakeSetupPath());
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program runs from its temporary copy, which holds the whole source folder and stays or goes
// as asked; COPYFILE copies a real folder tree.
TEST(ExecuteReal, CopiesOnRealFolders) {
    namespace fs = std::filesystem;
    wchar_t tempRoot[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, tempRoot), 0u);
    const struct {
        const char* name;
        const char* copyMode;
        bool removeCopy;
        const char* copyName; // below the temporary folder
    } cases[] = {
        {"program folder", "1", false, "KorExecDrv(KorExecAU)"},
        {"name in parentheses", "2", false, "KorExecAU"},
        {"copy removed", "1", true, "KorExecDrv(KorExecAU)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RealRig rig;
        const fs::path source = fs::path(ToWide(rig.Dir())) / L"KorExecDrv(KorExecAU)";
        fs::create_directories(source / L"sub");
        fs::copy_file(fs::path(ToWide(FakeSetupPath())), source / L"fakesetup.exe");
        std::ofstream(source / L"sub" / L"data.ini") << "[Data]";
        const fs::path copy = fs::path(tempRoot) / ToWide(c.copyName);
        ExeParameter exe;
        exe.InstallPath = FromWide((source / L"fakesetup.exe").wstring());
        exe.CopyMode = c.copyMode;
        exe.RemoveTempDir = c.removeCopy;
        Outcome out = RunProgram(0, Rule(), "/id=r" + rig.Report(), exe);
        ASSERT_TRUE(out.withinLimit);
        EXPECT_TRUE(out.Logged("Break by handle closed")) << out.Text();
        EXPECT_TRUE(out.Logged("Install Path = " + FromWide((copy / L"fakesetup.exe").wstring())));
        EXPECT_EQ(rig.Of("r").count("end"), 1u) << "the copy ran";
        EXPECT_EQ(fs::exists(copy / L"sub" / L"data.ini"), !c.removeCopy);
        if (!c.removeCopy) {
            EXPECT_EQ(ReadText(copy / L"sub" / L"data.ini"), "[Data]");
        }
        std::error_code ignored;
        fs::remove_all(copy, ignored);
    }

    RealRig rig;
    const fs::path from = fs::path(ToWide(rig.Dir())) / L"from", to = fs::path(ToWide(rig.Dir())) / L"to";
    fs::create_directories(from / L"deep" / L"er");
    std::ofstream(from / L"deep" / L"er" / L"f.txt") << "f";
    std::ofstream(from / L"top.txt") << "top";
    ExeParameter exe;
    exe.InstallPath = "COPYFILE";
    exe.StartedResult = nullptr;
    Outcome out = RunProgram(0, Rule(), FromWide(from.wstring()) + "," + FromWide(to.wstring()) + ",/E", exe);
    ASSERT_TRUE(out.withinLimit);
    EXPECT_TRUE(out.started);
    EXPECT_EQ(ReadText(to / L"top.txt"), "top");
    EXPECT_EQ(ReadText(to / L"deep" / L"er" / L"f.txt"), "f");
}
