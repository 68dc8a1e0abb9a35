#pragma once
// The hardware sections of a machine profile: [PCI.N], [SMBIOS], [ACPI], [Memory.N], [Firmware]
// (docs/profile-format.md).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kor {

class TmiFile;

struct ProfilePciFunction {
    uint8_t bus = 0, device = 0, function = 0;
    uint16_t vendorId = 0xFFFF, deviceId = 0xFFFF;
    uint32_t classCode = 0;
    uint8_t revision = 0;
    uint8_t headerType = 0;
    uint16_t subsystemVendorId = 0, subsystemId = 0;
    bool pciExpress = false;
    std::vector<uint8_t> config; // overrides the generated space from offset 0
};

struct ProfileSmbios {
    bool present = true;
    std::string biosVendor, biosVersion, biosReleaseDate;
    uint32_t biosRomSizeKB = 1024;
    std::string systemManufacturer, systemProduct;
    std::string boardManufacturer, boardProduct;
    std::string cpuVersion;
    uint16_t cpuCurrentSpeed = 0, cpuExternalClock = 0;
};

struct ProfileAcpi {
    bool present = true;
    uint8_t revision = 2;
    uint16_t smiCommandPort = 0xB2;
    uint64_t mcfgBase = 0; // 0: no MCFG table
    uint32_t rsdpAddress = 0xE0000;
};

struct ProfileMemoryImage {
    uint64_t address = 0;
    std::vector<uint8_t> bytes;
};

struct ProfileVariable {
    std::string name;
    std::array<uint8_t, 16> guid{}; // standard binary layout
    uint32_t attributes = 0;
    std::vector<uint8_t> data;
};

struct ProfileFirmware {
    bool lockService = false;             // VariableLockService
    uint32_t topOfLowMemory = 0xC0000000; // TopOfLowMemory
    uint32_t writeBusyCount = 0;          // WriteBusyCount: writes answered with 0x87 first
    std::vector<ProfileVariable> variables;
};

struct ProfileHardware {
    std::vector<ProfilePciFunction> pci;
    ProfileSmbios smbios;
    ProfileAcpi acpi;
    std::vector<ProfileMemoryImage> memory;
    ProfileFirmware firmware;
    std::vector<std::string> warnings;
    std::string refusal; // not empty: the profile asks for more than a model may hold
};

// The simulated memory one profile may create: the 4 KiB pages its memory images touch and its PCI
// configuration spaces, and the image bytes held while reading them.
inline constexpr uint64_t kMaxProfileMemoryBytes = 256ull << 20;
inline constexpr uint64_t kProfilePageBytes = 4096;

// Reads a file a [Memory.N] section names; false with a reason when it cannot be read or holds more
// than maxBytes (then the reason begins with "larger than", as ReadHostFile's does).
using ProfileFileReader =
    std::function<bool(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error)>;

// Reads the sections; File= paths of [Memory.N] are relative to profileFolder and read with read.
ProfileHardware ParseProfileHardware(TmiFile& ini, const std::string& profileFolder,
                                     const ProfileFileReader& read);
// The same, reading through the installed machine's file system (a host or Windows folder).
ProfileHardware ParseProfileHardware(TmiFile& ini, const std::string& profileFolder);
// "{8-4-4-4-12}" (braces optional) into the standard binary layout.
bool ParseGuid(const std::string& text, std::array<uint8_t, 16>& out);

} // namespace kor
