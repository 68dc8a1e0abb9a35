#pragma once
// What one program start runs, and how the end of the installation it starts is recognised.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kor {

struct ExeParameter {
    // The program or document to start; a file name COPYFILE (any case) selects the copy command.
    std::string InstallPath;
    // Handed to the program; for COPYFILE its argument list.
    std::string InstallParam;
    // "0" in place, "1" the program's folder, "2" that folder under the name in its parentheses,
    // "CopyOneFileOnly" this file under a new name, anything else a folder to copy. Exact case.
    std::string CopyMode = "0";
    bool RemoveTempDir = false;
    bool WaitExit = false;
    // Response file inside the copy whose BOOTOPTION entries are forced to 0; empty: none.
    std::string BootOptionFile;
    int32_t ShowCmd = 1; // 1 normal, 0 hidden
    // A program still running from the path it would start from (left by an earlier start of this
    // program that ended mid-install) is waited for instead of started again.
    bool WaitIfRunning = false;
    // Receives 1 or 0 on the main thread right after the start; may be null. The slot is shared
    // with threads that read it meanwhile (the core's result slot).
    std::atomic<int32_t>* StartedResult = nullptr;
    // Runs on the main thread once the run has ended; may be empty.
    std::function<void()> OnTerminate;
};

// The wait rule of one item. The caller keeps it unchanged while a run that uses it waits.
struct InstallMethodParams {
    std::string WaitExe; // upper case; a fragment of the name of the process to wait for
    bool IsWait = false;
    int32_t ProcNum = 3;
    int32_t TimeOut = -1; // seconds; -1 none
    int32_t HasTimeOut = 0;
    bool ForceWait = false;
    int32_t RebootDelay = 0; // seconds waited after the wait has ended
};

enum InstallMethod : int32_t {
    WaitHandle = 0,
    WaitProcessTree = 1,
    WaitSpecificExe = 2,
    WaitHandleShown = 4,
    CmdCall = 5,
};

} // namespace kor
