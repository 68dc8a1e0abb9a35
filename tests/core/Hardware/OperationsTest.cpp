/*
 * Most tests build a HardwareFixture, whose board profile supplies the simulated PCI devices,
 * firmware tables, processor registers and SMI services, and then check what TReadWrite's read and
 * write calls return. PCI configuration space is reached three ways: through the config calls,
 * through ports 0xCF8/0xCFC and through the MCFG memory window. The tests check that all three
 * agree. Firmware tables are found at their fixed addresses and followed through their own
 * pointers, so a layout change in the model shows up as a signature or checksum failure. The SMI
 * tests work through a physical buffer that is visible both as a program pointer and in simulated
 * memory. The last test swaps in a transport with no device and pins down every failure value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Hardware/LittleEndian.h"
#include "Hardware/ProgramAddress.h"
#include "HardwareFixture.h"
#include "StandIn/PhysicalMemory.h"

using namespace kor;
using namespace kortest;

namespace {

// Adds bytes modulo 256. A firmware checksum is valid when the bytes it covers sum to zero, so the
// tests expect 0.
uint8_t Sum(const std::vector<uint8_t>& b, size_t from, size_t length) {
    uint8_t s = 0;
    for (size_t i = 0; i < length; ++i)
        s = static_cast<uint8_t>(s + b[from + i]);
    return s;
}

// A failed read is recorded as a test failure, but the vector, which starts zeroed, is still
// returned so the caller can go on.
std::vector<uint8_t> Read(TReadWrite& rw, uint64_t address, uint32_t length) {
    std::vector<uint8_t> out(length);
    EXPECT_TRUE(rw.ReadMemory(address, out.data(), length));
    return out;
}

// Arguments are bus, device, function and register offset. Wider reads combine consecutive
// registers with the low byte first: offset 8 as a byte is the revision 0xA1, and as a dword it
// adds the class bytes above it, giving 0x030000A1.
TEST(ProfileModelTest, PciConfigurationReadsAndWrites) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    EXPECT_EQ(rw.ReadPciConfig32(0, 0, 0, 0), 0x3E108086u);
    EXPECT_EQ(rw.ReadPciConfig16(1, 0, 0, 2), 0x1C82);
    EXPECT_EQ(rw.ReadPciConfig8(1, 0, 0, 8), 0xA1);            // revision
    EXPECT_EQ(rw.ReadPciConfig32(1, 0, 0, 8), 0x030000A1u);    // class + revision
    EXPECT_EQ(rw.ReadPciConfig32(1, 0, 0, 0x2C), 0x3FCB1458u); // subsystem
    EXPECT_EQ(rw.ReadPciConfig8(0, 1, 0, 0x0E), 0x81);         // header type
    EXPECT_EQ(rw.ReadPciConfig32(0, 5, 0, 0), 0xFFFFFFFFu);    // nobody there
    EXPECT_EQ(rw.ReadPciConfig16(1, 0, 0, 6) & 0x10, 0x10);    // capability list
    EXPECT_EQ(rw.ReadPciConfig16(0, 0, 0, 6) & 0x10, 0);

    EXPECT_TRUE(rw.WritePciConfig8(1, 0, 0, 0x3C, 0x0B));
    EXPECT_EQ(rw.ReadPciConfig8(1, 0, 0, 0x3C), 0x0B);
    // The write call still reports success, but the identity word is unchanged afterwards, so
    // writes to read-only fields are dropped silently.
    EXPECT_TRUE(rw.WritePciConfig16(1, 0, 0, 0, 0x1234)); // identity is read-only
    EXPECT_EQ(rw.ReadPciConfig16(1, 0, 0, 0), 0x10DE);
    EXPECT_TRUE(rw.WritePciConfig32(2, 0, 0, 0x10, 0xF7000000));
    EXPECT_EQ(rw.ReadPciConfig32(2, 0, 0, 0x10), 0xF7000000u);
}

// Writing 0x80000000 | bus << 16 | device << 11 | function << 8 | register to 0xCF8 selects a
// register, and 0xCFC..0xCFF expose its four bytes. With the dword 0x1C8210DE selected, the word
// at 0xCFE is its upper half 0x1C82 and the byte at 0xCFD is its second byte 0x10.
TEST(ProfileModelTest, ConfigPortsReachTheSameSpace) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    ASSERT_TRUE(rw.WritePort32(0xCF8, 0x80000000u | 1u << 16));
    EXPECT_EQ(rw.ReadPort32(0xCF8), 0x80000000u | 1u << 16);
    EXPECT_EQ(rw.ReadPort32(0xCFC), 0x1C8210DEu);
    EXPECT_EQ(rw.ReadPort16(0xCFE), 0x1C82);
    EXPECT_EQ(rw.ReadPort8(0xCFD), 0x10);
    // Selecting register 0x3C and writing one byte at 0xCFC lands in the same storage the config
    // calls read, as the next lines check.
    ASSERT_TRUE(rw.WritePort32(0xCF8, 0x80000000u | 1u << 16 | 0x3C));
    ASSERT_TRUE(rw.WritePort8(0xCFC, 0x05));
    EXPECT_EQ(rw.ReadPciConfig8(1, 0, 0, 0x3C), 0x05);
    // Without bit 31 the data port does not reach configuration space and reads all ones.
    ASSERT_TRUE(rw.WritePort32(0xCF8, 1u << 16)); // enable bit clear
    EXPECT_EQ(rw.ReadPort32(0xCFC), 0xFFFFFFFFu);
}

// The window places each function's 4 KB at base + bus << 20 + device << 15 + function << 12. So
// 0x100000 is bus 1, 31 * 0x8000 is device 31 on bus 0, and device 3 on bus 0 is empty and reads
// all ones.
TEST(ProfileModelTest, McfgWindowMirrorsConfigurationSpace) {
    HardwareFixture f;
    std::vector<uint8_t> id = Read(*f.rw, 0xE0000000ull + 0x100000, 4);
    EXPECT_EQ(le::Get32(id.data()), 0x1C8210DEu);
    std::vector<uint8_t> lpc = Read(*f.rw, 0xE0000000ull + 31 * 0x8000 + 0 * 0x1000, 4);
    EXPECT_EQ(le::Get32(lpc.data()), 0xA3058086u);
    std::vector<uint8_t> none = Read(*f.rw, 0xE0000000ull + 3 * 0x8000, 4);
    EXPECT_EQ(le::Get32(none.data()), 0xFFFFFFFFu);
}

// Follows the SMBIOS entry point: the anchor and a checksum over the first 0x1F bytes, then the
// intermediate anchor at 0x10 with its own checksum over 0x0F bytes. After that come the table
// length at 0x16, the table address at 0x18 and the structure count at 0x1C.
TEST(ProfileModelTest, SmbiosEntryPointAndTable) {
    HardwareFixture f;
    std::vector<uint8_t> entry = Read(*f.rw, kSmbiosEntryAddress, 0x1F);
    ASSERT_EQ(std::string(entry.begin(), entry.begin() + 4), "_SM_");
    EXPECT_EQ(Sum(entry, 0, 0x1F), 0);
    EXPECT_EQ(std::string(entry.begin() + 0x10, entry.begin() + 0x15), "_DMI_");
    EXPECT_EQ(Sum(entry, 0x10, 0x0F), 0);
    uint16_t length = static_cast<uint16_t>(entry[0x16] | entry[0x17] << 8);
    uint32_t at = le::Get32(entry.data() + 0x18);
    std::vector<uint8_t> table = Read(*f.rw, at, length);
    std::string text(table.begin(), table.end());
    EXPECT_NE(text.find("Z390 KORVEL PRO"), std::string::npos);
    EXPECT_NE(text.find("Korvel Firmware"), std::string::npos);
    // Walk the structures: types 0, 1, 2, 4, 127 in order, the number the entry point states.
    std::vector<int> types;
    // Each structure starts with its type and its formatted length. A string set ended by two zero
    // bytes follows, so p moves past the formatted part and then past that double zero.
    for (size_t p = 0; p < table.size();) {
        types.push_back(table[p]);
        p += table[p + 1];
        while (!(table[p] == 0 && table[p + 1] == 0))
            ++p;
        p += 2;
    }
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 4, 127}));
    EXPECT_EQ(entry[0x1C], 5);
}

// Revision 2 at byte 15 means both the 20-byte and the 36-byte RSDP checksums must hold, and the
// 64-bit XSDT address at offset 24 is the one followed. Each table is read twice: first its
// 36-byte header to learn the length at offset 4, then in full for the checksum.
TEST(ProfileModelTest, AcpiTablesWithValidChecksums) {
    HardwareFixture f;
    std::vector<uint8_t> rsdp = Read(*f.rw, 0xE0000, 36);
    ASSERT_EQ(std::string(rsdp.begin(), rsdp.begin() + 8), "RSD PTR ");
    EXPECT_EQ(Sum(rsdp, 0, 20), 0);
    EXPECT_EQ(Sum(rsdp, 0, 36), 0);
    EXPECT_EQ(rsdp[15], 2);
    uint64_t xsdtAt = le::Get64(rsdp.data() + 24);
    std::vector<uint8_t> head = Read(*f.rw, xsdtAt, 36);
    std::vector<uint8_t> xsdt = Read(*f.rw, xsdtAt, le::Get32(head.data() + 4));
    ASSERT_EQ(std::string(xsdt.begin(), xsdt.begin() + 4), "XSDT");
    EXPECT_EQ(Sum(xsdt, 0, xsdt.size()), 0);
    // 36 header bytes plus two 8-byte entries. The entry at offset 36 points to the FADT, and the
    // one at 44 points to the MCFG.
    ASSERT_EQ(xsdt.size(), 36u + 16);
    std::vector<uint8_t> fadtHead = Read(*f.rw, le::Get64(xsdt.data() + 36), 36);
    std::vector<uint8_t> fadt = Read(*f.rw, le::Get64(xsdt.data() + 36), le::Get32(fadtHead.data() + 4));
    EXPECT_EQ(std::string(fadt.begin(), fadt.begin() + 4), "FACP");
    EXPECT_EQ(Sum(fadt, 0, fadt.size()), 0);
    // FADT offset 48 is the SMI command port, and it matches the 0xB2 the SMI tests pass to
    // CallSmi.
    EXPECT_EQ(le::Get32(fadt.data() + 48), 0xB2u);
    // The MCFG is 60 bytes: a 36-byte header, 8 reserved bytes and one 16-byte allocation whose
    // base address, at offset 44, is the window read above.
    std::vector<uint8_t> mcfg = Read(*f.rw, le::Get64(xsdt.data() + 44), 60);
    EXPECT_EQ(std::string(mcfg.begin(), mcfg.begin() + 4), "MCFG");
    EXPECT_EQ(Sum(mcfg, 0, 60), 0);
    EXPECT_EQ(le::Get64(mcfg.data() + 44), 0xE0000000ull);
    // The 32-bit RSDT address at offset 16 is filled too; 44 bytes is the header plus two 4-byte
    // entries.
    std::vector<uint8_t> rsdt = Read(*f.rw, le::Get32(rsdp.data() + 16), 44);
    EXPECT_EQ(std::string(rsdt.begin(), rsdt.begin() + 4), "RSDT");
    EXPECT_EQ(Sum(rsdt, 0, 44), 0);
}

// Profile text overrides the defaults. No SMBIOS leaves its entry address unwritten, so it reads
// as 0xFF bytes. ACPI revision 0 gives only a 20-byte RSDP, placed at the address the profile
// names. With ACPI absent, the default RSDP address stays blank too.
TEST(ProfileModelTest, AbsentTablesAndRevisionOne) {
    HardwareFixture f("[SMBIOS]\nPresent=0\n[ACPI]\nRevision=0\nRsdpAddress=0xF8000\n");
    EXPECT_EQ(Read(*f.rw, kSmbiosEntryAddress, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    std::vector<uint8_t> rsdp = Read(*f.rw, 0xF8000, 20);
    ASSERT_EQ(std::string(rsdp.begin(), rsdp.begin() + 8), "RSD PTR ");
    EXPECT_EQ(rsdp[15], 0);
    EXPECT_EQ(Sum(rsdp, 0, 20), 0);
    HardwareFixture none("[ACPI]\nPresent=0\n");
    EXPECT_EQ(Read(*none.rw, 0xE0000, 8)[0], 0xFF);
}

TEST(ProfileModelTest, MemoryWritesAndWidths) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    // 0x200000 - 3 puts three bytes on each side of a page boundary, so both pages must be written
    // and read back in order.
    ASSERT_TRUE(rw.WriteMemory(0x200000 - 3, data, 6)); // across a page boundary
    EXPECT_EQ(Read(rw, 0x200000 - 3, 6), std::vector<uint8_t>(data, data + 6));
    uint16_t word = 0;
    EXPECT_TRUE(rw.ReadMemory(0x1000, &word, 2, MemoryWidth::Word));
    EXPECT_EQ(word, 0xADDE);
    uint32_t dword = 0x11223344;
    // The byte at offset 3 then holds 0x11, the most significant byte of the dword.
    EXPECT_TRUE(rw.WriteMemory(0x3000, &dword, 4, MemoryWidth::Dword));
    uint8_t byte = 0;
    EXPECT_TRUE(rw.ReadMemory(0x3003, &byte, 1, MemoryWidth::Byte));
    EXPECT_EQ(byte, 0x11);
    // A null buffer or a zero length is refused rather than treated as an empty success.
    EXPECT_FALSE(rw.ReadMemory(0x3000, nullptr, 4));
    EXPECT_FALSE(rw.ReadMemory(0x3000, &byte, 0));
}

// A script that writes across the address space runs out of simulated memory, not the host's.
TEST(ProfileModelTest, NewPagesStopAtTheMemoryLimit) {
    // With a two-page limit, 0x0 and 0x1FFF take pages 0 and 1, and 0x2000 would need a third page
    // and fails. A page that was never created reads as 0xFF.
    PhysicalMemory memory;
    memory.SetPageLimit(2);
    const uint8_t one = 1;
    EXPECT_TRUE(memory.Write(0x0, &one, 1));
    EXPECT_TRUE(memory.Write(0x1FFF, &one, 1));
    EXPECT_FALSE(memory.Write(0x2000, &one, 1)) << "a third page";
    EXPECT_TRUE(memory.Write(0x10, &one, 1)) << "pages already there stay writable";
    uint8_t back = 0;
    memory.Read(0x2000, &back, 1);
    EXPECT_EQ(back, 0xFF);

    // Each pass writes one byte on a new page above 4 GB. The loop stops at the first refused
    // write, so at most the default limit of new pages may succeed.
    HardwareFixture f;
    size_t written = 0;
    for (; written <= PhysicalMemory::kDefaultPageLimit; ++written)
        if (!f.rw->WriteMemory(0x100000000ull + written * PhysicalMemory::kPage, &one, 1)) break;
    EXPECT_LE(written, PhysicalMemory::kDefaultPageLimit);
    // A page created before the limit was reached stays writable.
    EXPECT_TRUE(f.rw->WriteMemory(0x100000000ull, &one, 1));
}

// MSRs return their high and low halves separately, and unknown indexes fail for both reads and
// writes. ReadTsc gives the value MSR 0x10 holds: high 0x12 and low 0x34567890 make
// 0x0000001234567890.
TEST(ProfileModelTest, ProcessorRegisters) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    uint32_t low = 0, high = 0;
    ASSERT_TRUE(rw.ReadMsr(0x1B, low, high));
    EXPECT_EQ(low, 0xFEE00900u);
    EXPECT_EQ(high, 0u);
    ASSERT_TRUE(rw.ReadMsr(0x10, low, high));
    EXPECT_EQ(high, 0x12u);
    EXPECT_EQ(low, 0x34567890u);
    EXPECT_FALSE(rw.ReadMsr(0xDEAD, low, high));
    EXPECT_TRUE(rw.WriteMsr(0x1A0, 0x1, 0x2));
    ASSERT_TRUE(rw.ReadMsr(0x1A0, low, high));
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 2u);
    EXPECT_FALSE(rw.WriteMsr(0xDEAD, 0, 0));

    EXPECT_EQ(rw.ReadTsc(), 0x0000001234567890ull);
    EXPECT_EQ(rw.ReadPmc(0), 0x1000u);
    EXPECT_EQ(rw.ReadPmc(9), 0u); // failure value
    EXPECT_EQ(rw.ReadCr(0), 0x80050033u);
    EXPECT_EQ(rw.ReadCr(5), UINT64_MAX); // failure value
    // CR4 is writable and reads back, while CR7 is refused.
    EXPECT_TRUE(rw.WriteCr(4, 0x3506F0));
    EXPECT_EQ(rw.ReadCr(4), 0x3506F0u);
    EXPECT_FALSE(rw.WriteCr(7, 0));
    EXPECT_EQ(rw.GetTopOfLowMemory(), 0xC0000000u);
}

// One allocation gives two views: a program handle, turned into a pointer by ProgramPointer, and a
// physical address in simulated memory. ProgramPointer returns null when the requested size
// exceeds the allocation (257 > 256) and after the buffer is freed.
TEST(ProfileModelTest, PhysicalBuffersAreSharedWithMemory) {
    HardwareFixture f;
    TReadWrite& rw = *f.rw;
    uint32_t program = 0;
    uint64_t physical = 0;
    ASSERT_TRUE(rw.AllocPhysicalBuffer(256, program, physical));
    EXPECT_NE(physical, 0u);
    auto* bytes = static_cast<uint8_t*>(ProgramPointer(program, 256));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(ProgramPointer(program, 257), nullptr);
    // Writes through either view show up in the other.
    bytes[10] = 0x77;
    EXPECT_EQ(Read(rw, physical + 10, 1)[0], 0x77);
    const uint8_t v = 0x55;
    ASSERT_TRUE(rw.WriteMemory(physical + 11, &v, 1));
    EXPECT_EQ(bytes[11], 0x55);
    EXPECT_TRUE(rw.FreePhysicalBuffer(256, physical));
    // A second free of the same address fails, and a zero-byte allocation is refused.
    EXPECT_FALSE(rw.FreePhysicalBuffer(256, physical));
    EXPECT_EQ(ProgramPointer(program, 1), nullptr);
    EXPECT_FALSE(rw.AllocPhysicalBuffer(0, program, physical));
}

// The SMI firmware: lock service and variable service over the profile's variables.
class SmiTest : public ::testing::Test {
protected:
    // 0x2300 bytes cover the request, variable block, name and data areas that Call fills.
    void SetUp() override {
        ASSERT_TRUE(f.rw->AllocPhysicalBuffer(0x2300, program, physical));
        mem = static_cast<uint8_t*>(ProgramPointer(program, 0x2300));
        ASSERT_NE(mem, nullptr);
    }
    // Request at +0, variable block at +256, name at +512, data at +768 of the buffer.
    uint8_t Call(uint32_t function, const std::u16string& name, uint32_t size,
                 const std::vector<uint8_t>& data = {}) {
        // Zeroing first gives the copied name its terminating zero and clears the status left by
        // the previous call.
        std::memset(mem, 0, 0x2300);
        static const uint8_t kGuid[16] = {0x43, 0xD6, 0x87, 0xEC, 0xA4, 0xEB, 0xB5, 0x4B,
                                          0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9};
        // After the 16-byte GUID come the name address at +16, attributes 7 at +20, the data size
        // at +24 and the data address at +28. The casts keep only the low 32 bits of each address.
        std::memcpy(mem + 256, kGuid, 16);
        le::Put32(mem + 256 + 16, static_cast<uint32_t>(physical + 512));
        le::Put32(mem + 256 + 20, 7);
        le::Put32(mem + 256 + 24, size);
        le::Put32(mem + 256 + 28, static_cast<uint32_t>(physical + 768));
        for (size_t i = 0; i < name.size(); ++i)
            std::memcpy(mem + 512 + 2 * i, &name[i], 2);
        std::memcpy(mem + 768, data.data(), data.size());
        // The request holds the function number and the variable block address. The registers
        // repeat both, with port 0xB2 in the fourth slot and the request address in the fifth.
        le::Put32(mem, function);
        le::Put32(mem + 4, static_cast<uint32_t>(physical + 256));
        SmiRegisters r{function, static_cast<uint32_t>(physical + 256), 0,
                       0xB2,     static_cast<uint32_t>(physical),       0};
        EXPECT_TRUE(f.rw->CallSmi(r));
        // The firmware answers in the request's first dword, and the status is its second byte.
        return static_cast<uint8_t>(le::Get32(mem) >> 8);
    }
    HardwareFixture f;
    uint32_t program = 0;
    uint64_t physical = 0;
    uint8_t* mem = nullptr;
};

// Function 0xD9 with ECX 0xC0000001 takes the lock and returns ECX 0. It also returns a descriptor
// address split across EDI (high) and ESI (low), and the descriptor's second quadword is the lock
// region. Locking again while held answers 3 in ECX's low byte, and 0xC0000002 releases the lock.
// A call on port 0xB3 is not handled, so ECX comes back as sent.
TEST_F(SmiTest, LockServiceLocksAndUnlocks) {
    SmiRegisters lock{0xD9, 0, 0xC0000001, 0xB2, 1, 0};
    ASSERT_TRUE(f.rw->CallSmi(lock));
    EXPECT_EQ(lock.ecx, 0u);
    uint8_t descriptor[24];
    ASSERT_TRUE(f.rw->ReadMemory(uint64_t{lock.edi} << 32 | lock.esi, descriptor, 24));
    uint64_t region;
    std::memcpy(&region, descriptor + 8, 8);
    EXPECT_EQ(region, kSmiLockRegionAddress);
    SmiRegisters again{0xD9, 0, 0xC0000001, 0xB2, 1, 0};
    ASSERT_TRUE(f.rw->CallSmi(again));
    EXPECT_EQ(again.ecx & 0xFF, 3u); // busy
    SmiRegisters unlock{0xD9, 0, 0xC0000002, 0xB2, 1, 0};
    ASSERT_TRUE(f.rw->CallSmi(unlock));
    EXPECT_EQ(unlock.ecx, 0u);
    EXPECT_FALSE(f.model->Locked());

    SmiRegisters otherPort{0xD9, 0, 0xC0000001, 0xB3, 1, 0};
    ASSERT_TRUE(f.rw->CallSmi(otherPort));
    EXPECT_EQ(otherPort.ecx, 0xC0000001u);
}

TEST(SmiServiceTest, WithoutTheLockServiceEcxComesBackUnchanged) {
    HardwareFixture f("[Firmware]\nVariableLockService=0\n");
    SmiRegisters lock{0xD9, 0, 0xC0000001, 0xB2, 1, 0};
    ASSERT_TRUE(f.rw->CallSmi(lock));
    EXPECT_EQ(lock.ecx, 0xC0000001u);
}

// With size 0 the read answers 0x85 and writes the needed size, 1, into the size field. With room
// it succeeds, keeps attributes 7 and puts the single data byte at +768. An unknown name answers
// 0x8E and an empty name answers 0x82.
TEST_F(SmiTest, VariableReadStatuses) {
    EXPECT_EQ(Call(0x1EF, u"KorRestart", 0), 0x85);
    EXPECT_EQ(le::Get32(mem + 256 + 24), 1u); // the size it needs
    EXPECT_EQ(Call(0x1EF, u"KorRestart", 8), 0x00);
    EXPECT_EQ(le::Get32(mem + 256 + 24), 1u);
    EXPECT_EQ(le::Get32(mem + 256 + 20), 7u);
    EXPECT_EQ(mem[768], 0x01);
    EXPECT_EQ(Call(0x1EF, u"Missing", 8), 0x8E);
    EXPECT_EQ(Call(0x1EF, u"", 8), 0x82);
}

// Size 3 creates NewVar, and a write to an existing name replaces it. Size 0 deletes the variable,
// so the next read answers 0x8E, and a size of 8193 is refused with 0x82.
TEST_F(SmiTest, VariableWriteCreatesReplacesAndDeletes) {
    EXPECT_EQ(Call(0x3EF, u"NewVar", 3, {9, 8, 7}), 0x00);
    EXPECT_EQ(Call(0x1EF, u"NewVar", 16), 0x00);
    EXPECT_EQ(le::Get32(mem + 256 + 24), 3u);
    EXPECT_EQ(mem[770], 7);
    EXPECT_EQ(Call(0x3EF, u"KorRestart", 1, {0}), 0x00);
    EXPECT_EQ(Call(0x1EF, u"KorRestart", 1), 0x00);
    EXPECT_EQ(mem[768], 0);
    EXPECT_EQ(Call(0x3EF, u"NewVar", 0), 0x00);
    EXPECT_EQ(Call(0x1EF, u"NewVar", 16), 0x8E);
    EXPECT_EQ(Call(0x3EF, u"TooBig", 8193), 0x82);
}

// WriteBusyCount=1 makes the first write answer 0x87 and the repeat succeed. The block is built by
// hand with a zero GUID and the same field offsets as SmiTest::Call.
TEST(SmiServiceTest, BusyWriteAnswers0x87UntilRetried) {
    HardwareFixture f(std::string(kBoardProfile) + "WriteBusyCount=1\n");
    uint32_t program = 0;
    uint64_t physical = 0;
    ASSERT_TRUE(f.rw->AllocPhysicalBuffer(0x1000, program, physical));
    auto* mem = static_cast<uint8_t*>(ProgramPointer(program, 0x1000));
    // sizeof includes the terminating zero, so the name is copied with its end marker.
    const char16_t name[] = u"X";
    std::memcpy(mem + 512, name, sizeof name);
    uint32_t var[8] = {
        0, 0, 0, 0, static_cast<uint32_t>(physical + 512), 7, 1, static_cast<uint32_t>(physical + 768)};
    std::memcpy(mem + 256, var, sizeof var);
    mem[768] = 1;
    for (uint8_t expected : {0x87, 0x00}) {
        // The request is rewritten each pass because the previous answer overwrote its second byte
        // with the status.
        uint32_t request[2] = {0x3EF, static_cast<uint32_t>(physical + 256)};
        std::memcpy(mem, request, sizeof request);
        SmiRegisters r{0x3EF, static_cast<uint32_t>(physical + 256), 0,
                       0xB2,  static_cast<uint32_t>(physical),       0};
        ASSERT_TRUE(f.rw->CallSmi(r));
        EXPECT_EQ(mem[1], expected);
        // The same status also comes back in bits 8 to 15 of EAX.
        EXPECT_EQ((r.eax >> 8) & 0xFF, expected);
    }
}

// Every transport call fails, so the device never opens. The hook is reset to nullptr before
// DeviceOpen, so the captured text shows the failure is reported while TReadWrite is being
// constructed.
TEST(FailureValuesTest, WithoutADeviceEveryOperationFails) {
    ScopedSimMachine sim;
    class NoDevice : public IHardwareTransport {
    public:
        std::unique_ptr<IDeviceChannel> OpenDevice(const std::string&, bool) override { return nullptr; }
        ServiceOpen CreateOrOpenService(const std::string&, const std::string&) override {
            return ServiceOpen::Failed;
        }
        bool StartService(const std::string&) override { return false; }
        bool StopService(const std::string&) override { return false; }
        bool DeleteService(const std::string&) override { return false; }
        bool NeedsDriverImage() const override { return false; }
    } transport;
    auto crypto = HostCrypto();
    std::string shown;
    SetDriverMessageBox([&](const std::string& text) { shown = text; });
    HardwareSettings settings;
    settings.sharedKey = kTestKey;
    TReadWrite rw(3, settings, &transport, crypto.get());
    SetDriverMessageBox(nullptr);
    EXPECT_FALSE(rw.DeviceOpen());
    EXPECT_EQ(shown, kDriverLoadFailText);
    uint8_t buffer[4];
    uint32_t low, high;
    SmiRegisters regs;
    uint32_t program;
    uint64_t physical;
    // Each call then returns its failure value: false, 0 for TSC and PMC, all ones for CR reads,
    // and 0xFFFF from FindPciDevice.
    EXPECT_FALSE(rw.ReadMemory(0, buffer, 4));
    EXPECT_FALSE(rw.WriteMemory(0, buffer, 4));
    EXPECT_FALSE(rw.ReadMsr(0x10, low, high));
    EXPECT_FALSE(rw.WriteMsr(0x10, 0, 0));
    EXPECT_FALSE(rw.WriteCr(0, 0));
    EXPECT_FALSE(rw.CallSmi(regs));
    EXPECT_FALSE(rw.AllocPhysicalBuffer(16, program, physical));
    EXPECT_EQ(rw.ReadTsc(), 0u);
    EXPECT_EQ(rw.ReadPmc(0), 0u);
    EXPECT_EQ(rw.ReadCr(0), UINT64_MAX);
    // Port and PCI reads give the value field as it stands: zero as sent, never what an earlier
    // request left in the block.
    EXPECT_FALSE(rw.WritePort32(0x80, 0x12345678));
    EXPECT_EQ(rw.ReadPort32(0x80), 0u);
    EXPECT_FALSE(rw.WritePciConfig32(0, 0, 0, 0x40, 0xCAFEF00D));
    EXPECT_EQ(rw.ReadPciConfig32(0, 0, 0, 0), 0u);
    EXPECT_EQ(rw.FindPciDevice(0xFFFFFFFF, 0, 0), 0xFFFFu);
}

} // namespace
