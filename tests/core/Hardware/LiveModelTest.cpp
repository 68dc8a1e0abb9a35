#include <gtest/gtest.h>

#include <cstring>

#include "Hardware/Acpibase.h"
#include "Hardware/Interpreter.h"
#include "HardwareFixture.h"
#include "StandIn/LiveModel.h"
#include "Survey/Smbiosbase.h"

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

ProfilePciFunction Function(uint8_t device, uint8_t function, uint16_t vendor, uint16_t id,
                            uint32_t classCode, uint8_t headerType = 0) {
    ProfilePciFunction f;
    f.device = device;
    f.function = function;
    f.vendorId = vendor;
    f.deviceId = id;
    f.classCode = classCode;
    f.revision = 0x10;
    f.headerType = headerType;
    f.subsystemVendorId = 0x1458;
    f.subsystemId = 0x5000;
    return f;
}

// A host bridge, a root port (a bridge), an LPC/audio pair, a BIOS record and an MCFG table.
std::unique_ptr<LiveModel> SmallMachine() {
    std::vector<uint8_t> table = {0, 0x12, 0, 0};
    table.resize(0x12, 0);
    table.insert(table.end(), {'K', 0, 0});
    table.insert(table.end(), {127, 4, 1, 0, 0, 0});
    std::string mcfg(60, '\0');
    std::memcpy(mcfg.data(), "MCFG", 4);
    mcfg[4] = 60;
    mcfg[47] = static_cast<char>(0xE0); // base 0xE0000000
    return std::make_unique<LiveModel>(LiveHardware(
        {Function(0, 0, 0x8086, 0x1237, 0x060000), Function(1, 0, 0x8086, 0x1901, 0x060400),
         Function(0x1F, 0, 0x8086, 0xA305, 0x060100, 0x80), Function(0x1F, 3, 0x8086, 0xA348, 0x040300)},
        RawSmbios(table), {mcfg}));
}

TEST(LiveModelTest, AnswersOnlyWhatTheDeviceManagerAndTablesTold) {
    auto model = SmallMachine();
    struct PciCase {
        uint8_t device, function;
        uint16_t offset;
        int bytes;
        bool ok;
        uint32_t value;
    };
    const PciCase pci[] = {
        {0, 0, 0x00, 4, true, 0x12378086}, {0, 0, 0x02, 2, true, 0x1237},
        {0, 0, 0x08, 4, true, 0x06000010}, {0x1F, 0, 0x0E, 1, true, 0x80},
        {0, 0, 0x2C, 4, true, 0x50001458}, {1, 0, 0x0E, 1, true, 0x01}, // a bridge's layout
        {0, 0, 0x04, 2, false, 0},                                      // command register: never told
        {0, 0, 0x06, 2, false, 0},                                      // status
        {0, 0, 0x0C, 4, false, 0},                                      // header type with unknown neighbours
        {0, 0, 0x40, 1, false, 0},         {0x1F, 3, 0x34, 1, false, 0},
        {1, 0, 0x2C, 4, false, 0}, // a bridge keeps other registers there
        {0, 0, 0x03, 2, false, 0}, // runs past the device id
        {2, 0, 0x00, 4, false, 0}, // a function nobody listed
    };
    for (const PciCase& c : pci) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.device} << "." << int{c.function} << " @"
                                        << c.offset << " x" << c.bytes);
        uint32_t value = 0xDEAD;
        EXPECT_EQ(model->ReadPci(0, c.device, c.function, c.offset, c.bytes, value), c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 0xDEADu);
    }

    struct MemoryCase {
        uint64_t address;
        size_t length;
        bool ok;
    };
    const MemoryCase memory[] = {
        {0xF0000, 0x1F, true},                 // the entry point
        {kLiveSmbiosTableAddress, 0x1B, true}, // the whole structure table
        {0xF0000, 0x20, false},                // one byte past the entry point
        {0xEFFFF, 2, false},
        {0xFFFF0, 16, false}, // the rest of the firmware segment
        {kLiveRsdpAddress, 36, true},
        {0xE0000000, 4, true},  // identifiers through the MCFG window
        {0xE0000004, 2, false}, // command register through the window
        {0xE0100000, 4, false}, // bus 1: nobody there
        {0x1000, 4, false},
    };
    for (const MemoryCase& c : memory) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " x" << c.length);
        std::vector<uint8_t> out(c.length, 0xAB);
        EXPECT_EQ(model->ReadPhysical(c.address, out.data(), c.length), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out, std::vector<uint8_t>(c.length, 0xAB)); // nothing half-written
        }
    }

    uint8_t byte = 0;
    uint32_t value = 0, program = 0;
    uint64_t v64 = 0;
    SmiRegisters regs;
    EXPECT_FALSE(model->WritePci(0, 0, 0, 0x04, 2, 7));
    EXPECT_FALSE(model->WritePhysical(0xF0000, &byte, 1));
    EXPECT_FALSE(model->ReadPort(0x71, 1, value));
    EXPECT_FALSE(model->WritePort(0x70, 1, 0x10));
    EXPECT_FALSE(model->ReadTsc(v64));
    EXPECT_FALSE(model->TopOfLowMemory(value));
    EXPECT_FALSE(model->AllocBuffer(16, program, v64));
    EXPECT_FALSE(model->CallSmi(regs));
}

// A script decides the same on the live model as without the driver, except where it reads what
// the model was told.
TEST(LiveModelTest, ScriptsDecideAsWithoutTheDriverOnUnknownRegisters) {
    SimDriverRig rig(std::unique_ptr<IHardwareModel>(SmallMachine()), 3, kTestKey);
    ASSERT_TRUE(rig.rw->DeviceOpen());
    rig.rw->m_PcieBase = 0xE0000000; // as the start-up takes it from the MCFG table
    TInterpreter live(rig.rw.get()), none(nullptr);
    struct Case {
        const char* script;
        uint64_t live; // what the live model gives; the unknown ones give what no driver gives
    };
    const Case cases[] = {
        {"RPCI32 0 0 0 0", 0x12378086},
        {"RPCI16(0,0x1F,3,2)", 0xA348},
        {"FPCI 0xA3488086 0", 0xFB},
        {"R32 0xF0000", 0x5F4D535F}, // "_SM_"
        {"RPCI16 0 0 0 4", 0},
        {"RPCI32 0 0 0 0; RPCI32 0 0 0 0x40", 0}, // not the id the block held from the first read
        {"RPCIE32 0 0 0 0", 0x12378086},
        {"RPCIE32 0 0x1F 3 0x100", 0},
        {"O 0x70 0x10; I 0x71", 0},
        {"IID16 0x2E 0x2F 0x20", 0},
        {"R32 0xFFFF0", 0},
        {"RDTSC", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        uint64_t withModel = 0xDEAD, without = 0xDEAD;
        const bool okWithModel = live.RunScript(c.script, withModel);
        EXPECT_EQ(okWithModel, none.RunScript(c.script, without));
        EXPECT_EQ(withModel, c.live);
        if (c.live == 0) {
            EXPECT_EQ(withModel, without);
        }
    }
}

// The program's own searches find the placed tables although every read reaching past them fails.
TEST(LiveModelTest, EntryPointSearchesFindThePlacedTables) {
    SimDriverRig rig(std::unique_ptr<IHardwareModel>(SmallMachine()), 3, kTestKey);
    TSmbiosBase smbios(rig.rw.get());
    ASSERT_TRUE(smbios.Found());
    EXPECT_EQ(smbios.EntryAddress(), 0xF0000u);
    EXPECT_EQ(smbios.TableAddress(), kLiveSmbiosTableAddress);
    EXPECT_TRUE(smbios.FindStructure(0));

    HardwareSettings settings;
    TAcpiBase acpi(*rig.rw, settings);
    ASSERT_TRUE(acpi.Found);
    EXPECT_TRUE(acpi.FindTable("MCFG"));
    EXPECT_EQ(settings.pcieBaseAddress, 0xE0000000);
    // Byte steps from an odd start over the tables, and a window with nothing known.
    const uint8_t mcfg[] = {'M', 'C', 'F', 'G'};
    EXPECT_EQ(
        rig.rw->FindMemory(kLiveAcpiTablesAddress - 0x123, kLiveAcpiTablesAddress + 0x20000, mcfg, 4, 1, 0),
        int64_t(kLiveAcpiTablesAddress + 0x1000));
    EXPECT_EQ(rig.rw->FindMemory(0x80000, 0xA0000, mcfg, 4, 1, 0), -1);
}

} // namespace
