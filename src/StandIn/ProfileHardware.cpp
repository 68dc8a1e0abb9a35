/*
 * Turns the hardware sections of a machine profile into one ProfileHardware value, gathering
 * problems as warnings instead of failing. Values go through Number, Hex and Flag, which fall back
 * to their defaults when a key is absent or rejected. ParseProfileHardware reads the PCI sections
 * first, then SMBIOS and ACPI, then the memory images, then the firmware. The PCI count seeds a
 * MemoryTally that every image is charged against. When the images pass the simulated-memory cap,
 * refusal is set, the images are dropped and the firmware section is not read.
 */
#include "StandIn/ProfileHardware.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "Config/IniFile.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Profile/ProfileValues.h"

namespace kor {
namespace {

// The largest Config override a PCI function may carry, one full extended configuration space.
constexpr size_t kPciSpaceBytes = 4096;

// An absent key gives def; one that cannot be taken exactly gives def and a warning.
uint64_t Number(TmiFile& ini, const std::string& sec, const char* key, uint64_t def, uint64_t max,
                ProfileHardware& hw, ProfileRadix radix = ProfileRadix::Number) {
    if (!ini.ValueExists(sec, key)) return def;
    // v starts as def, so a value ReadProfileValue rejects still leaves the default in place.
    uint64_t v = def;
    ReadProfileValue(sec, key, Trim(ini.ReadString(sec, key, "")), max, radix, v, hw.warnings);
    return v;
}

// Same limits and fallback as Number, but the text is taken as hex, so "10DE" and "0x10DE" both
// give 0x10DE.
uint64_t Hex(TmiFile& ini, const std::string& sec, const char* key, uint64_t def, uint64_t max,
             ProfileHardware& hw) {
    return Number(ini, sec, key, def, max, hw, ProfileRadix::Hex);
}

bool Flag(TmiFile& ini, const std::string& sec, const char* key, bool def, ProfileHardware& hw) {
    // A number capped at 1, so only 0 and 1 are taken; "2" is rejected with a warning and gives
    // the default.
    return Number(ini, sec, key, def ? 1 : 0, 1, hw) != 0;
}

// bus:device.function in hex
bool ParseAddress(const std::string& text, ProfilePciFunction& f) {
    // The dot is searched for only after the colon, so "00:1f.3" splits into "00", "1f" and "3"
    // and gives bus 0, device 31, function 3; "0:20.0" fails because device 0x20 is past 31.
    const size_t colon = text.find(':'), dot = text.find('.', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || dot == std::string::npos) return false;
    uint64_t bus = 0, dev = 0, fn = 0;
    if (!ParseProfileHex(text.substr(0, colon), bus) ||
        !ParseProfileHex(text.substr(colon + 1, dot - colon - 1), dev) ||
        !ParseProfileHex(text.substr(dot + 1), fn) || bus > 255 || dev > 31 || fn > 7) {
        return false;
    }
    f.bus = static_cast<uint8_t>(bus);
    f.device = static_cast<uint8_t>(dev);
    f.function = static_cast<uint8_t>(fn);
    return true;
}

void CheckKeys(TmiFile& ini, const std::string& sec, std::initializer_list<const char*> known,
               ProfileHardware& hw) {
    // Each key is compared to the known names without regard to case. [Firmware] also accepts any
    // "Variable." key. An unknown key only adds a warning; its value is never read.
    for (const std::string& key : ini.ReadSection(sec)) {
        bool ok = sec == "Firmware" && StartsWithNoCase(key, "Variable.");
        for (const char* k : known)
            ok = ok || EqualsNoCase(key, k);
        if (!ok) hw.warnings.push_back("[" + sec + "] unknown key " + key);
    }
}

// "<head><n>" sections in the order of n, whatever their order in the file.
std::map<uint32_t, std::string> NumberedSections(TmiFile& ini, const std::string& head, ProfileHardware& hw) {
    // Sections come back ordered by number, so [PCI.10] and [PCI.2] give 2 then 10. Because
    // emplace keeps the first entry, a later section with the same number, such as [PCI.01] after
    // [PCI.1], is left out.
    std::map<uint32_t, std::string> out;
    for (const std::string& sec : ini.ReadSections()) {
        if (!StartsWithNoCase(sec, head)) continue;
        uint64_t n = 0;
        const std::string digits = sec.substr(head.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos || !ParseProfileNumber(digits, n) ||
            n > UINT32_MAX)
            hw.warnings.push_back("[" + sec + "] not a numbered section");
        else
            out.emplace(static_cast<uint32_t>(n), sec);
    }
    return out;
}

void ReadPci(TmiFile& ini, const std::string& sec, ProfileHardware& hw) {
    // A bad Address drops the whole section. Any other bad value only falls back to its default,
    // such as vendor 0xFFFF.
    CheckKeys(ini, sec,
              {"Address", "VendorId", "DeviceId", "ClassCode", "Revision", "HeaderType", "SubsystemVendorId",
               "SubsystemId", "PciExpress", "Config"},
              hw);
    ProfilePciFunction f;
    const std::string address = ini.ReadString(sec, "Address", "");
    if (!ParseAddress(address, f)) {
        hw.warnings.push_back("[" + sec + "] Address: not bus:device.function: " + address);
        return;
    }
    // Ids and class codes are hex as people copy them from hardware ids, with or without 0x.
    f.vendorId = static_cast<uint16_t>(Hex(ini, sec, "VendorId", 0xFFFF, 0xFFFF, hw));
    f.deviceId = static_cast<uint16_t>(Hex(ini, sec, "DeviceId", 0xFFFF, 0xFFFF, hw));
    f.classCode = static_cast<uint32_t>(Hex(ini, sec, "ClassCode", 0, 0xFFFFFF, hw));
    f.revision = static_cast<uint8_t>(Number(ini, sec, "Revision", 0, 0xFF, hw));
    f.headerType = static_cast<uint8_t>(Number(ini, sec, "HeaderType", 0, 0xFF, hw));
    f.subsystemVendorId = static_cast<uint16_t>(Hex(ini, sec, "SubsystemVendorId", 0, 0xFFFF, hw));
    f.subsystemId = static_cast<uint16_t>(Hex(ini, sec, "SubsystemId", 0, 0xFFFF, hw));
    f.pciExpress = Flag(ini, sec, "PciExpress", false, hw);
    if (ini.ValueExists(sec, "Config")) {
        const std::string config = ini.ReadString(sec, "Config", "");
        // A Config value that is not hex, or is longer than 4096 bytes, is cleared, so the
        // function keeps its generated header.
        if (!ParseProfileHexBytes(config, f.config) || f.config.size() > kPciSpaceBytes) {
            hw.warnings.push_back("[" + sec + "] Config: not up to 4096 hex bytes: " + config);
            f.config.clear();
        }
    }
    hw.pci.push_back(std::move(f));
}

void ReadSmbios(TmiFile& ini, ProfileHardware& hw) {
    const std::string sec = "SMBIOS";
    CheckKeys(ini, sec,
              {"Present", "BiosVendor", "BiosVersion", "BiosReleaseDate", "BiosRomSizeKB",
               "SystemManufacturer", "SystemProduct", "BoardManufacturer", "BoardProduct", "CpuVersion",
               "CpuCurrentSpeed", "CpuExternalClock"},
              hw);
    ProfileSmbios& s = hw.smbios;
    // The strings are kept exactly as written. Only the numbers are checked against their field
    // widths.
    s.present = Flag(ini, sec, "Present", true, hw);
    s.biosVendor = ini.ReadString(sec, "BiosVendor", "");
    s.biosVersion = ini.ReadString(sec, "BiosVersion", "");
    s.biosReleaseDate = ini.ReadString(sec, "BiosReleaseDate", "");
    s.biosRomSizeKB = static_cast<uint32_t>(Number(ini, sec, "BiosRomSizeKB", 1024, UINT32_MAX, hw));
    s.systemManufacturer = ini.ReadString(sec, "SystemManufacturer", "");
    s.systemProduct = ini.ReadString(sec, "SystemProduct", "");
    s.boardManufacturer = ini.ReadString(sec, "BoardManufacturer", "");
    s.boardProduct = ini.ReadString(sec, "BoardProduct", "");
    s.cpuVersion = ini.ReadString(sec, "CpuVersion", "");
    s.cpuCurrentSpeed = static_cast<uint16_t>(Number(ini, sec, "CpuCurrentSpeed", 0, 0xFFFF, hw));
    s.cpuExternalClock = static_cast<uint16_t>(Number(ini, sec, "CpuExternalClock", 0, 0xFFFF, hw));
}

void ReadAcpi(TmiFile& ini, ProfileHardware& hw) {
    const std::string sec = "ACPI";
    CheckKeys(ini, sec, {"Present", "Revision", "SmiCommandPort", "McfgBase", "RsdpAddress"}, hw);
    ProfileAcpi& a = hw.acpi;
    a.present = Flag(ini, sec, "Present", true, hw);
    // Revision decides whether BuildAcpi adds an XSDT (2 and later). A missing SmiCommandPort
    // gives 0xB2.
    a.revision = static_cast<uint8_t>(Number(ini, sec, "Revision", 2, 0xFF, hw));
    a.smiCommandPort = static_cast<uint16_t>(Number(ini, sec, "SmiCommandPort", 0xB2, 0xFFFF, hw));
    a.mcfgBase = Number(ini, sec, "McfgBase", 0, UINT64_MAX, hw);
    // The RSDP sits on a 16-byte boundary, as firmware search expects.
    a.rsdpAddress = static_cast<uint32_t>(Number(ini, sec, "RsdpAddress", 0xE0000, UINT32_MAX, hw)) & ~15u;
}

// What the images read so far will allocate in the model.
struct MemoryTally {
    // Page numbers, not byte counts, so two images that touch the same 4 KiB page charge it once.
    std::unordered_set<uint64_t> pages;
    uint64_t heldBytes = 0;
    // Each PCI function is charged as one page, the size of its configuration space.
    uint64_t pciSpaces = 0;
    uint64_t PageBytes() const { return (pages.size() + pciSpaces) * kProfilePageBytes; }
};

// The largest file one [Memory.N] section may read, even when the profile has more room left.
constexpr uint64_t kMaxImageFileBytes = 64ull << 20;

std::string CapText() {
    return "more than " + std::to_string(kMaxProfileMemoryBytes >> 20) + " MiB of simulated memory";
}

// False when the image takes the profile past the cap (hw.refusal says why).
bool CountImage(const std::string& sec, const ProfileMemoryImage& image, MemoryTally& tally,
                ProfileHardware& hw) {
    // Two limits apply: the raw image bytes held in total, and the pages the images will create.
    tally.heldBytes += image.bytes.size();
    if (tally.heldBytes > kMaxProfileMemoryBytes) {
        hw.refusal = "[" + sec + "] the memory images hold " + CapText();
        return false;
    }
    // The pages the model's memory will create, walked as it writes them (wrapping at the top).
    uint64_t address = image.address;
    for (uint64_t left = image.bytes.size(); left;) {
        // n is the part of the image that fits in the current page. For example, 10 bytes at 0xFFA
        // give 6 bytes in page 0 and 4 in page 1, so two pages are charged.
        const uint64_t n = std::min(left, kProfilePageBytes - address % kProfilePageBytes);
        tally.pages.insert(address / kProfilePageBytes);
        if (tally.PageBytes() > kMaxProfileMemoryBytes) {
            hw.refusal = "[" + sec + "] the memory images need " + CapText() + " (4 KiB pages)";
            return false;
        }
        address += n;
        left -= n;
    }
    return true;
}

bool ReadMemory(TmiFile& ini, const std::string& sec, const std::string& profileFolder,
                const ProfileFileReader& read, MemoryTally& tally, ProfileHardware& hw) {
    // File takes precedence over Hex when both are given.
    CheckKeys(ini, sec, {"Address", "File", "Hex"}, hw);
    ProfileMemoryImage image;
    image.address = Number(ini, sec, "Address", 0, UINT64_MAX, hw);
    const std::string file = ini.ReadString(sec, "File", "");
    if (!file.empty()) {
        // A path counts as absolute when it has a drive colon or a leading slash or backslash.
        // Otherwise it joins profileFolder with that folder's own separator, so "dump.bin" under
        // "C:\prof" becomes "C:\prof\dump.bin".
        const bool absolute = file.find(':') != std::string::npos || file[0] == '/' || file[0] == '\\';
        const std::string path =
            absolute ? file
                     : profileFolder + (profileFolder.find('\\') != std::string::npos ? "\\" : "/") + file;
        // Never more than the simulated memory has left: a profile past its cap is refused before
        // its images are read, not after.
        const uint64_t left = kMaxProfileMemoryBytes - std::min(tally.heldBytes, kMaxProfileMemoryBytes);
        const uint64_t cap = std::min(kMaxImageFileBytes, left);
        std::string bytes, error;
        if (!read(path, cap, bytes, error)) {
            // A "larger than" error means refusal only when the remaining budget, not the 64 MiB
            // file limit, set the cap. A file over 64 MiB with room left is just a warning.
            if (cap < kMaxImageFileBytes && error.rfind("larger than", 0) == 0) {
                hw.refusal = "[" + sec + "] the memory images hold " + CapText();
                return false;
            }
            hw.warnings.push_back("[" + sec + "] File: cannot be read: " + file +
                                  (error.empty() ? "" : ": " + error));
            return true;
        }
        image.bytes.assign(bytes.begin(), bytes.end());
        // Swapping with an empty string releases the file buffer, so the bytes are not held twice
        // while later images are read.
        std::string().swap(bytes);
    } else if (!ParseProfileHexBytes(ini.ReadString(sec, "Hex", ""), image.bytes)) {
        hw.warnings.push_back("[" + sec + "] Hex: not hex bytes: " + ini.ReadString(sec, "Hex", ""));
        return true;
    }
    // The image is charged only after its bytes are in hand. A refusal here ends the whole memory
    // pass.
    if (!CountImage(sec, image, tally, hw)) return false;
    hw.memory.push_back(std::move(image));
    return true;
}

void ReadFirmware(TmiFile& ini, ProfileHardware& hw) {
    const std::string sec = "Firmware";
    CheckKeys(ini, sec, {"VariableLockService", "TopOfLowMemory", "WriteBusyCount"}, hw);
    ProfileFirmware& fw = hw.firmware;
    fw.lockService = Flag(ini, sec, "VariableLockService", false, hw);
    fw.topOfLowMemory = static_cast<uint32_t>(Number(ini, sec, "TopOfLowMemory", 0xC0000000, UINT32_MAX, hw));
    fw.writeBusyCount = static_cast<uint32_t>(Number(ini, sec, "WriteBusyCount", 0, UINT32_MAX, hw));
    for (const std::string& line : ini.ReadSectionValues(sec)) {
        // Each "Variable.<name>=GUID|attributes|hex" line becomes one variable. substr(9) skips
        // the nine characters of "Variable.", so "Variable.Setup=...|7|0102" gives name "Setup",
        // attributes 7 and data 01 02.
        if (!StartsWithNoCase(line, "Variable.")) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        ProfileVariable v;
        v.name = Trim(line.substr(9, eq - 9));
        const std::string value = line.substr(eq + 1);
        const size_t bar1 = value.find('|');
        const size_t bar2 = bar1 == std::string::npos ? bar1 : value.find('|', bar1 + 1);
        uint64_t attributes = 0;
        if (bar2 == std::string::npos || !ParseGuid(value.substr(0, bar1), v.guid) ||
            !ParseProfileNumber(value.substr(bar1 + 1, bar2 - bar1 - 1), attributes) ||
            attributes > UINT32_MAX || !ParseProfileHexBytes(value.substr(bar2 + 1), v.data) ||
            v.data.size() > 8192) {
            hw.warnings.push_back("[Firmware] Variable." + v.name +
                                  ": not GUID|attributes|hex data: " + value);
            continue;
        }
        v.attributes = static_cast<uint32_t>(attributes);
        fw.variables.push_back(std::move(v));
    }
}

} // namespace

bool ParseGuid(const std::string& text, std::array<uint8_t, 16>& out) {
    std::string t = Trim(text);
    // The braces are removed only when the text is exactly 38 characters wide with both braces
    // present.
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    std::string hex;
    for (char c : t) {
        if (c != '-') hex += c;
    }
    std::vector<uint8_t> raw;
    if (hex.size() != 32 || !ParseProfileHexBytes(hex, raw)) return false;
    // Data1..Data3 are little-endian in the binary layout.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        out[i] = raw[kOrder[i]];
    return true;
}

ProfileHardware ParseProfileHardware(TmiFile& ini, const std::string& profileFolder,
                                     const ProfileFileReader& read) {
    ProfileHardware hw;
    MemoryTally tally;
    for (const auto& [n, sec] : NumberedSections(ini, "PCI.", hw))
        ReadPci(ini, sec, hw);
    // The PCI spaces are counted before any image, so images share the cap with the configuration
    // spaces already read.
    tally.pciSpaces = hw.pci.size();
    ReadSmbios(ini, hw);
    ReadAcpi(ini, hw);
    for (const auto& [n, sec] : NumberedSections(ini, "Memory.", hw)) {
        if (!ReadMemory(ini, sec, profileFolder, read, tally, hw)) {
            // A refused profile keeps no images and returns before [Firmware], so its firmware
            // part stays at the defaults.
            hw.memory.clear();
            return hw;
        }
    }
    ReadFirmware(ini, hw);
    return hw;
}

ProfileHardware ParseProfileHardware(TmiFile& ini, const std::string& profileFolder) {
    // The default reader passes the size cap to Files().ReadFile and leaves the error text empty.
    return ParseProfileHardware(ini, profileFolder,
                                [](const std::string& path, uint64_t maxBytes, std::string& bytes,
                                   std::string&) { return Files().ReadFile(path, bytes, maxBytes); });
}

} // namespace kor
