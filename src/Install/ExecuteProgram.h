#pragma once
// One program start on a job thread of its own: an optional temporary copy, the start, the report
// whether it started, the wait by the item's install method, and the removal of the copy. The
// completion (ExeParameter::OnTerminate) and the start report run on the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Install/ExeParameter.h"
#include "Install/ExitCodes.h"
#include "Install/ProcessEngine.h"
#include "Network/JobThread.h"

namespace kor {

class ExecuteProgram {
public:
    // The wait rule is the caller's and must stay unchanged while the run waits; it may be null
    // (no wait rule). For method 1 the process monitor is connected here, before the start, so
    // that no child's start is missed.
    ExecuteProgram(int32_t installMethod, const InstallMethodParams* params, const ExeParameter& exe,
                   MainThreadQueue* completions = &MainThread());
    ~ExecuteProgram();
    ExecuteProgram(const ExecuteProgram&) = delete;
    ExecuteProgram& operator=(const ExecuteProgram&) = delete;

    // Starts a run that the caller holds (created suspended).
    bool Start();
    // Starts a run nobody holds; it frees itself after its completion.
    static bool Launch(int32_t installMethod, const InstallMethodParams* params, const ExeParameter& exe,
                       MainThreadQueue* completions = &MainThread());
    void RequestStop() { m_job.RequestStop(); }
    bool Wait() { return m_job.Wait(); }
    bool Finished() const { return m_job.Finished(); }

    // The run's state, for the caller once it has finished.
    bool Started() const { return m_started; }
    // The installer's exit code (for a process tree, the started process's); kNoExitCode when it
    // did not start, was not waited for, or still ran when the wait ended. COPYFILE gives 0 for a
    // successful copy.
    int64_t ExitCode() const { return m_exitCode; }
    const std::string& TempDir() const { return m_tempDir; }

private:
    void Execute();
    void RunMethod();
    void ReportStarted();
    void WaitHandleLoop(IProcessHandle* handle, bool pause);
    void WaitProcessTreeLoop();
    void RunWaitSpecificExe();
    void RunCmdCall(const std::string& sourceFolder);
    ProcessHandle StartByShell(int32_t showCmd);
    // pid: the process found, when asked for.
    bool FindRunningExe(bool open, ProcessHandle* handle, uint32_t* pid = nullptr);
    // The wait for a process that could not be opened: it has ended once the process list no
    // longer holds it (at once when it was gone before it could be opened).
    void WaitListedLoop(uint32_t pid);
    // WaitIfRunning: waits for the program an earlier start left running; false when none runs.
    bool WaitForEarlierStart();
    bool StopRequested() const { return m_job.StopRequested(); }
    bool TimedOut() const;
    void PostExitDelay();
    // True, with its log line, when a stop request or the time-out ends a wait.
    bool StopOrTimeOut();
    // Takes the exit code of a process the wait saw end.
    void RecordExit(IProcessHandle* handle);

    ExeParameter m_exe;
    int32_t m_method;
    const InstallMethodParams* m_params;
    std::unique_ptr<ProcessEngine> m_engine;
    std::string m_tempDir;
    std::atomic<bool> m_started{false};
    std::atomic<int64_t> m_exitCode{kNoExitCode};
    uint64_t m_startSecond = 0;
    JobThread m_job;
};

} // namespace kor
