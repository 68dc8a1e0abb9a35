#pragma once
// The machine-profile reader: an INI file describing one Windows PC (docs/profile-format.md),
// applied to a simulated machine. This reader takes [OS], [Registry] and [Files]; the others are
// recognised here and left to their readers.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Registry.h"
#include "Platform/Shell.h"
#include "Platform/Sim/SimOsInfo.h"

namespace kor {

class Machine;
class TmiFile;

struct SimProfileOs {
    SimOsFacts facts;
    std::string editionId;
    uint16_t languageId = 0x0409;
    std::string systemDrive = "C:";
    bool systemDiskIsGpt = true;
    std::optional<bool> connected; // the older spelling of [Network] Connected
};

struct SimRegistryEntry {
    Hive hive = Hive::LocalMachine;
    std::string key;
    std::string name;
    RegView view = RegView::Default; // Default: both views
    RegValue value;
};

struct SimFileEntry {
    std::string path;
    bool hasVersion = false;
    FileVersion version;
};

struct SimProfile {
    SimProfileOs os;
    std::vector<SimRegistryEntry> registry;
    std::vector<SimFileEntry> files;
    std::vector<std::string> warnings; // one per unknown section, key or unreadable value
};

// Parses profile text already held in a TmiFile.
SimProfile ParseSimProfile(TmiFile& ini);
// Reads the host file into an INI reader; null with an error text when it cannot be read.
std::unique_ptr<TmiFile> OpenSimProfile(const std::string& profilePath, std::string& error);
// Reads the host file; false with an error text when it cannot be read.
bool ReadSimProfile(const std::string& profilePath, SimProfile& out, std::string& error);
// Installs the OS facts, writes the registry values and creates the files (with their versions)
// in a machine made by MakeSimMachine. False with an error text when the machine is not simulated.
bool ApplySimProfile(Machine& machine, const SimProfile& profile, std::string& error);
// Reads the profile once and installs every simulated part it describes; the warnings go to the
// diagnostic log.
bool LoadProfileInto(Machine& machine, const std::string& profilePath, std::string& error);

// "5.10.1.5013" (up to four numbers, each below 65536); false for anything else.
bool ParseFileVersion(const std::string& text, FileVersion& out);

} // namespace kor
