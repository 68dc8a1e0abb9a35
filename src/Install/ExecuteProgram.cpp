/*
 * Runs one program start on the job thread and waits for its end by the item's install method.
 * Execute takes one of three paths: the COPYFILE command, a wait for a program an earlier start
 * left running, or a fresh temporary copy followed by RunCmdCall or RunMethod, after which the
 * copy is removed when asked. The start result goes to the caller through ReportStarted, which
 * posts it to the main thread. The wait loops share StopOrTimeOut, which ends a wait at a stop
 * request or once the item's time-out has passed since m_startSecond, and PostExitDelay, which
 * adds the item's RebootDelay; RecordExit sets m_exitCode only when the code can be read.
 */
#include "Install/ExecuteProgram.h"

#include <algorithm>
#include <string>

#include "Config/CommandLine.h"
#include "Install/FileCopy.h"
#include "Install/TempCopy.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// The command interpreter takes no longer line.
constexpr size_t kMaxCommandLine = 8191;
// Longer parameters than a process command line can carry fail the start.
constexpr size_t kMaxParameters = 32767 - 262;

IClock& MachineClock() {
    return CurrentMachine().Clock();
}

// Calendar seconds of the machine clock; time-outs count whole seconds.
uint64_t Seconds() {
    // Integer division drops the milliseconds, so elapsed time is measured in whole-second steps:
    // a start at 1999 ms gives second 1 and a check at 4000 ms gives second 4, a difference of 3
    // after only about 2 seconds.
    return MachineClock().NowMs() / 1000;
}

// A start can succeed without a process to wait for (a document shown by a viewer that runs already).
bool HasProcess(const IProcessHandle* handle) {
    return handle && handle->Value() != 0;
}

std::string Flag(bool value) {
    return value ? "1" : "0";
}

} // namespace

ExecuteProgram::ExecuteProgram(int32_t installMethod, const InstallMethodParams* params,
                               const ExeParameter& exe, MainThreadQueue* completions)
    : m_exe(exe), m_method(installMethod), m_params(params), m_job(completions) {
    if (m_method == WaitProcessTree) {
        m_engine = std::make_unique<ProcessEngine>();
        if (m_params) m_engine->mProcNum = m_params->ProcNum;
        m_engine->ConnectEvents();
    }
}

// Loops that check StopRequested leave at their next round; the WaitHandle wait without a rule
// does not check it, so the destructor then waits until that program ends.
ExecuteProgram::~ExecuteProgram() {
    m_job.RequestStop();
    m_job.Wait();
}

bool ExecuteProgram::Start() {
    return m_job.Start([this] { Execute(); }, m_exe.OnTerminate);
}

bool ExecuteProgram::Launch(int32_t installMethod, const InstallMethodParams* params, const ExeParameter& exe,
                            MainThreadQueue* completions) {
    // OnTerminate is copied into the completion so it can still be called just before the run that
    // holds m_exe is deleted.
    auto* run = new ExecuteProgram(installMethod, params, exe, completions);
    auto onTerminate = exe.OnTerminate;
    // The completion is the last thing that touches the run; it ends it. Without a queue it runs on
    // the job's own thread, whose end the destructor then leaves to itself.
    bool ok = run->m_job.Start([run] { run->Execute(); },
                               [run, onTerminate] {
                                   if (onTerminate) onTerminate();
                                   delete run;
                               });
    // The run was not started, so it is freed here.
    if (!ok) delete run;
    return ok;
}

void ExecuteProgram::Execute() {
    // Taken before the copy is made, so the time-out also counts the time spent copying.
    m_startSecond = Seconds();
    // No process is involved; a successful copy gives exit code 0 and a failed one leaves
    // kNoExitCode.
    if (IsCopyFileCommand(m_exe.InstallPath)) {
        m_started = RunCopyFileCommand(m_exe.InstallParam);
        if (m_started) m_exitCode = 0;
        ReportStarted();
    } else if (m_exe.WaitIfRunning && m_method != CmdCall && WaitForEarlierStart()) {
        // m_tempDir here is the planned copy folder that WaitForEarlierStart found the running
        // program in.
        if (!m_tempDir.empty() && m_exe.RemoveTempDir) {
            LogLine("===DeleteDirectory===");
            RemoveFolder(m_tempDir);
        }
    } else {
        // Taken from the path as given, before InstallPath is replaced by the copy's path;
        // RunCmdCall copies from this folder.
        std::string sourceFolder = FolderOf(FullPathOf(m_exe.InstallPath));
        TempCopy copy = PrepareTempCopy(m_exe.InstallPath, m_exe.CopyMode, m_exe.BootOptionFile);
        m_tempDir = copy.tempDir;
        m_exe.InstallPath = copy.path;
        LogLine("Install Path = " + m_exe.InstallPath);
        LogLine("Install Param = " + m_exe.InstallParam);
        LogLine("Install Method = " + std::to_string(m_method));
        if (m_method == CmdCall) {
            // Reports a start whether the copied program exists or not.
            RunCmdCall(sourceFolder);
        } else if (m_exe.InstallPath.empty() || !Files().FileExists(m_exe.InstallPath)) {
            // Nothing to start: the run reports failure and waits for nothing.
            m_started = false;
            ReportStarted();
        } else {
            RunMethod();
        }
        // A stop request clears RemoveTempDir in StopOrTimeOut, so a stopped wait keeps the copy.
        if (!m_tempDir.empty() && m_exe.RemoveTempDir) {
            LogLine("===DeleteDirectory===");
            RemoveFolder(m_tempDir);
        }
    }
    if (m_engine) {
        m_engine->ClearSets();
        m_engine.reset();
    }
}

bool ExecuteProgram::WaitForEarlierStart() {
    // The copy it would run from is not made (that would clear the folder it runs in).
    const TempCopy planned = PlanTempCopy(m_exe.InstallPath, m_exe.CopyMode);
    // No copy path can be planned, so there is no earlier program to look for and the normal start
    // follows.
    if (planned.path.empty()) return false;
    const std::string path = FullPathOf(planned.path);
    IProcesses& processes = CurrentMachine().Processes();
    // Matched by full image path; if several processes match, only the first listed is waited for.
    const std::vector<uint32_t> running = processes.FindByImagePath(path);
    if (running.empty()) return false;
    LogLine("Install Path = " + path + " still runs (process " + std::to_string(running[0]) +
            "); waited for, not started again");
    m_tempDir = planned.tempDir;
    // Counted as started even though this run did not start it, so the caller goes on as after its
    // own start.
    m_started = true;
    ReportStarted();
    if (!m_exe.WaitExit) return true;
    ProcessHandle handle = processes.OpenProcess(running[0]);
    // With a rule, the wait keeps ForceWait and the time-out; without one it only waits for the
    // end or a stop, and a process that cannot be opened is watched in the process list instead.
    if (handle && m_params) {
        WaitHandleLoop(handle.get(), false);
    } else if (handle) {
        while (!handle->WaitEnded(200) && !StopRequested()) {
        }
        LogLine("Break by handle closed without param");
    } else {
        WaitListedLoop(running[0]);
    }
    RecordExit(handle.get());
    return true;
}

void ExecuteProgram::RunMethod() {
    switch (m_method) {
    case WaitHandle: {
        ProcessHandle handle = StartByShell(m_exe.ShowCmd);
        m_started = handle != nullptr;
        ReportStarted();
        // Without WaitExit, or when the shell gave no process (a document shown by a viewer
        // already running), the run ends here and the exit code stays kNoExitCode.
        if (!m_exe.WaitExit || !HasProcess(handle.get())) return;
        if (!m_params) {
            // No rule: no limit and no stop request.
            while (!handle->WaitEnded(UINT32_MAX)) {
            }
            LogLine("Break by handle closed without param");
            RecordExit(handle.get());
            return;
        }
        // pause adds 100 ms to each 200 ms round, so the handle is checked about every 300 ms.
        WaitHandleLoop(handle.get(), true);
        RecordExit(handle.get());
        return;
    }
    case WaitProcessTree:
        WaitProcessTreeLoop();
        return;
    case WaitSpecificExe:
        RunWaitSpecificExe();
        return;
    case WaitHandleShown: {
        LogLine("ShExecInfo.lpFile = " + m_exe.InstallPath);
        LogLine("ShExecInfo.lpParameters = " + m_exe.InstallParam);
        // Always started with show command 1, whatever ShowCmd holds.
        ProcessHandle handle = StartByShell(1);
        m_started = handle != nullptr;
        LogLine(Flag(m_started));
        LogLine(std::to_string(handle ? handle->Value() : 0));
        LogLine(Flag(m_exe.WaitExit));
        if (m_exe.WaitExit && HasProcess(handle.get())) {
            LogLine("Wait Process Exit...");
            WaitHandleLoop(handle.get(), false);
            RecordExit(handle.get());
        }
        return;
    }
    default:
        return; // starts nothing, reports nothing
    }
}

ProcessHandle ExecuteProgram::StartByShell(int32_t showCmd) {
    // A longer parameter string returns no handle, so the calling method reports not started.
    if (m_exe.InstallParam.size() > kMaxParameters) {
        LogLine("Install Param too long to start: " + std::to_string(m_exe.InstallParam.size()) +
                " characters");
        return nullptr;
    }
    ShellStartRequest request;
    request.file = m_exe.InstallPath;
    request.parameters = m_exe.InstallParam;
    // The program runs with its own folder, the copy's when one was made, as its working folder.
    request.folder = FolderOf(m_exe.InstallPath);
    request.showCmd = showCmd;
    return CurrentMachine().Processes().ShellStart(request);
}

void ExecuteProgram::ReportStarted() {
    std::atomic<int32_t>* target = m_exe.StartedResult;
    if (!target) return;
    int32_t value = m_started ? 1 : 0;
    // Dropped with the run, so a slot whose owner destroyed the run first is never written.
    m_job.PostToMain([target, value] { *target = value; });
}

bool ExecuteProgram::TimedOut() const {
    // Applies only when HasTimeOut is non-zero. Example: start second 100, TimeOut 30: second 130
    // gives 30, not yet; second 131 gives 31 > 30, timed out. A clock set back makes the unsigned
    // difference wrap, and the signed cast turns it negative, so no time-out fires then.
    return m_params && m_params->HasTimeOut &&
           static_cast<int64_t>(Seconds() - m_startSecond) > static_cast<int64_t>(m_params->TimeOut);
}

bool ExecuteProgram::StopOrTimeOut() {
    if (StopRequested()) {
        LogLine("Break by user terminate");
        // The installer may still run from the copy.
        m_exe.RemoveTempDir = false;
        return true;
    }
    if (TimedOut()) {
        LogLine("Break by time out");
        return true;
    }
    return false;
}

void ExecuteProgram::WaitHandleLoop(IProcessHandle* handle, bool pause) {
    bool forceWait = m_params && m_params->ForceWait;
    // m_started is false after a failed start, so the loop and its wait are skipped and only
    // PostExitDelay runs.
    while (m_started) {
        if (StopOrTimeOut()) break;
        // With ForceWait the process's end is ignored: only a stop request or the time-out ends
        // the wait, and with no time-out only a stop does.
        if (!forceWait && handle) {
            if (handle->WaitEnded(200)) {
                LogLine("Break by handle closed");
                break;
            }
        } else {
            // Nothing to wait on paces the loop otherwise.
            MachineClock().SleepMs(200);
        }
        if (pause) MachineClock().SleepMs(100);
    }
    // Runs after every ending, also after a stop, where its own StopRequested check ends it at
    // once.
    PostExitDelay();
}

void ExecuteProgram::WaitProcessTreeLoop() {
    // m_engine exists only when the constructor saw method 1; StartMonitored both starts the
    // program and begins tracking its tree.
    m_started = m_engine && m_engine->StartMonitored(m_exe);
    ReportStarted();
    if (!m_engine) return;
    if (m_exe.WaitExit && HasProcess(m_engine->Process())) {
        bool forceWait = m_params && m_params->ForceWait;
        while (m_started) {
            if (StopOrTimeOut()) break;
            if (!forceWait) {
                // Pending monitor events are taken in first, so the finished check sees children
                // started since the last round.
                m_engine->FlushEvents();
                if (m_engine->IsTreeFinished()) {
                    LogLine("Break by handle closed");
                    break;
                }
            }
            MachineClock().SleepMs(150);
        }
        m_engine->ClearSets();
        // The started process's code: its children report to it, not to us.
        RecordExit(m_engine->Process());
        m_engine->CloseProcess();
        PostExitDelay();
    }
    // Runs on every path out; Execute's own engine check then finds nothing left to clear.
    m_engine->ClearSets();
    m_engine.reset();
}

void ExecuteProgram::RunWaitSpecificExe() {
    LogLine("====Enter INSTALLMETHOD::WaitSpecificExe====");
    ProcessHandle handle = StartByShell(m_exe.ShowCmd);
    m_started = handle != nullptr;
    ReportStarted();
    if (m_exe.WaitExit && HasProcess(handle.get())) {
        // Without a rule or with IsWait off, the started process itself is waited for; otherwise
        // the wait is for a process whose name holds WaitExe.
        if (!m_params || !m_params->IsWait) {
            WaitHandleLoop(handle.get(), false);
            RecordExit(handle.get());
        } else {
            // The search ends at a stop request and, when the item has one, at its time-out.
            bool found = false;
            while (!found) {
                if (StopOrTimeOut()) break;
                found = FindRunningExe(false, nullptr);
                if (!found) MachineClock().SleepMs(200);
            }
            if (found) {
                // The started process is let go; its exit code is not recorded, only that of the
                // process found.
                handle.reset();
                ProcessHandle waited;
                uint32_t pid = 0;
                // A second search that opens the first match it finds now; if that process cannot
                // be opened, its pid is still given.
                FindRunningExe(true, &waited, &pid);
                if (waited) {
                    WaitHandleLoop(waited.get(), false);
                    // The process waited for is the one whose end counts.
                    RecordExit(waited.get());
                } else {
                    // The process could not be opened. If it vanished between the two searches,
                    // pid stays 0 and the wait ends at once.
                    WaitListedLoop(pid);
                }
            }
        }
    }
    LogLine("====Leave INSTALLMETHOD::WaitSpecificExe====");
}

void ExecuteProgram::WaitListedLoop(uint32_t pid) {
    const bool forceWait = m_params && m_params->ForceWait;
    IProcesses& processes = CurrentMachine().Processes();
    while (m_started) {
        if (StopOrTimeOut()) break;
        if (!forceWait) {
            // pid 0 yields an empty list, so the check below ends the loop on its first round.
            const std::vector<ProcessInfo> list = pid ? processes.Snapshot() : std::vector<ProcessInfo>{};
            if (std::none_of(list.begin(), list.end(),
                             [pid](const ProcessInfo& p) { return p.pid == pid; })) {
                LogLine("Break by handle closed");
                break;
            }
        }
        MachineClock().SleepMs(200);
    }
    PostExitDelay();
}

bool ExecuteProgram::FindRunningExe(bool open, ProcessHandle* handle, uint32_t* pid) {
    IProcesses& processes = CurrentMachine().Processes();
    processes.EnableDebugPrivilege();
    // Both sides are upper-cased: WaitExe "setup" matches "MSISETUP.EXE". An empty fragment
    // matches the first process listed.
    std::string wanted = UpperCase(m_params ? m_params->WaitExe : std::string());
    for (const auto& p : processes.Snapshot()) {
        if (UpperCase(p.exeName).find(wanted) == std::string::npos) continue;
        // The first match in snapshot order wins; later matches are not looked at.
        if (pid) *pid = p.pid;
        if (open && handle) {
            *handle = processes.OpenProcess(p.pid);
            std::string value = std::to_string(*handle ? (*handle)->Value() : 0);
            LogLine("Handle : " + value);
            // The seam carries no system error code: 0 opened, -1 refused.
            LogLine(std::string("Error Code : ") + (*handle ? "0" : "-1"));
            LogLine("Exe Found : " + p.exeName);
            LogLine("Handle : " + value);
        }
        return true;
    }
    return false;
}

void ExecuteProgram::RunCmdCall(const std::string& sourceFolder) {
    IProcesses& processes = CurrentMachine().Processes();
    std::string installCmd;
    if (m_exe.InstallPath.empty()) { // the copy was refused
        m_started = false;
        ReportStarted();
        return;
    }
    if (m_tempDir.empty()) {
        // Nothing copied: the program runs in place.
        installCmd = "\"\"" + m_exe.InstallPath + "\" " + m_exe.InstallParam + "\"";
    } else {
        // An existing copy folder is emptied first, so the copy holds only what xcopy brings from
        // the source folder.
        if (Files().FolderExists(m_tempDir)) ClearFolder(m_tempDir);
        std::string copyCmd = "\"xcopy \"" + sourceFolder + "*.*\" \"" + m_tempDir + "\" /H /E /I /Q\"";
        LogLine("CmdCall copyCmd = " + copyCmd);
        processes.RunCommand(copyCmd);
        installCmd =
            "\"\"" + m_tempDir + "\\" + FileNameOf(m_exe.InstallPath) + "\" " + m_exe.InstallParam + "\"";
    }
    LogLine("CmdCall installCmd = " + installCmd);
    // Over the interpreter's line limit the install is not run and the run reports not started.
    if (installCmd.size() > kMaxCommandLine) {
        LogLine("CmdCall installCmd too long for the command interpreter: " +
                std::to_string(installCmd.size()) + " characters");
        m_started = false;
    } else {
        int code = processes.RunCommand(installCmd);
        // The interpreter hands back the program's code; -1 means it could not run at all.
        if (code != -1) m_exitCode = static_cast<uint32_t>(code);
        m_started = true;
    }
    ReportStarted();
}

void ExecuteProgram::RecordExit(IProcessHandle* handle) {
    uint32_t code = 0;
    // A process that still runs or whose code cannot be read leaves m_exitCode as it was.
    if (!handle || !handle->ExitCode(code)) return;
    m_exitCode = code;
    LogLine("Exit Code = " + std::to_string(code));
}

void ExecuteProgram::PostExitDelay() {
    if (!m_params || m_params->RebootDelay == 0) return;
    uint64_t begin = Seconds();
    // The comparison is <=, so RebootDelay 5 with begin 100 sleeps until second 106 is reached; a
    // stop request ends the delay early.
    while (static_cast<int64_t>(Seconds() - begin) <= static_cast<int64_t>(m_params->RebootDelay) &&
           !StopRequested())
        MachineClock().SleepMs(200);
}

} // namespace kor
