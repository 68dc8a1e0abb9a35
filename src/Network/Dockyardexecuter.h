#pragma once
// The app-store launcher: makes sure the maker's app-store client is installed (installing it
// silently when it is not), starts it on its update page and ends once its process runs.
#include <cstdint>
#include <string>

#include "Network/Corethread.h"
#include "Network/DownloadTrust.h"

namespace kor {

// What the launcher reads and runs.
inline constexpr const char* kDockyardUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{90242E9B-BC60-46E3-8EE7-8E953F702280}_is1";
inline constexpr const char* kDockyardConsentKey = "Software\\Korvel\\Dockyard";
inline constexpr const char* kDockyardConsentValue = "AllowToCollectData";
inline constexpr const char* kDockyardProcessName = "KorDockyard.exe";
inline constexpr const char* kDockyardInstallerArgs = "/VerySilent /ShowTCs";
inline constexpr const char* kDockyardClientArgs = "/ACTIVEPAGE=2 /SHOWNORMAL";

// How long the launcher looks for the client's process once it started it, and the pause
// between two looks (machine clock).
inline constexpr uint64_t kDockyardClientWaitMs = 60'000;
inline constexpr uint32_t kDockyardClientPollMs = 250;

// Starts one launcher on a thread of its own. onDone runs through completions when it ends: 1 when
// the client's process runs, 0 when the launcher gave up (the installer was refused, did not start
// or ended without the user's consent, or the client did not show up in time). The installer and
// the client are checked as downloads of origin's item before they run. False when the thread
// could not be started.
bool StartDockyardExecuter(const std::string& installerPath, const DownloadOrigin& origin, CoreDone onDone,
                           MainThreadQueue* completions);
// Stops the launchers whose completions go to that queue, with the programs they wait for, and
// waits until their threads have ended; their completions are dropped. The core calls it when it
// ends, so no launcher outlives it.
void StopDockyardExecuters(MainThreadQueue* completions);
// Launchers whose threads have not been stopped or reported yet.
size_t RunningDockyardExecuters();

} // namespace kor
