#pragma once
// Records the machine the program runs on as a machine profile (docs/profile-format.md): the OS
// facts, present devices with the drivers Windows holds for them, the PCI functions their ids
// name, hotfixes, the baseboard product, drives and disks, all read through the platform
// facilities, so a simulated machine loaded from the file answers the same.
//
// The INI reader has no quoting: values are trimmed and taken verbatim, lists split at every
// comma. A value is therefore written as it is, except that control characters become blanks,
// commas inside a list item become ';' and outer blanks go; each such change counts as altered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Disks.h"
#include "Platform/OsInfo.h"

namespace kor {

class Machine;

struct ProfileOsFacts {
    bool versionOk = false;
    OsVersionRecord version;
    uint16_t architecture = 0;
    bool is64Bit = false;
    uint32_t productInfo = 0; // for the machine's own version
    int mediaCenter = 0;
    int serverR2 = 0;
    uint16_t languageId = 0;
    std::string editionId;
    std::string systemDrive;
    bool operator==(const ProfileOsFacts& o) const;
};

struct ProfileDriver {
    std::string provider, manufacturer, description;
    uint16_t year = 0, month = 0, day = 0;
    uint64_t version = 0;
    std::vector<std::string> hardwareIds;
    std::string infFile, section;
    bool detailOk = false;
    bool operator==(const ProfileDriver&) const = default;
};

struct ProfileDevice {
    std::vector<std::string> hardwareIds, compatibleIds;
    std::string classGuid, description, friendlyName; // empty when unreadable
    bool hasBusNumber = false;
    uint32_t busNumber = 0;
    bool hasAddress = false;
    uint32_t address = 0; // for PCI: device << 16 | function
    std::vector<ProfileDriver> drivers;
    bool operator==(const ProfileDevice&) const = default;
};

struct ProfileDrive {
    char letter = 'C';
    int windowsType = kDriveUnknown;
    bool usbBus = false;
    bool onDisk = false; // the storage number names a disk and partition
    uint32_t disk = 0, partition = 0;
    bool hasPartitionInfo = false;
    PartitionStyle style = PartitionStyle::Raw;
    uint64_t size = 0;
    std::string gptType; // GPT only, upper case
    bool boot = false;   // MBR only
    std::string label;   // empty when unreadable
    bool operator==(const ProfileDrive&) const = default;
};

struct ProfilePartition {
    uint32_t number = 0;
    uint64_t size = 0;
    std::string gptType; // GPT only, upper case
    bool boot = false;   // MBR only
    uint8_t mbrType = 0; // MBR only
    bool operator==(const ProfilePartition&) const = default;
};

struct ProfileDisk {
    uint32_t number = 0;
    std::string name;
    uint64_t size = 0; // the geometry's bytes
    PartitionStyle style = PartitionStyle::Raw;
    std::vector<ProfilePartition> partitions; // used layout entries, layout order
    bool operator==(const ProfileDisk&) const = default;
};

struct MachineProfileFacts {
    ProfileOsFacts os;
    std::vector<ProfileDevice> devices; // present devices, enumeration order
    std::vector<std::string> hotfixes;
    std::optional<std::string> baseBoardProduct; // none: WMI has no baseboard object
    std::vector<ProfileDrive> drives;            // letter order
    std::vector<ProfileDisk> disks;              // disk-number order
    // What the profile format cannot hold and was left out, one text each.
    std::vector<std::string> omitted;
};

// Reads every fact through the machine's facilities; missing facilities give no facts.
MachineProfileFacts CollectProfileFacts(Machine& machine);
// Where two machines' facts differ, one text each (section and item named); empty when the same.
std::vector<std::string> CompareProfileFacts(const MachineProfileFacts& a, const MachineProfileFacts& b);
// The profile text: UTF-8 with a byte-order mark, CR LF line ends. altered counts the values that
// had to change to read back (see above).
std::string FormatProfile(const MachineProfileFacts& facts, size_t& altered);

struct ProfileDumpResult {
    bool ok = false;
    std::string summary; // the log text: counts, or why it failed
};
// Collects the current machine's facts and writes the profile through its file system.
ProfileDumpResult WriteProfileDump(const std::string& path);

// The file named by "/DUMPPROFILE=" in the raw command line: the text after the first occurrence
// of the switch (found without regard to case) up to the next " /" or the end, trimmed, with one
// pair of enclosing double quotes removed; its case is kept. False when the switch is absent.
bool ProfileDumpPath(const std::string& rawCommandLine, std::string& path);

} // namespace kor
