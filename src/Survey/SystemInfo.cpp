/*
 * Fills the system information values and renders them as labelled text. Each value is resolved
 * through the configuration's [StringTable] and [KORInfo] keys, then the detected value, then a
 * default. Detected values come from the board identity when the machine carries a board record,
 * and from the SMBIOS table otherwise. BuildSystemInfoText reads its labels from [StringTable].
 */
#include "Survey/SystemInfo.h"

#include "Config/SetupIniLayout.h"
#include "Platform/Machine.h"
#include "Survey/Korspec.h"
#include "Survey/Smbiosbase.h"

namespace kor {
namespace {

std::string Resolve(TCustomIniFile& config, const char* key, const std::string& detected, const char* def) {
    std::string value = config.ReadString("StringTable", key, "");
    if (value.empty()) value = config.ReadString("KORInfo", key, "");
    if (value.empty()) value = detected;
    if (value.empty()) value = def;
    // A configured value of two double quotes stops the fallback chain, because it is not empty,
    // and then yields an empty result, so a configuration can force a blank field.
    return value == "\"\"" ? std::string() : value;
}

// "<n> MHz" from a 16-bit field of the first processor structure; empty without one.
std::string Megahertz(const TSmbiosBase& smbios, size_t offset) {
    SmbiosStructure cpu = smbios.FindStructure(4);
    // Word reads little-endian: bytes 0xB8 0x0B at the offset give "3000 MHz".
    return cpu ? std::to_string(cpu.Word(offset)) + " MHz" : std::string();
}

} // namespace

SystemInfoValues BuildSystemInfo(TCustomIniFile& config, const TKorSpec& identity, bool hasBoardRecord,
                                 const TSmbiosBase& smbios) {
    SystemInfoValues v;
    const bool r = hasBoardRecord;
    v.MBRawProduct =
        Resolve(config, "MBRawProduct", r ? identity.ModelNameRaw : smbios.GetBaseBoardProduct(), "");
    v.MBProduct = Resolve(config, "MBProduct", r ? identity.ModelName : ModelNameOf(v.MBRawProduct), "");
    v.SystemProduct = Resolve(config, "SystemProduct", identity.SystemProduct, "");
    v.MBManufacturer =
        Resolve(config, "MBManufacturer", r ? "" : smbios.StructureText(2, 4), r ? "Korvel" : "");
    v.BIOSVersion = Resolve(config, "BIOSVersion", r ? identity.BiosVersion : smbios.StructureText(0, 5), "");
    v.BIOSVendor = Resolve(config, "BIOSVendor", r ? "" : smbios.StructureText(0, 4),
                           r ? "American Megatrends Inc." : "");
    v.BIOSReleasedDate =
        Resolve(config, "BIOSReleasedDate", r ? identity.BiosDate : smbios.StructureText(0, 8), "");
    std::string romSize;
    if (SmbiosStructure bios = smbios.FindStructure(0); bios && !r)
        romSize = std::to_string((bios.Byte(9) + 1) * 64) + " KBytes";
    v.BIOSROMSize = Resolve(config, "BIOSROMSize", romSize, "");
    v.CPUProcessor = Resolve(config, "CPUProcessor", r ? "" : smbios.StructureText(4, 0x10), "");
    v.CPUCurrentSpeed = Resolve(config, "CPUCurrentSpeed", r ? "" : Megahertz(smbios, 0x16), "");
    v.CPUExternalClock = Resolve(config, "CPUExternalClock", r ? "" : Megahertz(smbios, 0x12), "");
    return v;
}

SystemInfoValues BuildSystemInfo(TCustomIniFile& config) {
    const bool hasRecord = CurrentMachine().boardRecord.has_value();
    TKorSpec* identity = GetBoardIdentity();
    // With the record every detected value comes from the identity; the table is not needed.
    TSmbiosBase smbios = hasRecord ? TSmbiosBase(nullptr) : TSmbiosBase();
    return BuildSystemInfo(config, *identity, hasRecord, smbios);
}

std::string BuildSystemInfoText(TCustomIniFile& config, const SystemInfoValues& v) {
    auto label = [&](const char* key) { return ReadIniText(config, "StringTable", key); };
    auto line = [&](const char* key, const std::string& value) { return "\n" + label(key) + " " + value; };
    std::string text = label("SysInfoMainboard");
    if (!v.SystemProduct.empty()) text += line("SysInfoSysProduct", v.SystemProduct);
    text += line("SysInfoProduct", v.MBProduct);
    if (!v.MBManufacturer.empty()) text += line("SysInfoManufacturer", v.MBManufacturer);
    text += "\n\n" + label("SysInfoBios");
    text += line("SysInfoVersion", v.BIOSVersion);
    text += line("SysInfoVendor", v.BIOSVendor);
    text += line("SysInfoReleasedDate", v.BIOSReleasedDate);
    // The processor section is added only when a ROM size is present; with an empty ROM size the
    // text stops after the BIOS lines.
    if (v.BIOSROMSize.empty()) return text;
    text += line("SysInfoRomSize", v.BIOSROMSize);
    text += "\n\n" + label("SysInfoCpu");
    text += line("SysInfoProcessor", v.CPUProcessor);
    text += line("SysInfoCurrentSpeed", v.CPUCurrentSpeed);
    text += line("SysInfoExternalClock", v.CPUExternalClock);
    return text;
}

} // namespace kor
