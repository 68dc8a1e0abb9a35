#include <gtest/gtest.h>

#include <cstring>

#include "HardwareFixture.h"
#include "StandIn/LiveModel.h"

using namespace kor;
using namespace kortest;

namespace {

TEST(LiveModelTest, PciFunctionFromDeviceIds) {
    ProfilePciFunction f;
    ASSERT_TRUE(
        PciFunctionFromIds({"PCI\\VEN_10DE&DEV_1C82&SUBSYS_3FCB1458&REV_A1", "PCI\\VEN_10DE&DEV_1C82"},
                           {"PCI\\VEN_10DE&DEV_1C82&REV_A1", "PCI\\VEN_10DE&CC_030000", "PCI\\CC_0300"}, f));
    EXPECT_EQ(f.vendorId, 0x10DE);
    EXPECT_EQ(f.deviceId, 0x1C82);
    EXPECT_EQ(f.subsystemVendorId, 0x1458);
    EXPECT_EQ(f.subsystemId, 0x3FCB);
    EXPECT_EQ(f.revision, 0xA1);
    EXPECT_EQ(f.classCode, 0x030000u);

    ProfilePciFunction g;
    EXPECT_TRUE(PciFunctionFromIds({"pci\\ven_8086&dev_a348"}, {"PCI\\CC_0403"}, g));
    EXPECT_EQ(g.classCode, 0x040300u);
    ProfilePciFunction h;
    EXPECT_FALSE(PciFunctionFromIds({"USB\\VID_046D&PID_C52B"}, {}, h));
    EXPECT_FALSE(PciFunctionFromIds({"PCI\\VEN_80"}, {}, h));
}

std::string RawSmbios(const std::vector<uint8_t>& table) {
    std::string raw = {0, 3, 2, 0};
    uint32_t n = static_cast<uint32_t>(table.size());
    for (int i = 0; i < 4; ++i)
        raw += static_cast<char>(n >> (8 * i));
    raw.append(table.begin(), table.end());
    return raw;
}

TEST(LiveModelTest, FirmwareTablesArePlacedWhereTheProgramLooks) {
    ScopedSimMachine sim;
    // A BIOS record with one string and the end record.
    std::vector<uint8_t> table = {0, 0x18, 0, 0};
    table.resize(0x18, 0);
    table[4] = 1;
    const char vendor[] = "Wine";
    table.insert(table.end(), vendor, vendor + sizeof vendor);
    table.push_back(0);
    for (uint8_t b : {127, 4, 1, 0, 0, 0})
        table.push_back(b);
    std::string fadt(116, '\0');
    std::memcpy(fadt.data(), "FACP", 4);
    fadt[4] = 116;
    std::string mcfg(60, '\0');
    std::memcpy(mcfg.data(), "MCFG", 4);
    mcfg[4] = 60;
    mcfg[47] = static_cast<char>(0xE0); // base 0xE0000000
    std::string rsdt(40, '\0');
    std::memcpy(rsdt.data(), "RSDT", 4);
    ProfileHardware hw = LiveHardware({}, RawSmbios(table), {fadt, rsdt, mcfg});
    hw.pci.push_back({});
    hw.pci.back().vendorId = 0x8086;
    hw.pci.back().deviceId = 0x1237;
    LiveModel model(hw);

    uint8_t entry[0x1F];
    ASSERT_TRUE(model.ReadPhysical(0xF0000, entry, sizeof entry));
    ASSERT_EQ(std::memcmp(entry, "_SM_", 4), 0);
    EXPECT_EQ(entry[6], 3);
    EXPECT_EQ(entry[7], 2);
    EXPECT_EQ(entry[0x1C], 2); // two structures
    uint8_t sum = 0;
    for (uint8_t b : entry)
        sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(sum, 0);
    std::vector<uint8_t> back(table.size());
    ASSERT_TRUE(model.ReadPhysical(kLiveSmbiosTableAddress, back.data(), back.size()));
    EXPECT_EQ(back, table);

    uint8_t rsdp[36];
    ASSERT_TRUE(model.ReadPhysical(kLiveRsdpAddress, rsdp, 36));
    ASSERT_EQ(std::memcmp(rsdp, "RSD PTR ", 8), 0);
    uint64_t xsdtAt = 0;
    std::memcpy(&xsdtAt, rsdp + 24, 8);
    uint8_t xsdt[52];
    ASSERT_TRUE(model.ReadPhysical(xsdtAt, xsdt, sizeof xsdt));
    EXPECT_EQ(std::memcmp(xsdt, "XSDT", 4), 0);
    EXPECT_EQ(xsdt[4], 52); // the given RSDT is rebuilt, not listed
    uint64_t fadtAt = 0;
    std::memcpy(&fadtAt, xsdt + 36, 8);
    char sig[4];
    ASSERT_TRUE(model.ReadPhysical(fadtAt, reinterpret_cast<uint8_t*>(sig), 4));
    EXPECT_EQ(std::string(sig, 4), "FACP");

    uint32_t value = 0;
    ASSERT_TRUE(model.ReadPci(0, 0, 0, 0, 4, value));
    EXPECT_EQ(value, 0x12378086u);
    uint8_t window[4];
    ASSERT_TRUE(model.ReadPhysical(0xE0000000, window, 4)); // through the MCFG base it listed
    EXPECT_EQ(window[0], 0x86);
    EXPECT_FALSE(model.ReadPort(0xCF8, 4, value));
    uint64_t v64 = 0;
    EXPECT_FALSE(model.ReadMsr(0x10, v64));
    EXPECT_FALSE(model.ReadCr(0, v64));
    EXPECT_FALSE(model.ReadPmc(0, v64));
    SmiRegisters regs;
    EXPECT_FALSE(model.CallSmi(regs));

    ProfileHardware empty = LiveHardware({}, "", {});
    EXPECT_TRUE(empty.memory.empty());
}

} // namespace
