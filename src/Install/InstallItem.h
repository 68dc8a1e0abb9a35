#pragma once
// Installing one item: the core worker's install command. Reads the item's Setup.ini entries,
// decides which program runs with which parameters (from the disc, from the download folder, or
// the command interpreter), starts an optional pre-command beside it, fills the wait rule and
// starts the main command on an execution job whose completion is the command's.
#include <cstdint>
#include <string>

#include "Install/ExeParameter.h"
#include "Network/Corethread.h"

namespace kor {

class TCustomIniFile;

enum InstallMode : int32_t {
    kInstallNormal = 0,       // interactive: InstallCmd and the W… wait keys
    kInstallSilent = 1,       // install all, and every install while the core initialises
    kInstallPrerequisite = 2, // silent install of what a document needs
};

// [Item_N] value the install queue writes into the memory copy of the configuration ("1") for the
// install a resumed run begins with: its installer may still run from before (ExeParameter).
inline constexpr const char* kWaitIfRunningKey = "WaitIfRunning";

// Runs on the worker. Returns once the main command's job has started (or failed to start; the
// completion then still runs). onDone gets the install's result, which the core's m_LastResult
// holds too: 1 when the main command's program was started, else 0; with [Config] UseExitCodes=1
// in Setup.ini, 1 only when it also ended with a done code (0, 3010, 1641). The installer's exit
// code goes to the core's m_LastExitCode (kNoExitCode when it did not start or was not seen end).
void InstallItem(TKorNetCore& core, int32_t item, int32_t mode, CoreDone onDone);
// Re-fills the core's wait rule for the item and mode and returns it.
InstallMethodParams& GetInstallMethodParams(TKorNetCore& core, TCustomIniFile& config, int32_t item,
                                            int32_t mode);
int32_t ReadInstallMethod(TCustomIniFile& config, int32_t item);
// Full path of a downloaded item's program, or empty.
std::string ResolveDownloadedCommand(const TKorNetCore& core, TCustomIniFile& config, int32_t item,
                                     bool silent);
// The core's own install handler while initialising, when the item asks for a restart: the
// firmware restart variable, then the restart.
void RebootAfterInitInstall();
// Sets the firmware variable the board record names to 1 (read first for its attributes). False
// when the machine has no such record or variable service, or the write failed; all logged.
bool SetRestartVariable();
// Restarts the machine through the power facility; false when refused.
bool RebootNow();

} // namespace kor
