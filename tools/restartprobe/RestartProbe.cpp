// restartprobe.exe: what the program's restart does where it runs.
//
//   restartprobe.exe system <seconds>   asks the power facility for the real restart (handed on to
//                                       Wine), prints what it answered, then stays alive for the
//                                       given seconds so that whoever watches can see whether
//                                       the restart ended it; exit code 0 when it was not ended
//   restartprobe.exe end-process        the restart of the [Test] RestartEndsProcess setting: the
//                                       process ends at once with code 1641; 2 if it returns
//
// "system" runs only under Wine and only in a prefix whose path holds "kor-restart-probe" (the
// throwaway prefix of scripts/restart-probe.sh); anywhere else it refuses with exit code 3, since
// on Windows the call restarts the machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Module/Utility/Log.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHost.h"

namespace {

constexpr int kNotEnded = 0;
constexpr int kReturned = 2;
constexpr int kRefused = 3;

bool InThrowawayPrefix() {
    const char* prefix = std::getenv("WINEPREFIX");
    return kor::RunningUnderWine() && prefix && std::strstr(prefix, "kor-restart-probe");
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    kor::SetLogObserver([](const std::string& line) { std::printf("log: %s\n", line.c_str()); });
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "end-process") {
        kor::MakeWin32ProcessEndingPower()->RestartNow();
        return kReturned;
    }
    if (mode != "system" || !InThrowawayPrefix()) {
        std::printf("refused: \"system\" runs only under Wine in a kor-restart-probe prefix\n");
        return kRefused;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    auto power = kor::MakeWin32Power(kor::WineRestart::PassOn);
    std::printf("privilege: %d\n", power->EnablePrivilege("SeShutdownPrivilege") ? 1 : 0);
    std::printf("RestartNow: %d\n", power->RestartNow() ? 1 : 0);
    for (int i = 0; i < seconds; ++i) {
        std::printf("alive %d\n", i);
        kor::MakeWin32Clock()->SleepMs(1000);
    }
    return kNotEnded;
}
