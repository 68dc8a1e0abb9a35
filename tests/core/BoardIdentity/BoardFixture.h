#pragma once
// Hand-built SMBIOS entry points and tables in simulated memory, and a simulated machine loaded
// from a small profile for the identity and system information tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Profile/SimProfile.h"
#include "SimDriverRig.h"
#include "Survey/Korspec.h"

namespace kortest {

using Bytes = std::vector<uint8_t>;

// A 31-byte SMBIOS 2.8 entry point naming the table; bad = true spoils its checksum.
inline Bytes EntryPoint(uint32_t tableAddress, uint16_t tableLength, bool bad = false) {
    Bytes e(31, 0);
    std::memcpy(e.data(), "_SM_", 4);
    e[5] = 31;
    e[6] = 2;
    e[7] = 8;
    std::memcpy(e.data() + 0x10, "_DMI_", 5);
    e[0x16] = static_cast<uint8_t>(tableLength);
    e[0x17] = static_cast<uint8_t>(tableLength >> 8);
    for (int i = 0; i < 4; ++i)
        e[0x18 + i] = static_cast<uint8_t>(tableAddress >> (8 * i));
    uint8_t sum = 0;
    for (uint8_t b : e)
        sum = static_cast<uint8_t>(sum + b);
    e[4] = static_cast<uint8_t>(0x100 - sum + (bad ? 1 : 0));
    return e;
}

// One structure: type, formatted length, the formatted bytes after the 4-byte header (zero
// filled up to the length) and its strings; no strings gives the bare double zero.
inline Bytes Structure(uint8_t type, uint8_t length, const Bytes& body,
                       const std::vector<std::string>& strings) {
    Bytes s(length, 0);
    s[0] = type;
    s[1] = length;
    for (size_t i = 0; i < body.size() && 4 + i < length; ++i)
        s[4 + i] = body[i];
    for (const std::string& t : strings) {
        s.insert(s.end(), t.begin(), t.end());
        s.push_back(0);
    }
    if (strings.empty()) s.push_back(0);
    s.push_back(0);
    return s;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::string Hex(const Bytes& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// [Memory.n] placing bytes at an address.
inline std::string MemorySection(int n, uint64_t address, const Bytes& bytes) {
    return "[Memory." + std::to_string(n) + "]\nAddress=" + std::to_string(address) + "\nHex=" + Hex(bytes) +
           "\n";
}

inline constexpr uint32_t kEntryAt = 0xF0000;
inline constexpr uint32_t kTableAt = 0xF0800;

// No generated table: only what the memory sections place.
inline std::string HandBuiltProfile(const Bytes& table, uint32_t tableLength) {
    return "[SMBIOS]\nPresent=0\n" + MemorySection(1, kEntryAt, EntryPoint(kTableAt, tableLength)) +
           MemorySection(2, kTableAt, table);
}
inline std::string HandBuiltProfile(const Bytes& table) {
    return HandBuiltProfile(table, static_cast<uint32_t>(table.size()));
}

// A driver client over the stand-in device and a profile's hardware.
class MemoryRig : public SimDriverRig {
public:
    explicit MemoryRig(const std::string& profile, int32_t osKind = 3)
        : SimDriverRig(profile, osKind, kKey) {}
    static constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
};

// A simulated machine from a profile, reached the way the program reaches it.
class BoardTest : public ::testing::Test {
protected:
    void TearDown() override {
        kor::ReleaseBoardIdentity();
        kor::ModelNameSource = kor::kModelFromBios;
    }
    void Profile(const std::string& text) {
        // The driver client and the identity belong to the transport being replaced.
        kor::ReleaseBoardIdentity();
        kor::ReleaseReadWrite();
        kor::ResetSharedHardwareSettings();
        std::string path = sim.Root().Write("profile.ini", text);
        std::string error;
        ASSERT_TRUE(kor::LoadProfileInto(sim.Get(), path, error)) << error;
    }

    ScopedSimMachine sim;
};

// [SMBIOS] with the given board and system products and fixed BIOS and processor facts.
inline std::string SmbiosSection(const std::string& board, const std::string& system = "KV-SYS") {
    return "[SMBIOS]\nBiosVendor=Korvel Firmware\nBiosVersion=F12\nBiosReleaseDate=03/14/2024\n"
           "SystemManufacturer=Korvel\nSystemProduct=" +
           system +
           "\nBoardManufacturer=Korvel Boards\n"
           "BoardProduct=" +
           board + "\nCpuVersion=Test CPU @ 3.60GHz\nCpuCurrentSpeed=3600\nCpuExternalClock=100\n";
}

inline const char* const kRecord =
    "FirmwareRecord=1\nFirmwareModel=KR-REC.\nFirmwareBiosVersion=R07\nFirmwareBiosDate=01/02/2023\n";

} // namespace kortest
