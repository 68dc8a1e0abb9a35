#pragma once
// What an installer's exit code says under the Windows conventions. Used only when the disc asks
// for it ([Config] UseExitCodes=1); otherwise an install counts as done once it started.
#include <cstdint>

namespace kor {

enum class ExitOutcome {
    Done,               // 0
    DoneRestartNeeded,  // 3010: the installer wants a restart it did not start
    DoneRestartStarted, // 1641: the installer has started the restart itself
    Error,              // anything else
};

constexpr ExitOutcome ClassifyExitCode(int64_t code) {
    switch (code) {
    case 0:
        return ExitOutcome::Done;
    case 3010:
        return ExitOutcome::DoneRestartNeeded;
    case 1641:
        return ExitOutcome::DoneRestartStarted;
    default:
        return ExitOutcome::Error;
    }
}

// No exit code is known: the program did not start, or it is still running.
inline constexpr int64_t kNoExitCode = -1;

} // namespace kor
