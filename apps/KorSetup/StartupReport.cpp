#include "StartupReport.h"

#include "ProfileMachine.h"

#include <cstdio>
#include <string>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "Config/SetupIniLayout.h"
#include "Config/Startup.h"
#include "Enumeration/Scdenumengine.h"
#include "Hardware/Acpibase.h"
#include "Hardware/E820base.h"
#include "Hardware/HardwareSettings.h"
#include "Hardware/Readwrite.h"
#include "Hardware/Variable.h"
#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"
#include "Platform/Win32/Win32Hardware.h"
#include "Platform/Win32/Win32Machine.h"
#include "StandIn/LiveModel.h"
#include "StandIn/StandInDevice.h"
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"

namespace kor {
namespace {

// Whether the machine has PCI Express configuration space, and where its window is.
void ReportPcieBase(TReadWrite& driver) {
    bool pcie = driver.HasPciExpressFunction();
    LogTagged("PciESystem", pcie ? "1" : "0", kColourGreen);
    if (pcie && driver.m_PcieBase == -1) {
        HardwareSettings& settings = SharedHardwareSettings();
        LogTagged("PciESystem", "Detect PCIE Base", kColourGreen);
        const char* mode = settings.detectPcieBase == 1   ? "\tPCIE_BASE_MEM_SCAN"
                           : settings.detectPcieBase == 2 ? "\tPCIE_BASE_ACPI_TBL"
                                                          : "\tPCIE_BASE_CONFIG";
        LogTagged("PciESystem", mode, kColourYellow);
        driver.DetectPcieBase(settings);
    }
    char base[16];
    std::snprintf(base, sizeof base, "%08X", static_cast<uint32_t>(driver.m_PcieBase));
    LogTagged("PCIE Memory Base", base, kColourGreen);
}

} // namespace

bool RunStartup() {
    std::string arguments = CommandLineArguments(Shell().CommandLine(), Shell().ExecutablePath());
    GetDebugConsole(HasSwitch(arguments, "/DEBUG"));
    LogLine(arguments);
    // The hardware layer's trace lives as long as the hardware layer.
    const std::string trace = SharedHardwareSettings().traceFile;
    if (!trace.empty() && !OpenTraceFile(trace)) LogTagged("Trace file", trace, kColourRed);
    ApplyMachineProfile(); // a profile that cannot be loaded leaves the real machine, with a red line
    if (SharedHardwareSettings().restartEndsProcess) {
        CurrentMachine().power = MakeWin32ProcessEndingPower();
        LogTagged("RestartEndsProcess", "1", kColourYellow);
    }
    LogLine("LanguageId = " + UserLanguageId());
    TOsVersion os;
    os.Detect();
    LogLine("OS Name = " + os.OsName);
    LogLine("OS Version = " + std::to_string(os.OsKind));
    LogLine("OS VersionString = " + os.VersionString);

    // The maker's driver, else our stand-in device over a profile or over the live firmware tables.
    auto liveModel = [] {
        FirmwareTables tables = ReadWin32FirmwareTables();
        return MakeLiveModel(tables.smbios, tables.acpi, CurrentMachine().devices.get());
    };
    CurrentMachine().transport = SelectHardwareTransport(SharedHardwareSettings(), MakeWin32DriverTransport(),
                                                         liveModel, CurrentMachine().crypto.get());
    TReadWrite* driver = CurrentMachine().transport ? GetReadWrite(os.OsKind) : nullptr;
    if (!driver || !driver->DeviceOpen()) {
        LogTagged("StartupFailed", "the hardware driver cannot be opened", kColourRed);
        ProcessObjects().ReleaseAll();
        return false;
    }
    // The ACPI walk puts the MCFG base into the settings before the PCI Express base is detected.
    GetAcpiBase(*driver);
    InstallFirmwareServices(*driver);
    ReportPcieBase(*driver);

    Files().SetCurrentFolder(ExecutableFolder());
    ConfigLocation location = LocateConfigurationPath();
    SetGlobalConfigPath(location.configPath);
    auto config = GetConfigReader(location.configPath);
    ApplyInstallLogAction(location.logAction);
    LogTagged("Setup.ini", location.configPath,
              Files().FileExists(location.configPath) ? kColourGreen : kColourRed);
    SelectModelNameSource(*config);
    EnterConfigurationFolder(location.configPath);
    GetBoardIdentity(); // logs the board model and BIOS facts

    // Until the window exists, show what the configuration offers.
    int quantity = ReadItemQuantity(*config);
    int found = 0;
    for (int n = 1; n <= quantity; ++n) {
        std::string section = ItemSection(n);
        if (!config->SectionExists(section)) continue;
        ++found;
        LogLine(section + ": " + config->ReadString(section, "Title", "") + " (Tab " +
                std::to_string(config->ReadInteger(section, "Tab", -1)) + ")");
    }
    LogTagged("Items", std::to_string(found), kColourGreen);
    return true;
}

} // namespace kor
