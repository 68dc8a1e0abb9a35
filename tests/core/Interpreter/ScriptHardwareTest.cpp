// Scripts run against the stand-in device over a profile model read from a profile file.
#include <gtest/gtest.h>

#include "Hardware/Interpreter.h"
#include "SimDriverRig.h"

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

// Host bridge, a multi-function LPC/audio pair, a discrete GPU behind a root port, a memory
// image with a signature, and the MCFG window.
constexpr const char* kProfile = R"([PCI.1]
Address=00:00.0
VendorId=0x8086
DeviceId=0x3E30
ClassCode=060000
[PCI.2]
Address=00:1F.0
VendorId=0x8086
DeviceId=0xA305
ClassCode=060100
HeaderType=0x80
[PCI.3]
Address=00:1F.3
VendorId=0x8086
DeviceId=0xA348
ClassCode=040300
[PCI.4]
Address=01:00.0
VendorId=0x10DE
DeviceId=0x1C82
ClassCode=030000
PciExpress=1
[ACPI]
McfgBase=0xE0000000
[Memory.1]
Address=0x100000
Hex=00 11 4B 4F 52 56 45 4C 22 33 4B 6F 72 76 65 6C
)";

// The profile is written into the simulated machine and loaded from there. The EXPECT reports a
// failed load, but the null model is still returned.
std::shared_ptr<kor::ProfileModel> LoadBoard(kortest::ScopedSimMachine& sim) {
    std::string error;
    auto model = kor::LoadProfileModel(sim.Put("C:\\board.ini", kProfile), error);
    EXPECT_TRUE(model) << error;
    return model;
}

class ScriptMachine : public kortest::SimDriverRig {
public:
    // The rig gets the board loader, 3 and kKey. The device must open before the interpreter is
    // built over rw.
    ScriptMachine() : SimDriverRig(LoadBoard, 3, kKey) {
        EXPECT_TRUE(rw->DeviceOpen());
        interpreter = std::make_unique<kor::TInterpreter>(rw.get());
    }

    bool Run(const std::string& script) {
        // The result is preset to 0xDEAD so a run that never sets it stands out.
        result = 0xDEAD;
        return interpreter->RunScript(script, result);
    }
    const Lines& Output() const { return interpreter->Output(); }

    std::unique_ptr<kor::TInterpreter> interpreter;
    uint64_t result = 0;
};

struct Case {
    const char* script;
    bool ok;
    uint64_t result;
    Lines output;
};

// The PCI rows run against the loaded board. RPCI offset 0x0B reads the class byte 0x04 of
// ClassCode 040300. A packed address is bus<<8 | device<<3 | function, so 0xFB is 0x1F<<3 | 3 and
// 0x100 is bus 1. FPCI uses 0xFFFF as a wildcard device and counts matches from 0: vendor 0x8086
// matches 0x00, 0xF8 and 0xFB, so index 2 gives 0xFB, and a missing match gives 0xFFFF. FPCICLASS
// 0x06FFFF matches 060000 first and 060100 second.
TEST(ScriptHardware, PciReadsInBothFormsAndWidths) {
    ScriptMachine m;
    const Case cases[] = {
        {"RPCI32(0,0,0,0)",
         true,
         0x3E308086,
         {"Read PCI Bus/Dev/Fun/Offset 0x00/0x00/0x00/0x000 = 0x3E308086"}},
        {"rpci32 0 0 0 0",
         true,
         0x3E308086,
         {"Read PCI Bus/Dev/Fun/Offset 0x00/0x00/0x00/0x000 = 0x3E308086"}},
        {"RPCI16(0,0x1F,3,2)", true, 0xA348, {"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x03/0x002 = 0xA348"}},
        {"RPCI 0 0x1F 3 0x0B", true, 0x04, {"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x03/0x00B = 0x04"}},
        // Packed address 0x00FB = bus 0, device 0x1F, function 3.
        {"ERPCI16 0xFB 0", true, 0x8086, {"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x03/0x000 = 0x8086"}},
        {"ERPCIE32 0x100 0",
         true,
         0x1C8210DE,
         {"Read PCIE Bus/Dev/Fun/Offset 0x01/0x00/0x00/0x000 = 0x1C8210DE"}},
        {"FPCI 0xFFFF10DE 0", true, 0x100, {"Find PCI Device: 0xFFFF10DE Index 0x0 = 0x0100"}},
        {"FPCI 0xFFFF8086 2", true, 0xFB, {"Find PCI Device: 0xFFFF8086 Index 0x2 = 0x00FB"}},
        {"FPCI 0xA3488086 1", true, 0xFFFF, {"Find PCI Device: 0xA3488086 Index 0x1 = 0xFFFF"}},
        {"FPCICLASS 0x06FFFF 1", true, 0xF8, {"Find PCI Class: 0x6FFFF Index 0x1 = 0x00F8"}},
        {"LOCAL5 = RPCI32 0 0 0 0; SHR LOCAL5 16",
         true,
         0x3E30,
         {"Read PCI Bus/Dev/Fun/Offset 0x00/0x00/0x00/0x000 = 0x3E308086",
          "Shr (0x3E308086, 0x10) = 0x0000000000003E30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(m.Run(c.script), c.ok);
        EXPECT_EQ(m.result, c.result);
        EXPECT_EQ(m.Output(), c.output);
    }
}

TEST(ScriptHardware, PciWritesReachTheSpace) {
    ScriptMachine m;
    // WPCI writes one byte, so 0x1A5 becomes 0xA5. The 16-bit write at 0x42 leaves byte 0x41 at 0,
    // so the 32-bit read at 0x40 gives 0xBEEF00A5.
    EXPECT_TRUE(m.Run("WPCI 0 0x1F 3 0x40 0x1A5; EWPCI16 0xFB 0x42 0xBEEF; RPCI32 0 0x1F 3 0x40"));
    EXPECT_EQ(m.Output(), (Lines{"Write PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x03/0x040 = 0xA5",
                                 "Write PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x03/0x042 = 0xBEEF",
                                 "Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x03/0x040 = 0xBEEF00A5"}));
    EXPECT_EQ(m.result, 0xBEEF00A5u);
    // Above offset 0xFF only the memory-mapped window reaches the space.
    m.rw->m_PcieBase = 0xE0000000;
    // The 16-bit read at 0x402 returns the upper half, 0x1234, of the little-endian 32-bit value
    // written at 0x400.
    EXPECT_TRUE(m.Run("WPCIE32 1 0 0 0x400 0x12345678; RPCIE16 1 0 0 0x402"));
    EXPECT_EQ(m.Output(), (Lines{"Write PCIE Bus/Dev/Fun/Offset 0x01/0x00/0x00/0x400 = 0x12345678",
                                 "Read PCIE Bus/Dev/Fun/Offset 0x01/0x00/0x00/0x402 = 0x1234"}));
}

TEST(ScriptHardware, MemoryPortsAndIndexedPorts) {
    ScriptMachine m;
    // R32 at 0x100002 reads the bytes 4B 4F 52 56 little-endian. W16 keeps only 0x4567 of its
    // value, and the byte read at 0x100001 is that word's high byte, 0x45.
    EXPECT_TRUE(m.Run("R32 0x100002; W16 0x100000 0x1234567; R16 0x100000; R 0x100001"));
    EXPECT_EQ(m.Output(),
              (Lines{"Read Memory Address 0x100002 = 0x56524F4B", "Write Memory Address 0x100000 = 0x4567",
                     "Read Memory Address 0x100000 = 0x4567", "Read Memory Address 0x100001 = 0x45"}));
    EXPECT_EQ(m.result, 0x45u);

    // CMOS behind the index/data pair 0x70/0x71.
    EXPECT_TRUE(
        m.Run("OID16 0x70 0x71 0x40 0xA55A; IID16(0x70,0x71,0x40); IID 0x70 0x71 0x41; O 0x80 0x1FF"));
    EXPECT_EQ(m.Output(), (Lines{"Out Index/Data/Offset 0x70/0x71/0x40 = 0xA55A",
                                 "In Index/Data/Offset 0x70/0x71/0x40 = 0xA55A",
                                 "In Index/Data/Offset 0x70/0x71/0x41 = 0xA5", "Out port 0x80 = 0xFF"}));
    EXPECT_EQ(m.result, 0xA5u);
    // Ports 0xCF8/0xCFC reach the host bridge's configuration space.
    EXPECT_TRUE(m.Run("O32 0xCF8 0x80000000; I32 0xCFC"));
    EXPECT_EQ(m.Output().back(), "In Port 0xCFC = 0x3E308086");
    EXPECT_EQ(m.result, 0x3E308086u);
}

TEST(ScriptHardware, DumpAndFindMemory) {
    ScriptMachine m;
    // The dump prints a column header, then one row per 16 bytes with hex values, a tab, and the
    // printable characters, with '.' standing in for the rest.
    EXPECT_TRUE(m.Run("DMEM 0x100000 0x10"));
    EXPECT_EQ(m.Output(), (Lines{"Dump Memory: Address=0x100000, Size=0x10",
                                 "  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\t0123456789ABCDEF",
                                 "0 00 11 4B 4F 52 56 45 4C 22 33 4B 6F 72 76 65 6C\t..KORVEL\"3Korvel"}));
    // The byte pattern, the text pattern with its case kept, and the second hit of "K".
    EXPECT_TRUE(m.Run("FMEM 0x100000 0x10 1 0 0x4B 0x4F 0x52"));
    EXPECT_EQ(m.result, 0x100002u);
    EXPECT_EQ(m.Output()[0], "Find Memory: 0x100000, 0x10, 0x1, 0x0");
    EXPECT_EQ(m.Output()[1], "Found at 0x100002");
    EXPECT_EQ(m.Output().size(), 2u + 17u); // a 256-byte dump with its header
    EXPECT_TRUE(m.Run("FMEM(0x100000, 0x10, 1, 0, Korvel) /S"));
    EXPECT_EQ(m.result, 0x10000Au);
    // The fourth operand picks the hit counting from 0. Hit 1 is the second 0x4B, at 0x10000A, and
    // hit 2 finds nothing because the 16 bytes hold only two 0x4B.
    EXPECT_TRUE(m.Run("FMEM 0x100000 0x10 2 1 0x4B"));
    EXPECT_EQ(m.result, 0x10000Au);
    EXPECT_TRUE(m.Run("FMEM 0x100000 0x10 1 2 0x4B"));
    // A failed search leaves all ones as the result.
    EXPECT_EQ(m.result, ~uint64_t{0});
    EXPECT_EQ(m.Output().back(), "Not found!");
}

TEST(ScriptHardware, ProcessorRegistersAndRulers) {
    ScriptMachine m;
    // RDMSR prints the EDX and EAX halves and a 64-bit ruler, and its result joins them as 0x12
    // and 0x34567890.
    EXPECT_TRUE(m.Run("RDMSR 0x10"));
    EXPECT_EQ(m.Output(), (Lines{"Read MSR 0x10 : High 32bit(EDX) = 0x00000012, Low 32bit(EAX) = 0x34567890",
                                 "63    56 55    48 47    40 39    32 31    24 23    16 15     8 7      0",
                                 "00000000-00000000-00000000-00010010-00110100-01010110-01111000-10010000"}));
    EXPECT_EQ(m.result, 0x1234567890u);
    // A bare local as the last statement becomes the result. After a read, LOCAL0D holds the high
    // half, and the RDCR run shows LOCAL0A holding the low half.
    EXPECT_TRUE(m.Run("RDMSR 0x10; LOCAL0A; LOCAL0D"));
    EXPECT_EQ(m.result, 0x12u);
    EXPECT_TRUE(m.Run("RDCR 3; LOCAL0A"));
    EXPECT_EQ(m.Output()[0], "Read CR3 : High 32bit = 0x00000000, Low 32bit = 0x001AD000");
    EXPECT_EQ(m.result, 0x1AD000u);
    EXPECT_TRUE(m.Run("WRMSR 0x10 0x1 0x2; RDMSR 0x10"));
    EXPECT_EQ(m.Output()[0], "Write MSR 0x10 : High 32bit(EDX) = 0x00000001, Low 32bit(EAX) = 0x00000002");
    EXPECT_EQ(m.result, 0x100000002u);
    EXPECT_TRUE(m.Run("WRCR 4 0 0x20; RDCR 4"));
    EXPECT_EQ(m.Output()[0], "Write CR4 : High 32bit = 0x00000000, Low 32bit = 0x00000020");
    EXPECT_EQ(m.result, 0x20u);
    // A register the processor does not have fails the request and the run.
    for (const char* script : {"RDMSR 0x12345; COUT never", "WRMSR 0x12345 0 0", "RDCR 1", "WRCR 1 0 0"}) {
        SCOPED_TRACE(script);
        EXPECT_FALSE(m.Run(script));
        EXPECT_EQ(m.Output(), (Lines{"Command fail!"}));
    }
    EXPECT_TRUE(m.Run("RDTSC; LOCAL0B"));
    ASSERT_EQ(m.Output().size(), 2u);
    EXPECT_EQ(m.Output()[0].rfind("Read TSC = 0x", 0), 0u);
    // 29 is the 13 characters of "Read TSC = 0x" plus 16 hex digits.
    EXPECT_EQ(m.Output()[0].size(), 29u);
}

TEST(ScriptHardware, CpuidRegistersAndRuler) {
    ScriptMachine m;
    EXPECT_TRUE(m.Run("CPUID 0; LOCAL0A"));
    const Lines& out = m.Output();
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], "CPUID 0x0,0x0,0x0,0x0");
    EXPECT_EQ(out[1], "                 31    24 23    16 15     8 7      0");
    // The expected EBX line is built from the host processor's own CPUID leaf 0, since the run
    // reports the real register values.
    kor::CpuidResult r = kor::TReadWrite::ReadCpuid(0, 0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "EBX = 0x%08X ", r.ebx);
    EXPECT_EQ(out[3].substr(0, 17), expected);
    // The EBX line is 17 characters of value, then 35 characters of bits: 32 digits and 3 dashes,
    // with the first dash after 8 digits.
    EXPECT_EQ(out[3].size(), 17u + 35u);
    EXPECT_EQ(out[3][17 + 8], '-');
    EXPECT_EQ(m.result, r.eax);
}

TEST(ScriptHardware, WaitPollsTheHardware) {
    ScriptMachine m;
    // Count a CMOS byte up until it reaches 3.
    EXPECT_TRUE(m.Run("OID 0x70 0x71 0x50 0; WAIT{3, 10, LOCAL1 = IID 0x70 0x71 0x50; LOCAL1 = ADD LOCAL1 1;"
                      " OID 0x70 0x71 0x50 LOCAL1; IID 0x70 0x71 0x50}"));
    EXPECT_EQ(m.result, 3u);
    // BKIF0 in front of a read ends the loop when it reads 0.
    EXPECT_TRUE(m.Run("OID 0x70 0x71 0x51 0; LOOP{5, BKIF0 IID 0x70 0x71 0x51; COUT never}"));
    EXPECT_EQ(m.Output(), (Lines{"Out Index/Data/Offset 0x70/0x71/0x51 = 0x00",
                                 "In Index/Data/Offset 0x70/0x71/0x51 = 0x00", "Command break"}));
}

} // namespace
