#include <gtest/gtest.h>

#include <cstring>

#include "Config/IniFile.h"
#include "Hardware/Envelope.h"
#include "Hardware/Readwrite.h"
#include "Platform/Win32/Win32Crypto.h"
#include "Platform/Win32/Win32Hardware.h"
#include "StandIn/LiveModel.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"
#include "TestSupport.h"

using namespace kor;

namespace {

constexpr const char* kKey = "0123456789ABCDEF0123456789ABCDEF";

// Turns pairs of lowercase hex digits into bytes, e.g. "1f" gives 1 << 4 | 15 = 0x1F; a trailing
// odd digit is dropped because the loop needs both characters of a pair.
std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
        auto d = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out.push_back(static_cast<uint8_t>(d(text[i]) << 4 | d(text[i + 1])));
    }
    return out;
}

TEST(BCryptTest, AesCbcMatchesTheReferenceVector) {
    auto crypto = MakeBCryptCrypto();
    ASSERT_TRUE(crypto->Available());
    uint8_t iv[16];
    for (int i = 0; i < 16; ++i)
        iv[i] = static_cast<uint8_t>(i);
    const char plain[] = "Korvel hardware request 40 bytes long!!!";
    std::vector<uint8_t> cipher;
    ASSERT_TRUE(crypto->EncryptCbc(reinterpret_cast<const uint8_t*>(kKey), iv,
                                   reinterpret_cast<const uint8_t*>(plain), 40, cipher));
    // The 40-byte request grows to 48 bytes, the next multiple of the 16-byte block.
    EXPECT_EQ(cipher, Hex("98f0f5fb70f1b7c9301f3634e16a1731d97e4c61ffee6818cf3e76f04bfdde28"
                          "f574bf8607a78b9c6b468cf23f088704"));
    std::vector<uint8_t> back;
    ASSERT_TRUE(
        crypto->DecryptCbc(reinterpret_cast<const uint8_t*>(kKey), iv, cipher.data(), cipher.size(), back));
    EXPECT_EQ(std::string(back.begin(), back.end()), std::string(plain, 40));
    // Breaks the padding of the last block (8 -> 9). Wine's BCrypt only checks the last pad byte
    // and strips nine bytes; either way the 40-byte request the device checks for is gone.
    cipher[31] ^= 1;
    bool opened =
        crypto->DecryptCbc(reinterpret_cast<const uint8_t*>(kKey), iv, cipher.data(), cipher.size(), back);
    EXPECT_TRUE(!opened || back.size() != 40);
    uint8_t a[16] = {}, b[16] = {};
    ASSERT_TRUE(crypto->Random(a, 16));
    ASSERT_TRUE(crypto->Random(b, 16));
    // Two 16-byte draws match only by chance, so equal buffers mean the random source returned
    // fixed bytes.
    EXPECT_NE(std::memcmp(a, b, 16), 0);
}

TEST(BCryptTest, EnvelopeRoundTripToTheStandInDevice) {
    kortest::ScopedSimMachine sim;
    auto crypto = MakeBCryptCrypto();
    auto ini =
        TmiFile::FromText("[PCI.1]\nAddress=00:00.0\nVendorId=0x8086\nDeviceId=0x3E10\nClassCode=060000\n"
                          "[PCI.2]\nAddress=01:00.0\nVendorId=0x10DE\nDeviceId=0x1C82\nClassCode=030000\n");
    auto model = std::make_shared<ProfileModel>(ParseProfileHardware(*ini, "."));
    auto device = std::make_shared<StandInDevice>(model, kKey, crypto.get());
    auto transport = MakeStandInTransport(device);
    HardwareSettings settings;
    settings.sharedKey = kKey;
    TReadWrite rw(3, settings, transport.get(), crypto.get());
    ASSERT_TRUE(rw.DeviceOpen());
    // Offset 0 of 00:00.0 holds DeviceId in the high half and VendorId in the low: 0x3E10 << 16 |
    // 0x8086.
    EXPECT_EQ(rw.ReadPciConfig32(0, 0, 0, 0), 0x3E108086u);
    // 0x0100 is the address 01:00.0 of the one device whose VendorId is 0x10DE.
    EXPECT_EQ(rw.FindPciDevice(0xFFFF10DE, 0, 0), 0x0100u);
    uint8_t four[4] = {1, 2, 3, 4}, back[4] = {};
    ASSERT_TRUE(rw.WriteMemory(0x5000, four, 4));
    ASSERT_TRUE(rw.ReadMemory(0x5000, back, 4));
    EXPECT_EQ(std::memcmp(four, back, 4), 0);

    // A client with another key is refused.
    HardwareSettings other = settings;
    other.sharedKey = "FEDCBA9876543210FEDCBA9876543210";
    TReadWrite stranger(3, other, transport.get(), crypto.get());
    uint32_t low = 0, high = 0;
    EXPECT_FALSE(stranger.ReadMsr(0x1B, low, high));
    // The device's own status shows that the envelope was refused, not that the MSR read failed
    // later.
    EXPECT_EQ(device->LastStatus(), StandInStatus::BadEnvelope);
}

TEST(LiveModelTest, ReadsTheSystemSmbiosTable) {
    kortest::ScopedSimMachine sim; // the device list comes from the machine; tables from Windows
    FirmwareTables tables = ReadWin32FirmwareTables();
    auto model = MakeLiveModel(tables.smbios, tables.acpi, CurrentMachine().devices.get());
    ASSERT_NE(model, nullptr);
    uint8_t entry[0x1F];
    ASSERT_TRUE(model->ReadPhysical(0xF0000, entry, sizeof entry));
    ASSERT_EQ(std::memcmp(entry, "_SM_", 4), 0);
    // The entry point's bytes add to zero modulo 256, which the uint8_t wraparound computes.
    uint8_t sum = 0;
    for (uint8_t b : entry)
        sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
    uint16_t length = static_cast<uint16_t>(entry[0x16] | entry[0x17] << 8);
    // The structure table's length sits at 0x16 and its physical address at 0x18, little-endian;
    // the top byte is widened to uint32_t so its 24-bit shift does not reach the sign bit of int.
    uint32_t at = entry[0x18] | entry[0x19] << 8 | entry[0x1A] << 16 | uint32_t{entry[0x1B]} << 24;
    ASSERT_GT(length, 4);
    std::vector<uint8_t> table(length);
    ASSERT_TRUE(model->ReadPhysical(at, table.data(), length));
    EXPECT_EQ(table[0], 0); // the BIOS record comes first
    uint32_t value = 0;
    // The live model answers memory reads only: port reads and SMI calls are refused.
    EXPECT_FALSE(model->ReadPort(0x80, 1, value));
    SmiRegisters regs;
    EXPECT_FALSE(model->CallSmi(regs));
}

} // namespace
