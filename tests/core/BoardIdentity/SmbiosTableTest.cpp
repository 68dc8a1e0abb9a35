// Finding the entry point and walking the structure table copied out of simulated memory.
#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "StandIn/PhysicalMemory.h"
#include "Survey/Smbiosbase.h"

namespace kortest {
namespace {

using kor::SmbiosStructure;
using kor::TSmbiosBase;

// Without Present=0 the rig generates a table and places its entry point and the table at the
// fixed addresses. StructureText(type, offset) returns the string named by that structure's byte
// at that offset.
TEST(SmbiosTable, GeneratedTableIsFoundInTheBiosArea) {
    MemoryRig rig(
        "[SMBIOS]\nBiosVendor=Korvel Firmware\nBiosVersion=F12\nBiosRomSizeKB=2048\n"
        "SystemProduct=KV-SYS\nBoardManufacturer=Korvel\nBoardProduct=KR7 PRO\nCpuCurrentSpeed=3600\n");
    TSmbiosBase smbios(rig.rw.get());
    ASSERT_TRUE(smbios.Found());
    EXPECT_EQ(smbios.EntryAddress(), kor::kSmbiosEntryAddress);
    EXPECT_EQ(smbios.TableAddress(), kor::kSmbiosTableAddress);
    EXPECT_EQ(smbios.Version(), 0x27);
    EXPECT_EQ(smbios.GetBaseBoardProduct(), "KR7 PRO");
    EXPECT_EQ(smbios.StructureText(0, 4), "Korvel Firmware");
    EXPECT_EQ(smbios.StructureText(1, 5), "KV-SYS");
    EXPECT_EQ(smbios.FindStructure(0).Byte(9), 31); // 2048 KB in 64 KB blocks, less one
    // Word(0x16) of the processor structure carries CpuCurrentSpeed, 3600.
    EXPECT_EQ(smbios.FindStructure(4).Word(0x16), 3600);
    // The generated table ends with the type 127 end-of-table structure, although the profile
    // never asks for one.
    EXPECT_TRUE(smbios.FindStructure(127));
    EXPECT_FALSE(smbios.FindStructure(2, 1));
    EXPECT_FALSE(smbios.FindStructure(17));
}

// There are three ways to have no readable memory: a null client, a default-built reader on a
// machine with no transport, and a device that never opens. Each one leaves Found() false.
TEST(SmbiosTable, NoTableWithoutAWorkingDevice) {
    EXPECT_FALSE(TSmbiosBase(nullptr).Found());
    {
        ScopedSimMachine sim; // no hardware channel at all
        ASSERT_EQ(sim.Get().Transport(), nullptr);
        EXPECT_FALSE(TSmbiosBase().Found());
    }
    MemoryRig noDevice(SmbiosSection("KR7"), 7); // no driver for this Windows: the device never opens
    ASSERT_FALSE(noDevice.rw->DeviceOpen());
    EXPECT_FALSE(TSmbiosBase(noDevice.rw.get()).Found());
}

// Body {1, 2} makes byte 5 name string 2, a product with blanks on both sides. The end-of-table
// structure follows it.
Bytes SmallTable() {
    return Join({Structure(2, 0x0F, {1, 2}, {"Korvel", "  KR2M-SE.  "}), Structure(127, 4, {}, {})});
}

// The BIOS area is scanned on a 16-byte grid, taking the first entry point whose checksum holds.
// Failing that, memory is scanned byte by byte over the 16 MiB starting at TopOfLowMemory. For
// example, with a top of 0x1000000 the entry at 0x1FF0003 lies inside that range, but the one at
// 0x2000000 lies just past it.
TEST(SmbiosTable, EntryPointSearch) {
    Bytes table = SmallTable();
    struct Case {
        const char* name;
        std::string memory;
        uint32_t topOfLow;
        bool found;
        uint64_t entryAt;
    } cases[] = {
        {"a bad checksum is passed over for the next hit",
         MemorySection(2, 0xE4000, EntryPoint(0xF0800, 0x40, true)) +
             MemorySection(3, 0xE8000, EntryPoint(kTableAt, static_cast<uint16_t>(table.size()))),
         0xC0000000, true, 0xE8000},
        {"off the 16-byte grid the BIOS area search misses it; the low top has none",
         MemorySection(2, 0xE4008, EntryPoint(kTableAt, static_cast<uint16_t>(table.size()))), 0xC0000000,
         false, 0},
        {"found byte by byte in the 16 MiB above the top of low memory",
         MemorySection(2, 0x1000000 + 0xFF0003, EntryPoint(kTableAt, static_cast<uint16_t>(table.size()))),
         0x1000000, true, 0x1FF0003},
        {"the fallback takes the first valid hit there",
         MemorySection(2, 0x1000005, EntryPoint(0x1234, 9, true)) +
             MemorySection(3, 0x1000041, EntryPoint(kTableAt, static_cast<uint16_t>(table.size()))),
         0x1000000, true, 0x1000041},
        {"beyond the 16 MiB nothing is searched",
         MemorySection(2, 0x2000000, EntryPoint(kTableAt, static_cast<uint16_t>(table.size()))), 0x1000000,
         false, 0},
        {"a top of 0 means no fallback search",
         MemorySection(2, 0x500, EntryPoint(kTableAt, static_cast<uint16_t>(table.size()))), 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With Present=0, memory holds only the sections: the table at kTableAt and the entry
        // points from the case.
        MemoryRig rig("[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=" + std::to_string(c.topOfLow) + "\n" +
                      MemorySection(1, kTableAt, table) + c.memory);
        TSmbiosBase smbios(rig.rw.get());
        EXPECT_EQ(smbios.Found(), c.found);
        if (c.found) {
            EXPECT_EQ(smbios.EntryAddress(), c.entryAt);
            // Reaching the product proves the found entry point led to the table; the blanks are
            // gone but the dot stays.
            EXPECT_EQ(smbios.GetBaseBoardProduct(), "KR2M-SE."); // trimmed
        }
    }
}

// GetStructureString counts strings from 1 inside their own structure. Index 0, an index past the
// last string, and a default SmbiosStructure all give "". The type 0 body puts string numbers 1, 2
// and 3 at offsets 4, 5 and 8.
TEST(SmbiosTable, StringsAreNumberedFromOneInsideTheirStructure) {
    MemoryRig rig(
        HandBuiltProfile(Join({Structure(0, 0x18, {1, 2, 0, 0, 3, 0x0F}, {"Vendor", "1.0", "01/01/2020"}),
                               Structure(1, 0x1B, {}, {}), Structure(2, 0x0F, {1, 9}, {"Maker"})})));
    TSmbiosBase smbios(rig.rw.get());
    ASSERT_TRUE(smbios.Found());
    SmbiosStructure bios = smbios.FindStructure(0);
    EXPECT_EQ(TSmbiosBase::GetStructureString(bios, 0), "");
    EXPECT_EQ(TSmbiosBase::GetStructureString(bios, 1), "Vendor");
    EXPECT_EQ(TSmbiosBase::GetStructureString(bios, 3), "01/01/2020");
    EXPECT_EQ(TSmbiosBase::GetStructureString(bios, 4), "") << "past the last string";
    EXPECT_EQ(TSmbiosBase::GetStructureString(bios, 255), "");
    // A structure without strings has none, and the one after it is still found.
    SmbiosStructure system = smbios.FindStructure(1);
    ASSERT_TRUE(system);
    // The type 1 structure has no strings, only its double zero. The walk still steps over it to
    // reach type 2.
    EXPECT_EQ(system.String(1), "");
    EXPECT_EQ(smbios.StructureText(2, 4), "Maker");
    EXPECT_EQ(smbios.GetBaseBoardProduct(), "") << "string 9 of a structure holding one";
    EXPECT_EQ(TSmbiosBase::GetStructureString(SmbiosStructure(), 1), "");
}

// For the zero-length case, the string area starts at offset 0. The bytes 05 00 00 end at the
// double zero at offsets 1–2, so the next structure starts at offset 3. In the cut case, the type
// 1 structure fills all 0x1B + 2 declared bytes, leaving type 2 outside.
TEST(SmbiosTable, MalformedTablesStayInsideTheCopy) {
    struct Case {
        const char* name;
        Bytes table;
        int declaredLength; // -1: the bytes' length
        const char* boardProduct;
        bool endRecord;
    } cases[] = {
        {"zero-length structure: its string area starts at its own header",
         Join({Bytes{0x05, 0x00, 0x00}, Structure(2, 0x0F, {0, 1}, {"KR7"}), Structure(127, 4, {}, {})}), -1,
         "KR7", true},
        {"formatted area shorter than the product byte",
         Join({Structure(2, 5, {1}, {"Maker"}), Structure(127, 4, {}, {})}), -1, "", true},
        {"formatted length beyond the table end", Bytes{0x02, 0x40, 0x00, 0x00, 0x01, 0x01}, -1, "", false},
        {"last string runs to the table end",
         Bytes{0x02, 0x0F, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'K', 'R', '9'}, -1, "KR9", false},
        {"declared length cuts the table",
         Join({Structure(1, 0x1B, {}, {}), Structure(2, 0x0F, {0, 1}, {"KR7"})}), 0x1B + 2, "", false},
        {"empty table", Bytes{}, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A declaredLength of -1 means the length of the bytes given.
        uint32_t length = c.declaredLength < 0 ? static_cast<uint32_t>(c.table.size()) : c.declaredLength;
        // The empty table gets only an entry point that declares length 0, with no memory section
        // placing a table.
        MemoryRig rig(c.table.empty()
                          ? "[SMBIOS]\nPresent=0\n" + MemorySection(1, kEntryAt, EntryPoint(kTableAt, 0))
                          : HandBuiltProfile(c.table, length));
        TSmbiosBase smbios(rig.rw.get());
        ASSERT_TRUE(smbios.Found());
        // TableLength reports the length the entry point declares, not the number of bytes placed.
        EXPECT_EQ(smbios.TableLength(), length);
        EXPECT_EQ(smbios.GetBaseBoardProduct(), c.boardProduct);
        EXPECT_EQ(static_cast<bool>(smbios.FindStructure(127)), c.endRecord);
    }
}

TEST(SmbiosTable, HugeDeclaredLengthReadsUnwrittenMemory) {
    // The table claims 64 KiB; past the two structures memory reads as all ones, a string area
    // without an end.
    MemoryRig rig(HandBuiltProfile(Join({Structure(2, 0x0F, {0, 1}, {"KR7"}), Bytes{0x04, 0x23}}), 0xFFFF));
    TSmbiosBase smbios(rig.rw.get());
    ASSERT_TRUE(smbios.Found());
    EXPECT_EQ(smbios.GetBaseBoardProduct(), "KR7");
    SmbiosStructure cpu = smbios.FindStructure(4);
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu.Word(0x16), 0xFFFF);
    EXPECT_FALSE(smbios.FindStructure(127));
}

} // namespace
} // namespace kortest
