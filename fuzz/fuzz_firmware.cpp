// ACPI discovery + walk and the firmware memory map over simulated memory the input fills.
// Byte 0: bit 0 ACPIDecodeXSDT, bit 1 32-bit system (the legacy helper path), bits 2-3 where a
// sealed root goes (0 BIOS area, 1 EBDA, 2 below the top of low memory, 3 nowhere: the walk
// then comes only from the memory map), bit 4 a revision 0 root. Bytes 1-4: the root's RSDT and
// XSDT offsets into the table area. The rest: first half the table area at 0x7FF00000 (tables
// reached from a root are not checksummed, so any bytes there are walked), second half the
// upper firmware image at 0xF0000 (vendor strings, E820 tables, routines).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Config/IniFile.h"
#include "Hardware/Acpibase.h"
#include "Hardware/E820base.h"
#include "Hardware/LittleEndian.h"
#include "Hardware/Readwrite.h"
#include "Platform/Posix/OpenSslCrypto.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimOsInfo.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"

namespace {

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kProfile =
    "[ACPI]\nPresent=0\n[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=0x7FF10000\n";
constexpr uint64_t kTableArea = 0x7FF00000;

std::unique_ptr<kor::ICrypto>& Crypto() {
    static std::unique_ptr<kor::ICrypto> crypto = [] {
        kor::SimOptions options;
        options.root = (std::filesystem::temp_directory_path() / "kor-fuzz-firmware").string();
        kor::InstallMachine(kor::MakeSimMachine(options));
        return kor::MakeOpenSslCrypto();
    }();
    return crypto;
}

std::vector<uint8_t> Root(bool revisionZero, uint32_t rsdt, uint64_t xsdt) {
    std::vector<uint8_t> r(36, 0);
    std::memcpy(r.data(), "RSD PTR ", 8);
    r[15] = revisionZero ? 0 : 2;
    kor::le::Put32(r.data() + 16, rsdt);
    kor::le::Put32(r.data() + 20, 36);
    kor::le::Put64(r.data() + 24, xsdt);
    r[8] = static_cast<uint8_t>(0x100 - kor::le::ByteSum(r.data(), 20));
    if (!revisionZero) r[32] = static_cast<uint8_t>(0x100 - kor::le::ByteSum(r.data(), 36));
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kor::ICrypto* crypto = Crypto().get();
    if (size < 5) return 0;
    const uint8_t flags = data[0];
    auto ini = kor::TmiFile::FromText(kProfile);
    auto model = std::make_shared<kor::ProfileModel>(kor::ParseProfileHardware(*ini, "."));
    auto transport = kor::MakeStandInTransport(std::make_shared<kor::StandInDevice>(model, kKey, crypto));
    kor::HardwareSettings driverSettings;
    driverSettings.sharedKey = kKey;
    kor::TReadWrite rw(3, driverSettings, transport.get(), crypto);

    kor::SimOsFacts facts;
    facts.is64Bit = !(flags & 2);
    kor::CurrentMachine().osInfo = std::make_unique<kor::SimOsInfo>(facts);

    const uint8_t* rest = data + 5;
    size_t restSize = size - 5;
    size_t half = restSize / 2;
    model->WritePhysical(kTableArea, rest, half);
    model->WritePhysical(0xF0000, rest + half, std::min<size_t>(restSize - half, 0x10000));

    uint32_t rsdt = static_cast<uint32_t>(kTableArea) + kor::le::Get16(data + 1);
    uint64_t xsdt = kTableArea + kor::le::Get16(data + 3);
    std::vector<uint8_t> root = Root(flags & 0x10, rsdt, xsdt);
    switch ((flags >> 2) & 3) {
    case 0:
        model->WritePhysical(0xE0000, root.data(), root.size());
        break;
    case 1:
        model->WritePhysical(0x40E, std::vector<uint8_t>{0xC0, 0x9F}.data(), 2);
        model->WritePhysical(0x9FC10, root.data(), root.size());
        break;
    case 2:
        model->WritePhysical(0x7FF0F000, root.data(), root.size());
        break;
    default:
        break;
    }

    kor::HardwareSettings settings;
    settings.acpiDecodeXsdt = flags & 1;
    settings.acpiTomRange = 0x2000;
    {
        kor::TAcpiBase acpi(rw, settings);
        if (acpi.Tables.size() > kor::TAcpiBase::kMaxTables) __builtin_trap();
        acpi.FindTable("MCFG");
    }
    kor::TE820Base e820(rw);
    e820.ReadMemoryMap();
    std::vector<std::string> lines;
    e820.FormatMemoryMap(lines);
    if (e820.Map.count > kor::MemoryMap::kCapacity) __builtin_trap();
    kor::ReleaseE820Base();
    return 0;
}
