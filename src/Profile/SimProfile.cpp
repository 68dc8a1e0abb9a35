#include "Profile/SimProfile.h"

#include "Profile/SimServicesProfile.h"
#include "Profile/SimSessionProfile.h"
#include "Profile/SimSurveyProfile.h"

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Hardware/Cryptmodule.h"
#include "Module/Utility/HostFile.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimRegistry.h"
#include "Profile/ProfileValues.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"
#include "StandIn/StandInKey.h"

namespace kor {

namespace {

// A profile larger than 64 MiB is refused by ReadHostFile before any parsing.
constexpr uint64_t kMaxProfileBytes = 64ull * 1024 * 1024;

const char* const kFixedSections[] = {"OS",   "Board",    "SMBIOS",   "Hotfixes", "Registry", "Files",
                                      "ACPI", "Firmware", "Services", "Network",  "Trust",    "Prompts"};
const char* const kNumberedSections[] = {"Device.", "PCI.", "Drive.", "Disk.", "Memory."};

// Section names match without regard to case; an unknown section only produces a warning and does
// not stop parsing.
bool IsKnownSection(const std::string& name) {
    for (const char* s : kFixedSections)
        if (EqualsNoCase(name, s)) return true;
    for (const char* s : kNumberedSections)
        if (StartsWithNoCase(name, s) && name.size() > std::string_view(s).size()) return true;
    return false;
}

// Short and long hive names are both accepted, in any case, such as hklm or HKEY_LOCAL_MACHINE.
bool ParseHive(const std::string& name, Hive& hive) {
    static const struct {
        const char* shortName;
        const char* longName;
        Hive hive;
    } kHives[] = {{"HKLM", "HKEY_LOCAL_MACHINE", Hive::LocalMachine},
                  {"HKCU", "HKEY_CURRENT_USER", Hive::CurrentUser},
                  {"HKCR", "HKEY_CLASSES_ROOT", Hive::ClassesRoot},
                  {"HKU", "HKEY_USERS", Hive::Users},
                  {"HKCC", "HKEY_CURRENT_CONFIG", Hive::CurrentConfig}};
    for (const auto& h : kHives) {
        if (EqualsNoCase(name, h.shortName) || EqualsNoCase(name, h.longName)) {
            hive = h.hive;
            return true;
        }
    }
    return false;
}

// "HIVE\Key\Path|ValueName[@32|@64]" = "TYPE:data".
bool ParseRegistryLine(const std::string& left, const std::string& right, SimRegistryEntry& e) {
    const size_t bar = left.find('|');
    const size_t slash = left.find('\\');
    // The hive ends at the first backslash and the value name starts after the first bar, which
    // must come later. So the key path cannot hold a bar, while the value name may hold bars and
    // backslashes.
    if (bar == std::string::npos || slash == std::string::npos || slash > bar) return false;
    if (!ParseHive(left.substr(0, slash), e.hive)) return false;
    e.key = left.substr(slash + 1, bar - slash - 1);
    e.name = left.substr(bar + 1);
    e.view = RegView::Default;
    // A trailing @32 or @64 picks the registry view and is cut from the name, so
    // "HKLM\Software\X|Path@32" names value Path in the 32-bit view.
    if (EndsWith(e.name, "@32")) {
        e.view = RegView::View32;
        e.name.resize(e.name.size() - 3);
    } else if (EndsWith(e.name, "@64")) {
        e.view = RegView::View64;
        e.name.resize(e.name.size() - 3);
    }
    const size_t colon = right.find(':');
    // An empty key path, as in "HKLM\|Name", is refused, and so is data without a "TYPE:" prefix.
    if (colon == std::string::npos || e.key.empty()) return false;
    const std::string type = UpperCase(Trim(right.substr(0, colon)));
    // Only the type is trimmed and upper-cased. The data after the colon is kept as written, so
    // REG_SZ text keeps its blanks and gets no terminator added.
    const std::string data = right.substr(colon + 1);
    if (type == "REG_SZ") {
        e.value.type = kRegSz;
        e.value.data.assign(data.begin(), data.end());
        return true;
    }
    if (type == "REG_DWORD") {
        uint64_t v;
        // The DWORD is stored little-endian, so 0x12345678 becomes bytes 78 56 34 12; a value
        // above 32 bits is refused.
        if (!ParseProfileNumber(data, v) || v > UINT32_MAX) return false;
        e.value.type = kRegDword;
        e.value.data = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
        return true;
    }
    if (type == "REG_BINARY") {
        e.value.type = kRegBinary;
        return ParseProfileHexBytes(data, e.value.data);
    }
    // Any other type, such as REG_EXPAND_SZ, makes the line unreadable.
    return false;
}

void ReadOsSection(TmiFile& ini, SimProfile& p) {
    SimProfileOs& os = p.os;
    bool is64Given = false;
    // Keys are matched case-insensitively through UpperCase. A value that fails its field's limit
    // leaves the field as it was and adds a warning.
    for (const std::string& key : ini.ReadSection("OS")) {
        const std::string value = ini.ReadString("OS", key, "");
        const std::string k = UpperCase(key);
        // Flags take 0 or 1 through the field's own limit.
        auto number = [&](auto& field) {
            return ReadProfileField("OS", key, value, ProfileRadix::Number, field, p.warnings);
        };
        // The numeric keys read as decimal or 0x hex; LANGUAGEID alone reads as hex, so 409 there
        // means 0x409.
        if (k == "PLATFORMID")
            number(os.facts.version.platformId);
        else if (k == "MAJOR")
            number(os.facts.version.major);
        else if (k == "MINOR")
            number(os.facts.version.minor);
        else if (k == "BUILD")
            number(os.facts.version.build);
        else if (k == "SERVICEPACKMAJOR")
            number(os.facts.version.servicePackMajor);
        else if (k == "SERVICEPACKMINOR")
            number(os.facts.version.servicePackMinor);
        else if (k == "SERVICEPACK")
            os.facts.version.servicePack = value;
        else if (k == "PRODUCTTYPE")
            number(os.facts.version.productType);
        else if (k == "SUITEMASK")
            number(os.facts.version.suiteMask);
        else if (k == "PRODUCTINFO")
            number(os.facts.productInfo);
        else if (k == "ARCHITECTURE")
            number(os.facts.architecture);
        else if (k == "IS64BIT")
            is64Given = number(os.facts.is64Bit);
        else if (k == "MEDIACENTER")
            number(os.facts.mediaCenter);
        else if (k == "SERVERR2")
            number(os.facts.serverR2);
        else if (k == "OEMCODEPAGE")
            number(os.facts.oemCodePage);
        else if (k == "EDITIONID")
            os.editionId = value;
        else if (k == "LANGUAGEID")
            ReadProfileField("OS", key, value, ProfileRadix::Hex, os.languageId, p.warnings);
        else if (k == "SYSTEMDRIVE")
            os.systemDrive = value;
        else if (k == "SYSTEMDISKISGPT")
            number(os.systemDiskIsGpt);
        else if (k == "CONNECTED") {
            // The value is read into a local flag and copied only on success, so a bad value
            // leaves os.connected untouched.
            bool connected = false;
            if (number(connected)) os.connected = connected;
        } else
            p.warnings.push_back("[OS] unknown key " + key);
    }
    // Without a readable Is64Bit key, the bitness follows the architecture: Itanium and x64 count
    // as 64-bit, anything else does not.
    if (!is64Given)
        os.facts.is64Bit = os.facts.architecture == kArchItanium || os.facts.architecture == kArchX64;
}

} // namespace

// The top 32 bits hold a.b and the low 32 bits c.d, so "6.1.7601.17514" gives ms 0x00060001 and ls
// 0x1DB1446A.
bool ParseFileVersion(const std::string& text, FileVersion& out) {
    uint64_t v = 0;
    if (!ParseProfileVersion(text, v)) return false;
    out.ms = static_cast<uint32_t>(v >> 32);
    out.ls = static_cast<uint32_t>(v);
    return true;
}

SimProfile ParseSimProfile(TmiFile& ini) {
    SimProfile p;
    // Unknown sections are warned about before any key is read, and are otherwise ignored.
    for (const std::string& section : ini.ReadSections()) {
        if (!IsKnownSection(section)) p.warnings.push_back("unknown section [" + section + "]");
    }
    ReadOsSection(ini, p);
    for (const std::string& key : ini.ReadSection("Registry")) {
        SimRegistryEntry e;
        const std::string value = ini.ReadString("Registry", key, "");
        if (ParseRegistryLine(key, value, e))
            p.registry.push_back(std::move(e));
        else
            p.warnings.push_back("[Registry] unreadable line " + key + "=" + value);
    }
    for (const std::string& key : ini.ReadSection("Files")) {
        SimFileEntry f;
        f.path = key;
        // An empty value lists the file with no version; a value that is not a version still lists
        // the file, only without a version, and adds a warning.
        const std::string value = Trim(ini.ReadString("Files", key, ""));
        if (!value.empty()) {
            f.hasVersion = ParseFileVersion(value, f.version);
            if (!f.hasVersion) p.warnings.push_back("[Files] " + key + ": not a version: " + value);
        }
        p.files.push_back(std::move(f));
    }
    return p;
}

std::unique_ptr<TmiFile> OpenSimProfile(const std::string& profilePath, std::string& error) {
    std::string bytes, reason;
    if (!ReadHostFile(profilePath, kMaxProfileBytes, bytes, reason)) {
        error = "machine profile " + profilePath + ": " + reason;
        return nullptr;
    }
    return TmiFile::FromText(bytes, profilePath);
}

bool ReadSimProfile(const std::string& profilePath, SimProfile& out, std::string& error) {
    auto ini = OpenSimProfile(profilePath, error);
    if (!ini) return false;
    // The parse warnings stay in out for the caller; this returns false only when no TmiFile comes
    // back.
    out = ParseSimProfile(*ini);
    return true;
}

bool ApplySimProfile(Machine& machine, const SimProfile& profile, std::string& error) {
    SimShell* shell = SimShellOf(machine);
    SimRegistry* registry = SimRegistryOf(machine);
    // All three simulated parts must be present; if any is missing, nothing is changed.
    if (!shell || !registry || !machine.files) {
        error = "the machine is not simulated";
        return false;
    }
    // The OS info is replaced as a whole by one built from the profile's facts.
    machine.osInfo = std::make_unique<SimOsInfo>(profile.os.facts);
    shell->languageId = profile.os.languageId;
    shell->SetEnvironment("SystemDrive", profile.os.systemDrive);
    registry->SetIs64BitOs(profile.os.facts.is64Bit);
    // EditionID is written only when the profile gives one, so an empty edition leaves any
    // existing value.
    if (!profile.os.editionId.empty()) {
        RegWriteString(*registry, Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                       "EditionID", profile.os.editionId);
    }
    // A failed registry or file entry does not stop the loops: the remaining entries are still
    // applied, error holds the last failure, and the result is false.
    bool ok = true;
    for (const SimRegistryEntry& e : profile.registry) {
        if (!registry->WriteValue(e.hive, e.key, e.name, e.view, e.value)) {
            error = "registry value not written: " + e.key + "|" + e.name;
            ok = false;
        }
    }
    IFileSystem& files = *machine.files;
    for (const SimFileEntry& f : profile.files) {
        const size_t slash = f.path.find_last_of("\\/");
        // The parent folders are created first, split at either kind of slash. A file that already
        // exists keeps its content and only gets the version; a new file is created empty.
        if (slash != std::string::npos) files.CreateFolders(f.path.substr(0, slash));
        if (!files.FileExists(f.path) && !files.WriteFile(f.path, "")) {
            error = "file not created: " + f.path;
            ok = false;
            continue;
        }
        if (f.hasVersion) shell->SetFileVersion(f.path, f.version);
    }
    return ok;
}

// The profile's hardware behind the built-in stand-in device, reached with the process key, so
// the driver client works on the simulated machine as it would with the maker's driver. The files
// it names are host files beside the profile, like the profile itself.
static bool InstallProfileHardware(Machine& machine, TmiFile& ini, const std::string& profilePath,
                                   std::string& error) {
    if (!machine.crypto) return true;
    TCryptography crypt(machine.crypto.get());
    std::string key = ProcessStandInKey(crypt);
    if (key.empty()) return true;
    auto model = ProfileModelFromIni(ini, profilePath, ReadHostFile, error);
    if (!model) return false;
    machine.transport = MakeStandInTransport(
        std::make_shared<StandInDevice>(std::move(model), std::move(key), machine.crypto.get()));
    return true;
}

// Each failure is logged in red before false is returned; warnings are logged in yellow and do not
// stop the load.
bool LoadProfileInto(Machine& machine, const std::string& profilePath, std::string& error) {
    auto ini = OpenSimProfile(profilePath, error);
    if (!ini) {
        LogTagged("Machine profile", error, kColourRed);
        return false;
    }
    SimProfile profile = ParseSimProfile(*ini);
    for (const std::string& w : profile.warnings)
        LogTagged("Machine profile warning", w, kColourYellow);
    if (!ApplySimProfile(machine, profile, error)) {
        LogTagged("Machine profile", error, kColourRed);
        return false;
    }
    // A survey failure ends the load with no log line here and leaves services, session and
    // hardware unloaded; the services and session loaders return nothing that is checked. The
    // session loader gets the Connected flag from [OS].
    if (!LoadSurveyProfile(machine, *ini)) return false;
    LoadServicesProfile(machine, *ini);
    LoadSessionProfile(machine, *ini, profile.os.connected);
    // The hardware comes last; a failure here returns false, and the profile already applied stays
    // on the machine.
    if (!InstallProfileHardware(machine, *ini, profilePath, error)) {
        LogTagged("Machine profile", error, kColourRed);
        return false;
    }
    return true;
}

} // namespace kor
