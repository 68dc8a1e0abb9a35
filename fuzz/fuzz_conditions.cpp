// Condition lists, OS-flag shorthands and version-detection method lists on arbitrary text,
// against a small machine profile. The input is "<condition list>\0<DetectVer value>".
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Hardware/Readwrite.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/SimProfile.h"

namespace {

// Written to a file and loaded into the simulated machine. Conditions therefore see a fixed OS
// version, hotfix, file version, registry values, disk, drive and PCI device.
const char* const kProfile = R"([OS]
Major=6
Minor=1
Build=7601
ServicePackMajor=1
EditionID=Professional
[Hotfixes]
Installed=KB3125574
[Files]
C:\Windows\System32\drivers\hdaudbus.sys=5.10.1.5013
[Registry]
HKLM\Software\Microsoft\NET Framework Setup\NDP\v4\Full|Install=REG_DWORD:1
HKLM\Software\Microsoft\NET Framework Setup\NDP\v4\Full|Release=REG_DWORD:378389
HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\A|DisplayName=REG_SZ:Realtek Audio
HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\A|DisplayVersion=REG_SZ:1.0
[Disk.0]
Style=GPT
Size=256060514304
[Drive.C]
Type=Fixed
Disk=0
Partition=1
Style=GPT
Size=256060514304
[Device.1]
HardwareIds=PCI\VEN_8086&DEV_1502
Class={4d36e972-e325-11ce-bfc1-08002be10318}
BusNumber=0
)";

// Runs once. The order is: write the profile, load it into the machine before installing it, then
// build the engine against the installed machine. The error text from LoadProfileInto is not
// checked.
kor::TSCDEnumEngine* Setup() {
    std::filesystem::path root = std::filesystem::temp_directory_path() / "kor-fuzz-conditions";
    std::filesystem::create_directories(root);
    kor::SimOptions options;
    options.root = root.string();
    std::unique_ptr<kor::Machine> machine = kor::MakeSimMachine(options);
    std::string path = (root / "profile.ini").string();
    // The temporary stream flushes and closes at the end of this statement, before LoadProfileInto
    // reads the file.
    std::ofstream(path) << kProfile;
    std::string error;
    kor::LoadProfileInto(*machine, path, error);
    kor::InstallMachine(std::move(machine));
    // The engine is never deleted; it lives until the process ends.
    kor::TSCDEnumEngine* engine = new kor::TSCDEnumEngine();
    // The engine's hardware client talks to the installed machine's transport: let it go at exit
    // before the machine does.
    std::atexit([] { kor::ReleaseReadWrite(); });
    return engine;
}

} // namespace

// The input splits at the first zero byte. For example, "A\0B" gives conditions "A" and methods
// "B". Without a zero byte the whole input is conditions and methods is empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kor::TSCDEnumEngine* engine = Setup();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t zero = input.find('\0');
    std::string conditions(input.substr(0, zero));
    std::string methods =
        zero == std::string_view::npos ? std::string() : std::string(input.substr(zero + 1));
    // Line breaks become spaces so the methods stay on one DetectVer line and cannot start a new
    // key or section in the generated configuration.
    for (char& c : methods)
        if (c == '\r' || c == '\n') c = ' ';
    // Item_1 carries the methods and Item_2 an OSFlag. The calls below all pass item 1.
    auto config = kor::TmiFile::FromText("[Item_1]\nDetectVer=" + methods + "\n[Item_2]\nOSFlag=x\n");
    engine->EvaluateConditions(conditions, *config, 1);
    engine->RewriteOsFlags(conditions, *config, 1);
    engine->DetectInstalledVersion(1, *config);
    uint64_t value = 0;
    // The parsed value is ignored; the call only has to survive the input.
    kor::ParseFourPartVersion(conditions, value);
    // size % 8 gives a second argument from 0 to 7 that varies with the input length.
    kor::DerivedSectionName(methods, static_cast<int>(size % 8));
    return 0;
}
