#include "StandIn/ProfileHardware.h"

#include <cctype>
#include <cstdlib>

#include "Config/IniFile.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

bool ParseU64(const std::string& text, uint64_t& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    int base = 10;
    size_t at = 0;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        at = 2;
    }
    uint64_t v = 0;
    for (; at < t.size(); ++at) {
        int c = std::tolower(static_cast<unsigned char>(t[at]));
        int digit = std::isdigit(c) ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0 || v > (UINT64_MAX - digit) / base) return false;
        v = v * base + digit;
    }
    out = v;
    return true;
}

uint64_t Number(TmiFile& ini, const std::string& sec, const char* key, uint64_t def, ProfileHardware& hw) {
    if (!ini.ValueExists(sec, key)) return def;
    uint64_t v = 0;
    if (!ParseU64(ini.ReadString(sec, key, ""), v)) {
        hw.warnings.push_back("[" + sec + "] " + key + ": not a number");
        return def;
    }
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool ParseAddress(const std::string& text, ProfilePciFunction& f) {
    // bus:device.function in hex
    size_t colon = text.find(':'), dot = text.find('.');
    if (colon == std::string::npos || dot == std::string::npos || dot < colon) return false;
    uint64_t bus = 0, dev = 0, fn = 0;
    if (!ParseU64("0x" + text.substr(0, colon), bus) || !ParseU64("0x" + text.substr(colon + 1, dot - colon - 1), dev) ||
        !ParseU64("0x" + text.substr(dot + 1), fn) || bus > 255 || dev > 31 || fn > 7) {
        return false;
    }
    f.bus = static_cast<uint8_t>(bus);
    f.device = static_cast<uint8_t>(dev);
    f.function = static_cast<uint8_t>(fn);
    return true;
}

}  // namespace

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (high >= 0) return false;
            continue;
        }
        int d = HexDigit(c);
        if (d < 0) return false;
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    return high < 0;
}

bool ParseGuid(const std::string& text, std::array<uint8_t, 16>& out) {
    std::string t = Trim(text);
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    std::string hex;
    for (char c : t) {
        if (c != '-') hex += c;
    }
    std::vector<uint8_t> raw;
    if (hex.size() != 32 || !ParseHexBytes(hex, raw)) return false;
    // Data1..Data3 are little-endian in the binary layout.
    static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) out[i] = raw[kOrder[i]];
    return true;
}

ProfileHardware ParseProfileHardware(TmiFile& ini, const std::string& profileFolder) {
    ProfileHardware hw;
    for (int n = 1;; ++n) {
        std::string sec = "PCI." + std::to_string(n);
        if (!ini.SectionExists(sec)) break;
        ProfilePciFunction f;
        if (!ParseAddress(ini.ReadString(sec, "Address", ""), f)) {
            hw.warnings.push_back("[" + sec + "] Address: not bus:device.function");
            continue;
        }
        f.vendorId = static_cast<uint16_t>(Number(ini, sec, "VendorId", 0xFFFF, hw));
        f.deviceId = static_cast<uint16_t>(Number(ini, sec, "DeviceId", 0xFFFF, hw));
        std::string cls = ini.ReadString(sec, "ClassCode", "0");
        uint64_t classCode = 0;
        if (!ParseU64(StartsWithNoCase(cls, "0x") ? cls : "0x" + cls, classCode)) {
            hw.warnings.push_back("[" + sec + "] ClassCode: not hex");
        }
        f.classCode = static_cast<uint32_t>(classCode & 0xFFFFFF);
        f.revision = static_cast<uint8_t>(Number(ini, sec, "Revision", 0, hw));
        f.headerType = static_cast<uint8_t>(Number(ini, sec, "HeaderType", 0, hw));
        f.subsystemVendorId = static_cast<uint16_t>(Number(ini, sec, "SubsystemVendorId", 0, hw));
        f.subsystemId = static_cast<uint16_t>(Number(ini, sec, "SubsystemId", 0, hw));
        f.pciExpress = Number(ini, sec, "PciExpress", 0, hw) == 1;
        if (ini.ValueExists(sec, "Config") && !ParseHexBytes(ini.ReadString(sec, "Config", ""), f.config)) {
            hw.warnings.push_back("[" + sec + "] Config: not hex bytes");
            f.config.clear();
        }
        if (f.config.size() > 4096) f.config.resize(4096);
        hw.pci.push_back(std::move(f));
    }

    ProfileSmbios& s = hw.smbios;
    s.present = Number(ini, "SMBIOS", "Present", 1, hw) != 0;
    s.biosVendor = ini.ReadString("SMBIOS", "BiosVendor", "");
    s.biosVersion = ini.ReadString("SMBIOS", "BiosVersion", "");
    s.biosReleaseDate = ini.ReadString("SMBIOS", "BiosReleaseDate", "");
    s.biosRomSizeKB = static_cast<uint32_t>(Number(ini, "SMBIOS", "BiosRomSizeKB", 1024, hw));
    s.systemManufacturer = ini.ReadString("SMBIOS", "SystemManufacturer", "");
    s.systemProduct = ini.ReadString("SMBIOS", "SystemProduct", "");
    s.boardManufacturer = ini.ReadString("SMBIOS", "BoardManufacturer", "");
    s.boardProduct = ini.ReadString("SMBIOS", "BoardProduct", "");
    s.cpuVersion = ini.ReadString("SMBIOS", "CpuVersion", "");
    s.cpuCurrentSpeed = static_cast<uint16_t>(Number(ini, "SMBIOS", "CpuCurrentSpeed", 0, hw));
    s.cpuExternalClock = static_cast<uint16_t>(Number(ini, "SMBIOS", "CpuExternalClock", 0, hw));

    ProfileAcpi& a = hw.acpi;
    a.present = Number(ini, "ACPI", "Present", 1, hw) != 0;
    a.revision = static_cast<uint8_t>(Number(ini, "ACPI", "Revision", 2, hw));
    a.smiCommandPort = static_cast<uint16_t>(Number(ini, "ACPI", "SmiCommandPort", 0xB2, hw));
    a.mcfgBase = Number(ini, "ACPI", "McfgBase", 0, hw);
    a.rsdpAddress = static_cast<uint32_t>(Number(ini, "ACPI", "RsdpAddress", 0xE0000, hw)) & ~15u;

    for (int n = 1;; ++n) {
        std::string sec = "Memory." + std::to_string(n);
        if (!ini.SectionExists(sec)) break;
        ProfileMemoryImage image;
        image.address = Number(ini, sec, "Address", 0, hw);
        std::string file = ini.ReadString(sec, "File", "");
        if (!file.empty()) {
            std::string path = (file.find(':') != std::string::npos || file[0] == '/' || file[0] == '\\')
                                   ? file
                                   : profileFolder + (profileFolder.find('\\') != std::string::npos ? "\\" : "/") + file;
            std::string bytes;
            if (!Files().ReadFile(path, bytes, 64u << 20)) {
                hw.warnings.push_back("[" + sec + "] File: cannot be read");
                continue;
            }
            image.bytes.assign(bytes.begin(), bytes.end());
        } else if (!ParseHexBytes(ini.ReadString(sec, "Hex", ""), image.bytes)) {
            hw.warnings.push_back("[" + sec + "] Hex: not hex bytes");
            continue;
        }
        hw.memory.push_back(std::move(image));
    }

    ProfileFirmware& fw = hw.firmware;
    fw.lockService = Number(ini, "Firmware", "VariableLockService", 0, hw) == 1;
    fw.topOfLowMemory = static_cast<uint32_t>(Number(ini, "Firmware", "TopOfLowMemory", 0xC0000000, hw));
    fw.writeBusyCount = static_cast<uint32_t>(Number(ini, "Firmware", "WriteBusyCount", 0, hw));
    for (const std::string& line : ini.ReadSectionValues("Firmware")) {
        if (!StartsWithNoCase(line, "Variable.")) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        ProfileVariable v;
        v.name = Trim(line.substr(9, eq - 9));
        std::string value = line.substr(eq + 1);
        size_t bar1 = value.find('|'), bar2 = value.find('|', bar1 == std::string::npos ? bar1 : bar1 + 1);
        uint64_t attributes = 0;
        if (bar1 == std::string::npos || bar2 == std::string::npos || !ParseGuid(value.substr(0, bar1), v.guid) ||
            !ParseU64(value.substr(bar1 + 1, bar2 - bar1 - 1), attributes) ||
            !ParseHexBytes(Trim(value.substr(bar2 + 1)), v.data) || v.data.size() > 8192) {
            hw.warnings.push_back("[Firmware] Variable." + v.name + ": not GUID|attributes|hex data");
            continue;
        }
        v.attributes = static_cast<uint32_t>(attributes);
        fw.variables.push_back(std::move(v));
    }
    return hw;
}

}  // namespace kor
