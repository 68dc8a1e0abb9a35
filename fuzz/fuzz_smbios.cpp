// The SMBIOS entry-point search and table walk over simulated memory the input fills.
// Input: flags, 16-bit table length, 32-bit table address, 16-bit entry offset, table bytes.
//   flags bit 0: the entry point sits above the top of low memory (the byte-wise fallback search)
//   flags bit 1: the table address is the input's, else where the table bytes are written
//   flags bit 2: a decoy "_SM_" with a wrong checksum comes first in the BIOS area
// The table length is the input's, so it may run far past the written bytes into unwritten
// memory (all ones: strings without an end).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Hardware/Readwrite.h"
#include "Platform/Machine.h"
#include "Platform/Posix/OpenSslCrypto.h"
#include "Platform/Sim/SimMachine.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"
#include "Survey/Korspec.h"
#include "Survey/Smbiosbase.h"
#include "Survey/SystemInfo.h"

namespace {

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
constexpr uint32_t kTopOfLow = 0x1000000;
constexpr uint64_t kEntryAt = 0xF0000;
constexpr uint64_t kDecoyAt = 0xE0000;
constexpr uint64_t kTableAt = 0xF0800;
constexpr size_t kMaxTableBytes = 0x10000;

struct Rig {
    std::unique_ptr<kor::ICrypto> crypto;
    std::unique_ptr<kor::IHardwareTransport> transport;
    std::unique_ptr<kor::TReadWrite> rw;
    std::unique_ptr<kor::TKorSpec> identity;
    std::unique_ptr<kor::TmiFile> config;
};

Rig* Install() {
    kor::SimOptions options;
    options.root = (std::filesystem::temp_directory_path() / "kor-fuzz-smbios").string();
    kor::InstallMachine(kor::MakeSimMachine(options));
    auto* rig = new Rig;
    rig->crypto = kor::MakeOpenSslCrypto();
    auto ini = kor::TmiFile::FromText("[SMBIOS]\nPresent=0\n[ACPI]\nPresent=0\n[Firmware]\nTopOfLowMemory=" +
                                      std::to_string(kTopOfLow) + "\n");
    auto model = std::make_shared<kor::ProfileModel>(kor::ParseProfileHardware(*ini, "."));
    rig->transport =
        kor::MakeStandInTransport(std::make_shared<kor::StandInDevice>(model, kKey, rig->crypto.get()));
    kor::HardwareSettings settings;
    settings.sharedKey = kKey;
    rig->rw = std::make_unique<kor::TReadWrite>(3, settings, rig->transport.get(), rig->crypto.get());
    rig->identity = std::make_unique<kor::TKorSpec>(); // the machine has no hardware channel
    rig->config = kor::TmiFile::FromText("");
    return rig;
}

uint32_t Get(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t{p[i]} << (8 * i);
    return v;
}

std::vector<uint8_t> Entry(uint32_t tableAddress, uint16_t tableLength, bool valid) {
    std::vector<uint8_t> e(kor::TSmbiosBase::kEntryLength, 0);
    std::memcpy(e.data(), "_SM_", 4);
    e[6] = 2;
    e[7] = 8;
    e[0x16] = static_cast<uint8_t>(tableLength);
    e[0x17] = static_cast<uint8_t>(tableLength >> 8);
    for (int i = 0; i < 4; ++i)
        e[0x18 + i] = static_cast<uint8_t>(tableAddress >> (8 * i));
    uint8_t sum = 0;
    for (uint8_t b : e)
        sum = static_cast<uint8_t>(sum + b);
    e[4] = static_cast<uint8_t>(0x100 - sum + (valid ? 0 : 1));
    return e;
}

void Check(const std::string& text, size_t limit) {
    if (text.size() > limit) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = Install();
    if (size < 9) return 0;
    const uint8_t flags = data[0];
    const uint16_t tableLength = static_cast<uint16_t>(Get(data + 1, 2));
    const uint32_t tableAddress = (flags & 2) ? Get(data + 3, 4) : static_cast<uint32_t>(kTableAt);
    const uint64_t entryAt = (flags & 1) ? kTopOfLow + Get(data + 7, 2) : kEntryAt;
    std::vector<uint8_t> table(data + 9, data + 9 + std::min(size - 9, kMaxTableBytes));

    kor::TReadWrite& rw = *rig->rw;
    std::vector<uint8_t> entry = Entry(tableAddress, tableLength, true);
    std::vector<uint8_t> decoy = Entry(tableAddress, tableLength, false);
    if (flags & 4) rw.WriteMemory(kDecoyAt, decoy.data(), static_cast<uint32_t>(decoy.size()));
    rw.WriteMemory(entryAt, entry.data(), static_cast<uint32_t>(entry.size()));
    if (!table.empty()) rw.WriteMemory(kTableAt, table.data(), static_cast<uint32_t>(table.size()));

    {
        kor::TSmbiosBase smbios(&rw);
        if (smbios.Found()) {
            const size_t limit = smbios.TableLength();
            for (uint8_t type : {0, 1, 2, 4, 127, 255})
                for (size_t n = 0; n < 3; ++n) {
                    kor::SmbiosStructure s = smbios.FindStructure(type, n);
                    if (!s) break;
                    for (int k = 0; k < 256; k += (k < 8 ? 1 : 37))
                        Check(s.String(static_cast<uint8_t>(k)), limit);
                    for (size_t offset = 0; offset < 0x30; ++offset)
                        s.Byte(offset);
                }
            Check(smbios.GetBaseBoardProduct(), limit);
            kor::SystemInfoValues values = kor::BuildSystemInfo(*rig->config, *rig->identity, false, smbios);
            Check(kor::BuildSystemInfoText(*rig->config, values), 6 * limit + 512);
        }
    }

    // Back to unwritten memory for the next input.
    std::vector<uint8_t> ones(std::max(table.size(), entry.size()), 0xFF);
    if (flags & 4) rw.WriteMemory(kDecoyAt, ones.data(), static_cast<uint32_t>(decoy.size()));
    rw.WriteMemory(entryAt, ones.data(), static_cast<uint32_t>(entry.size()));
    if (!table.empty()) rw.WriteMemory(kTableAt, ones.data(), static_cast<uint32_t>(table.size()));
    return 0;
}
