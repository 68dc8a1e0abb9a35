#include "StartupReport.h"

#include <string>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "Config/Startup.h"
#include "Platform/Machine.h"
#include "Hardware/Acpibase.h"
#include "Hardware/E820base.h"
#include "Hardware/HardwareSettings.h"
#include "Hardware/Readwrite.h"
#include "Hardware/StandIn/StandInDevice.h"
#include "Platform/Win32/Win32Hardware.h"
#include "Survey/OsVersion.h"

namespace kor {

bool RunStartup() {
    std::string arguments = CommandLineArguments(Shell().CommandLine(), Shell().ExecutablePath());
    GetDebugConsole(HasSwitch(arguments, "/DEBUG"));
    LogLine(arguments);
    LogLine("LanguageId = " + UserLanguageId());
    TOsVersion os;
    os.Detect();
    LogLine("OS Name = " + os.OsName);
    LogLine("OS Version = " + std::to_string(os.OsKind));
    LogLine("OS VersionString = " + os.VersionString);

    // The maker's driver, else our stand-in device over a profile or over the live firmware tables.
    HardwareSettings hardware = ReadHardwareSettings(HardwareSettingsPath());
    CurrentMachine().transport = SelectHardwareTransport(hardware, MakeWin32DriverTransport(),
                                                         [] { return MakeWin32LiveModel(); },
                                                         CurrentMachine().crypto.get());
    TReadWrite* driver = CurrentMachine().transport ? GetReadWrite(os.OsKind) : nullptr;
    if (!driver || !driver->DeviceOpen()) {
        LogTagged("StartupFailed", "the hardware driver cannot be opened", kColourRed);
        ReleaseReadWrite();
        ReleaseDebugConsole();
        return false;
    }
    // The ACPI walk puts the MCFG base into the settings before the PCI Express base is detected.
    GetAcpiBase(*driver);
    InstallFirmwareServices(*driver);
    LogTagged("PciESystem", driver->HasPciExpressFunction() ? "1" : "0", kColourGreen);

    Files().SetCurrentFolder(ExecutableFolder());
    ConfigLocation location = LocateConfigurationPath();
    SetGlobalConfigPath(location.configPath);
    auto config = GetConfigReader(location.configPath);
    ApplyInstallLogAction(location.logAction);
    LogTagged("Setup.ini", location.configPath, Files().FileExists(location.configPath) ? kColourGreen : kColourRed);

    // Until the window exists, show what the configuration offers.
    int quantity = config->ReadInteger("Config", "ItemQuantity", 100);
    int found = 0;
    for (int n = 1; n <= quantity; ++n) {
        std::string section = "Item_" + std::to_string(n);
        if (!config->SectionExists(section)) continue;
        ++found;
        LogLine(section + ": " + config->ReadString(section, "Title", "") + " (Tab " +
                std::to_string(config->ReadInteger(section, "Tab", -1)) + ")");
    }
    LogTagged("Items", std::to_string(found), kColourGreen);
    ReleaseConfigReader();
    RemoveFirmwareServices();
    ReleaseAcpiBase();
    ReleaseReadWrite();
    ReleaseDebugConsole();
    return true;
}

}  // namespace kor
