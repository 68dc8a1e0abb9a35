#pragma once
// The hardware-layer settings file: named like the executable with ".ini", section [Config].
// It holds the shared driver key (a secret: never logged), the driver image, the machine profile
// the stand-in device simulates and the PCI Express base detection keys.
#include <cstdint>
#include <string>

namespace kor {

inline constexpr const char* kHardwareSettingsSection = "Config";

struct HardwareSettings {
    std::string sharedKey;       // "DriverKey": 32 characters, or empty
    std::string driverImagePath; // "DriverImage": the maker's driver binary for this Windows
    std::string profilePath;     // "Profile": machine profile served by the stand-in device
    bool profileRegistry = true; // "ProfileRegistry": 0 keeps the machine's own registry
    std::string traceFile;       // "TraceFile": the hardware-layer trace file; empty: no trace
    int32_t detectPcieBase = 2;  // "DetectPCIEBase"
    uint32_t pcieBaseTop = 0xFE000000;
    uint32_t pcieBaseBottom = 0xB0000000;
    int64_t pcieBaseAddress = -1;      // "PCIEBaseAddress"; the MCFG base replaces it when found
    bool acpiDecodeXsdt = true;        // "ACPIDecodeXSDT"
    uint32_t acpiTomRange = 0x1000000; // "ACPITomRange": bytes searched below the top of low memory
    uint32_t scriptTimeLimitS = 60;    // "ScriptTimeLimit": seconds one hardware script may run
    uint16_t smiCommandPort = 0;       // from the FADT; never read from the file
    // [Test] "RestartEndsProcess": the restart ends the process instead of asking the system.
    bool restartEndsProcess = false;
};

// The process-wide settings: read from HardwareSettingsPath() on first use. The ACPI discovery
// writes the SMI command port and the MCFG base into it; the variable service and the PCI Express
// detection read them.
HardwareSettings& SharedHardwareSettings();
// Forgets the shared settings (the next use reads the file again); for start-up and tests.
void ResetSharedHardwareSettings();

// "<executable path without extension>.ini".
std::string HardwareSettingsPath();
// Reads [Config] of the file (through TiFile); absent keys keep their defaults. A DriverKey that
// is not 32 characters long is dropped with a log line that does not show it. Relative file names
// (DriverImage, Profile, TraceFile) are taken from the settings file's folder, the program's.
HardwareSettings ReadHardwareSettings(const std::string& path);

} // namespace kor
