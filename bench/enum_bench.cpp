// One EnumerateItems pass over 100 items that all carry HWID and NotHWID, against a 300-device
// simulated machine: every such key enumerates the present devices afresh.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/SimSurveyProfile.h"

using namespace kor;

int main() {
    std::string profile;
    for (int n = 1; n <= 300; ++n) {
        char dev[8];
        std::snprintf(dev, sizeof dev, "%04X", n);
        profile += "[Device." + std::to_string(n) + "]\nHardwareIds=PCI\\VEN_8086&DEV_" + dev +
                   "&SUBSYS_79781462&REV_31,PCI\\VEN_8086&DEV_" + dev +
                   "\nClass={4d36e97d-e325-11ce-bfc1-08002be10318}\n"
                   "BusNumber=0\n";
    }
    SimOptions options;
    options.root = "/tmp";
    InstallMachine(MakeSimMachine(options));
    auto devices = TmiFile::FromText(profile);
    LoadSurveyProfile(CurrentMachine(), *devices);

    // Half the items find their id on the last device, half find none; NotHWID never matches.
    std::string setup = "[Config]\nItemQuantity=100\n";
    for (int n = 1; n <= 100; ++n)
        setup += "[Item_" + std::to_string(n) +
                 "]\nTab=1\nHWID=" + (n % 2 ? "VEN_8086&DEV_012C" : "VEN_1234") +
                 "\nNotHWID=VEN_FFFF&DEV_0001,VEN_FFFF&DEV_0002\n";
    auto config = TmiFile::FromText(setup);
    TSCDEnumEngine engine;
    const int passes = 20;
    // CPU time beside wall time: the build machine is shared and the wall figure swings with its load.
    const std::clock_t cpuStart = std::clock();
    auto start = std::chrono::steady_clock::now();
    size_t accepted = 0;
    for (int i = 0; i < passes; ++i) {
        std::vector<std::vector<int>> tabs;
        std::vector<int> untabbed;
        engine.EnumerateItems(config.get(), "KR7", tabs, untabbed);
        accepted = tabs.empty() ? 0 : tabs[0].size();
    }
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    const double cpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    std::printf("EnumerateItems, 100 items with HWID and NotHWID, 300 devices: %.2f ms per pass, %.2f ms CPU "
                "(%zu accepted)\n",
                d.count() / passes, cpuMs / passes, accepted);
    return 0;
}
