/*
 * Tests the read-write layer's composite operations: index/data port pairs, PCI Express config
 * access through a memory window or plain PCI requests, PCI device search with wildcards, memory
 * pattern search, PCI Express base detection, the capability walk and CPUID. RecordingModel logs
 * every port access in order and can refuse writes to one port; Rig hands it to the driver rig and
 * keeps a typed pointer so tests can read the log. The remaining tests use HardwareFixture.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "HardwareFixture.h"

using namespace kor;
using namespace kortest;

namespace {

// Records port traffic and can refuse writes to one port.
class RecordingModel : public ProfileModel {
public:
    using ProfileModel::ProfileModel;
    // The access is logged before the refusal check, so a refused write still shows in the log.
    bool WritePort(uint16_t port, int bytes, uint32_t value) override {
        log.push_back("W" + std::to_string(port) + "=" + std::to_string(value));
        if (port == failPort) return false;
        return ProfileModel::WritePort(port, bytes, value);
    }
    bool ReadPort(uint16_t port, int bytes, uint32_t& value) override {
        log.push_back("R" + std::to_string(port));
        return ProfileModel::ReadPort(port, bytes, value);
    }
    std::vector<std::string> log;
    // -1 matches no uint16_t port, so by default no write is refused.
    int failPort = -1;
};

struct Rig : SimDriverRig {
    explicit Rig(const std::string& profile = kBoardProfile)
        : Rig(std::make_shared<RecordingModel>(ParseHardware(profile))) {}
    explicit Rig(std::shared_ptr<RecordingModel> recording)
        : SimDriverRig(recording, 3, kTestKey), model(std::move(recording)) {}
    // Hides the base's model member with the recording type, giving tests access to log and
    // failPort.
    std::shared_ptr<RecordingModel> model; // the rig's model, with its records
};

TEST(IndexedTest, ReadsGoFromTheHighestByteDownAndAssembleLittleEndian) {
    Rig r;
    for (uint8_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(r.rw->WritePort8(0x70, 0x10 + i));
        ASSERT_TRUE(r.rw->WritePort8(0x71, 0x11 * (i + 1)));
    }
    // Clears the setup traffic so only ReadIndexed's own accesses are compared.
    r.model->log.clear();
    // Index 0x11 (17) is selected and read before 0x10 (16), and the bytes assemble as 0x22 << 8 |
    // 0x11.
    EXPECT_EQ(r.rw->ReadIndexed(0x70, 0x71, 0x10, 16), 0x2211u);
    EXPECT_EQ(r.model->log, (std::vector<std::string>{"W112=17", "R113", "W112=16", "R113"}));
    EXPECT_EQ(r.rw->ReadIndexed(0x70, 0x71, 0x10, 32), 0x44332211u);
    // An 8-bit read at index 0x12 returns the single byte written there.
    EXPECT_EQ(r.rw->ReadIndexed(0x70, 0x71, 0x12, 8), 0x33u);
}

TEST(IndexedTest, WritesGoLowByteFirst) {
    Rig r;
    ASSERT_TRUE(r.rw->WriteIndexed(0x70, 0x71, 0x20, 0xA1B2C3D4, 32));
    // Indices 0x20 to 0x23 receive 0xD4 (212), 0xC3 (195), 0xB2 (178) and 0xA1 (161) in turn, each
    // index write before its data write.
    EXPECT_EQ(r.model->log, (std::vector<std::string>{"W112=32", "W113=212", "W112=33", "W113=195", "W112=34",
                                                      "W113=178", "W112=35", "W113=161"}));
    EXPECT_EQ(r.rw->ReadIndexed(0x70, 0x71, 0x20, 32), 0xA1B2C3D4u);
    ASSERT_TRUE(r.rw->WriteIndexed(0x70, 0x71, 0x30, 0xBEEF, 16));
    EXPECT_EQ(r.rw->ReadIndexed(0x70, 0x71, 0x30, 16), 0xBEEFu);
}

TEST(IndexedTest, FailedIndexWriteGivesTheFailureValues) {
    Rig r;
    r.model->failPort = 0x70;
    EXPECT_EQ(r.rw->ReadIndexed(0x70, 0x71, 0x10, 16), 0xFFFFu);
    EXPECT_EQ(r.rw->ReadIndexed(0x70, 0x71, 0x10, 32), 0x0000FFFFu);
    EXPECT_FALSE(r.rw->WriteIndexed(0x70, 0x71, 0x10, 1, 8));
    // A refused write to the data port also makes WriteIndexed report failure.
    r.model->failPort = 0x71;
    EXPECT_FALSE(r.rw->WriteIndexed(0x70, 0x71, 0x10, 1, 16));
}

TEST(PcieConfigTest, WindowAccessWithByteLanes) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    // Setting the window base routes these requests through memory; 0x1C8210DE is device id 0x1C82
    // over vendor 0x10DE, so byte 3 is 0x1C and the word at 2 is 0x1C82.
    rw.m_PcieBase = 0xE0000000;
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0, 32), 0x1C8210DEu);
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 3, 8), 0x1Cu);
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 2, 16), 0x1C82u);
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0x60, 8), 0x10u); // the PCI Express capability id
    EXPECT_TRUE(rw.WritePcieConfig(1, 0, 0, 0x105, 0xAB, 8));
    // Narrow writes change only their own byte lanes of the dword at 0x104: 0xAB at 0x105, then
    // 0x1234 at 0x106.
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0x104, 32), 0x0000AB00u);
    EXPECT_TRUE(rw.WritePcieConfig(1, 0, 0, 0x106, 0x1234, 16));
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0x104, 32), 0x1234AB00u);
    EXPECT_TRUE(rw.WritePcieConfig(1, 0, 0, 0x108, 0xCAFEF00D, 32));
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0x108, 32), 0xCAFEF00Du);
    // Bus 3 has no function, so the read yields all ones.
    EXPECT_EQ(rw.ReadPcieConfig(3, 0, 0, 0, 32), 0xFFFFFFFFu);
}

TEST(PcieConfigTest, WithoutABaseLowOffsetsUseThePciRequestsAndHighOnesReadAllOnes) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    // A base of -1 means no window: offsets below 0x100 go through PCI config requests, extended
    // offsets read all ones at every width, and writes there fail.
    ASSERT_EQ(rw.m_PcieBase, -1);
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0, 32), 0x1C8210DEu);
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0x100, 8), 0xFFu);
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0x100, 16), 0xFFFFu);
    EXPECT_EQ(rw.ReadPcieConfig(1, 0, 0, 0x100, 32), 0xFFFFFFFFu);
    EXPECT_TRUE(rw.WritePcieConfig(1, 0, 0, 0x44, 0x5A, 8));
    EXPECT_EQ(rw.ReadPciConfig8(1, 0, 0, 0x44), 0x5A);
    EXPECT_FALSE(rw.WritePcieConfig(1, 0, 0, 0x100, 0x5A, 8));
}

TEST(FindPciDeviceTest, DeviceAndClassMatchesWithWildcards) {
    HardwareFixture f;
    struct Case {
        uint32_t value, index;
        int mode;
        uint32_t expected;
    };
    // Mode 0 matches device id << 16 | vendor id, with either half 0xFFFF as a wildcard; mode 1
    // matches the 24-bit class code, with any byte 0xFF as a wildcard. index picks the nth match,
    // and the result is bus << 8 | device << 3 | function, e.g. 00:1F.0 is 0x00F8, or 0xFFFF when
    // there is none.
    const Case cases[] = {
        {0x3E108086, 0, 0, 0x0000},                             // full id: only that device
        {0x3E108086, 1, 0, 0xFFFF}, {0xFFFF8086, 0, 0, 0x0000}, // any device of the vendor: the first one
        {0xFFFF8086, 1, 0, 0x0008},                             // 00:01.0
        {0xFFFF8086, 2, 0, 0x0009},                             // 00:01.1 (function 0 is multi-function)
        {0xFFFF8086, 3, 0, 0x0010},                             // 00:02.0; 00:02.1 stays hidden
        {0xFFFF8086, 4, 0, 0x00F8},                             // 00:1F.0
        {0xFFFF8086, 7, 0, 0xFFFF}, {0x12348086, 0, 0, 0xFFFF}, // the hidden function
        {0x1C82FFFF, 0, 0, 0x0100},                             // any vendor with that device id
        {0x816810EC, 0, 0, 0x0200}, {0xFFFFFFFF, 0, 0, 0xFFFF}, // both halves wild is not a rule
        {0x030000, 0, 1, 0x0010},   {0x030000, 1, 1, 0x0100},
        {0x0300FF, 1, 1, 0x0100}, // programming interface wild
        {0x03FF00, 0, 1, 0x0010}, // sub-class wild
        {0xFF0000, 0, 1, 0x0000}, // base class wild: 060000 first
        {0x03FFFF, 1, 1, 0x0100}, // bytes 0-1 wild
        {0xFFFF00, 0, 1, 0x0000}, // bytes 1-2 wild
        {0xFF04FF, 0, 1, 0x0008}, // bytes 0 and 2 wild: x04xx, the root port
        {0xFFFFFF, 0, 1, 0xFFFF}, // all three wild is not a rule
        {0x0C0500, 0, 1, 0x00FC},   {0x038000, 0, 1, 0xFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.rw->FindPciDevice(c.value, c.index, c.mode), c.expected)
            << std::hex << c.value << " index " << c.index << " mode " << c.mode;
    }
}

TEST(FindMemoryTest, PatternAlignmentAndIndex) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    const uint8_t sm[4] = {'_', 'S', 'M', '_'};
    // Arguments are start, end, pattern, length, alignment and match index; only one _SM_ is found
    // in this range, so index 1 gives -1.
    EXPECT_EQ(rw.FindMemory(0xF0000, 0x100000, sm, 4, 16, 0), 0xF0000);
    EXPECT_EQ(rw.FindMemory(0xF0000, 0x100000, sm, 4, 16, 1), -1);
    // A pattern across a 64 KiB chunk edge, and one off the alignment.
    const uint8_t mark[6] = {0xC0, 0xFF, 0xEE, 0x12, 0x34, 0x56};
    ASSERT_TRUE(rw.WriteMemory(0x30000 - 2, mark, 6));
    ASSERT_TRUE(rw.WriteMemory(0x28001, mark, 6));
    EXPECT_EQ(rw.FindMemory(0x20000, 0x40000, mark, 6, 1, 0), 0x28001);
    EXPECT_EQ(rw.FindMemory(0x20000, 0x40000, mark, 6, 1, 1), 0x30000 - 2);
    // With alignment 2 the odd address 0x28001 is skipped, so the first match is the one at
    // 0x2FFFE.
    EXPECT_EQ(rw.FindMemory(0x20000, 0x40000, mark, 6, 2, 0), 0x30000 - 2);
    // The pattern occupies 0x2FFFE to 0x30003, so an end of 0x30004 just admits it and 0x30003
    // cuts it off: the end is exclusive.
    EXPECT_EQ(rw.FindMemory(0x20000, 0x30000 + 4, mark, 6, 1, 1), 0x30000 - 2); // ends exactly at the end
    EXPECT_EQ(rw.FindMemory(0x20000, 0x30000 + 3, mark, 6, 1, 1), -1);
    // A zero-length pattern matches nothing.
    EXPECT_EQ(rw.FindMemory(0x20000, 0x40000, mark, 0, 1, 0), -1);
}

TEST(DetectPcieBaseTest, ThreeModes) {
    HardwareFixture f;
    struct Case {
        int32_t mode;
        int64_t address;
        uint32_t top, bottom;
        int64_t expected;
    };
    // In mode 1 the scan steps down from top by 0x2000000: from 0xFE000000, 15 steps reach
    // 0xE0000000, while from 0xFF000000 the gap of 0x1F000000 is no whole number of steps.
    const Case cases[] = {
        {2, 0xE0000000, 0xFE000000, 0xB0000000, 0xE0000000},
        {2, -1, 0xFE000000, 0xB0000000, -1},
        {1, -1, 0xFE000000, 0xB0000000, 0xE0000000}, // found by the scan
        {1, -1, 0xFE000000, 0xE0000000, -1},         // the candidate must stay above the bottom
        {1, -1, 0xFF000000, 0xB0000000, -1},         // steps of 0x2000000 from an odd top miss it
        {0, 0, 0xFE000000, 0xB0000000, -1},
        {0, 0xF0000000, 0xFE000000, 0xB0000000, 0xF0000000},
        {3, 0xD0000000, 0xFE000000, 0xB0000000, 0xD0000000},
    };
    for (const Case& c : cases) {
        HardwareSettings s;
        s.detectPcieBase = c.mode;
        s.pcieBaseAddress = c.address;
        s.pcieBaseTop = c.top;
        s.pcieBaseBottom = c.bottom;
        EXPECT_EQ(f.rw->DetectPcieBase(s), c.expected) << "mode " << c.mode << " top " << std::hex << c.top;
        // The detected value is also stored in m_PcieBase, -1 included.
        EXPECT_EQ(f.rw->m_PcieBase, c.expected);
    }
}

TEST(DetectPcieBaseTest, OnlyWhenSomeFunctionHasTheCapability) {
    HardwareSettings s;
    s.pcieBaseAddress = 0xE0000000;
    HardwareFixture plain("[PCI.1]\nAddress=00:00.0\nVendorId=0x8086\nDeviceId=0x1237\nClassCode=060000\n"
                          "[ACPI]\nMcfgBase=0xE0000000\n");
    EXPECT_FALSE(plain.rw->HasPciExpressFunction());
    // Even with an address configured, detection yields -1 when no function reports the
    // capability.
    EXPECT_EQ(plain.rw->DetectPcieBase(s), -1);

    // A capability list that loops without the PCI Express entry ends the walk.
    HardwareFixture looping("[PCI.1]\nAddress=00:00.0\nVendorId=0x8086\nDeviceId=0x1237\nClassCode=060000\n"
                            "Config=86 80 37 12 00 00 10 00\n");
    // Status byte 0x10 at offset 6 sets bit 4; the list starts at 0x40, whose entry has id 01 and
    // points back to 0x40, so the walk must stop instead of looping.
    ASSERT_TRUE(looping.rw->WritePciConfig8(0, 0, 0, 0x34, 0x40));
    ASSERT_TRUE(looping.rw->WritePciConfig16(0, 0, 0, 0x40, 0x4001));
    EXPECT_FALSE(looping.rw->HasPciExpressFunction());

    // Found behind another capability.
    HardwareFixture chained("[PCI.1]\nAddress=00:00.0\nVendorId=0x8086\nDeviceId=0x1237\nClassCode=060000\n"
                            "Config=86 80 37 12 00 00 10 00\n");
    ASSERT_TRUE(chained.rw->WritePciConfig8(0, 0, 0, 0x34, 0x50));
    // Entry at 0x50 has id 05 and points to 0x80, whose id 0x10 is the PCI Express capability.
    ASSERT_TRUE(chained.rw->WritePciConfig16(0, 0, 0, 0x50, 0x8005));
    ASSERT_TRUE(chained.rw->WritePciConfig16(0, 0, 0, 0x80, 0x0010));
    EXPECT_TRUE(chained.rw->HasPciExpressFunction());
    // Status bit 4 clear: no list to walk.
    ASSERT_TRUE(chained.rw->WritePciConfig16(0, 0, 0, 6, 0));
    EXPECT_FALSE(chained.rw->HasPciExpressFunction());
}

TEST(CpuTest, CpuidAndProcessorSelection) {
    CpuidResult r = TReadWrite::ReadCpuid(0);
#if defined(__x86_64__) || defined(__i386__)
    // The CPUID register checks run only on x86 builds, where the instruction exists.
    EXPECT_GE(r.eax, 1u); // highest standard leaf
    EXPECT_NE(r.ebx, 0u); // vendor text
#endif
    HardwareFixture f;
    EXPECT_FALSE(f.rw->SelectCpu(1)); // the stand-in is a single-processor machine
}

} // namespace
