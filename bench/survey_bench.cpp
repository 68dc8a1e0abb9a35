// Device look-ups enumerate the devices afresh on every call; this measures one IsDevicePresent
// and one FindDriverVersion against a 300-device simulated machine.
#include <chrono>
#include <cstdio>
#include <string>

#include "Config/IniFile.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/SimSurveyProfile.h"
#include "Survey/Devicemgr.h"

using namespace kor;

namespace {

// The mean per call is the total time divided by calls, which must be above zero.
template <typename F> double MicrosecondsPerCall(int calls, F f) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - start;
    return d.count() / calls;
}

} // namespace

int main() {
    std::string profile;
    // Each device n gets a four-digit hex DEV_ id, so device 300 is DEV_012C, the id the look-ups
    // below ask for.
    for (int n = 1; n <= 300; ++n) {
        char dev[8];
        // Four hex digits and the terminator fit in the 8 bytes, since n never exceeds 300.
        std::snprintf(dev, sizeof dev, "%04X", n);
        profile += "[Device." + std::to_string(n) + "]\nHardwareIds=PCI\\VEN_8086&DEV_" + dev +
                   "&SUBSYS_79781462&REV_31,PCI\\VEN_8086&DEV_" + dev +
                   "&SUBSYS_79781462\nCompatibleIds=PCI\\VEN_8086&DEV_" + dev + "&REV_31,PCI\\VEN_8086&DEV_" +
                   dev + ",PCI\\CC_020000\nClass={4d36e97d-e325-11ce-bfc1-08002be10318}\nBusNumber=0\n";
        for (int m = 1; m <= 3; ++m)
            profile += "[Device." + std::to_string(n) + ".Driver." + std::to_string(m) +
                       "]\nProvider=Vendor\nVersion=1.0.0." + std::to_string(m) +
                       "\nHardwareIds=PCI\\VEN_8086&DEV_" + dev + "\n";
    }
    SimOptions options;
    options.root = "/tmp";
    InstallMachine(MakeSimMachine(options));
    auto ini = TmiFile::FromText(profile);
    // The parsed profile fills the devices of the machine installed just above, so InstallMachine
    // must come first.
    LoadSurveyProfile(CurrentMachine(), *ini);

    // The wanted id sits on the last device, so every call walks all 300.
    const double present = MicrosecondsPerCall(200, [] { IsDevicePresent("", "VEN_8086&DEV_012C"); });
    // No device carries VEN_FFFF, so this times a full walk that finds nothing.
    const double absent = MicrosecondsPerCall(200, [] { IsDevicePresent("", "VEN_FFFF"); });
    const double version = MicrosecondsPerCall(200, [] { FindDriverVersion("", "VEN_8086&DEV_012C"); });
    std::printf("IsDevicePresent, last of 300 devices: %.1f us\n", present);
    std::printf("IsDevicePresent, absent id: %.1f us\n", absent);
    std::printf("FindDriverVersion, last of 300 devices, 3 drivers: %.1f us\n", version);
    return 0;
}
