#include "ProfileMachine.h"

#include <filesystem>
#include <string>

#include "Config/CommandLine.h"
#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Hardware/HardwareSettings.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Win32/Win32Crypto.h"
#include "Profile/SimProfile.h"

namespace kor {

bool ApplyMachineProfile() {
    // The shared settings may be read before the profile is in place: they come through the
    // file system and the executable path, which the profile leaves to the real machine.
    const HardwareSettings& settings = SharedHardwareSettings();
    std::string profile = settings.profilePath;
    if (profile.empty()) return true;
    std::filesystem::path path(std::u8string(profile.begin(), profile.end()));
    if (path.is_relative()) {
        std::string folder = ExecutableFolder();
        path = std::filesystem::path(std::u8string(folder.begin(), folder.end())) / path;
    }
    // The simulated parts keep their scratch drives in the temporary folder.
    std::error_code ec;
    std::filesystem::path root = std::filesystem::temp_directory_path(ec) / "KorSetupProfile";
    std::filesystem::create_directories(root / "c", ec);
    SimOptions options;
    options.root = root.string();
    std::unique_ptr<Machine> sim = MakeSimMachine(options);
    sim->crypto = MakeBCryptCrypto();
    std::string error;
    const std::u8string text = path.u8string();
    if (!LoadProfileInto(*sim, std::string(text.begin(), text.end()), error)) {
        LogTagged("Machine profile", error, kColourRed);
        return false;
    }
    Machine& machine = CurrentMachine();
    machine.osInfo = std::move(sim->osInfo);
    // A window test checks what the program leaves in the registry: it keeps the real one.
    if (settings.profileRegistry) machine.registry = std::move(sim->registry);
    machine.devices = std::move(sim->devices);
    machine.disks = std::move(sim->disks);
    machine.wmi = std::move(sim->wmi);
    machine.boardRecord = std::move(sim->boardRecord);
    // Whether the machine is online and its LAN adapter's state are the profile's; the transfers
    // themselves stay real, so a profile can be run against a local mirror.
    machine.network = std::move(sim->network);
    // A profile that answers the message boxes answers the window's boxes too.
    if (TmiFile(std::string(text.begin(), text.end())).SectionExists("Prompts"))
        machine.prompts = std::move(sim->prompts);
    LogTagged("Machine profile", std::string(text.begin(), text.end()));
    return true;
}

} // namespace kor
