// Firmware memory map: static table scans, the Phoenix routine, the legacy helper, listings and
// the memory map as the last ACPI source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "FirmwareFixture.h"
#include "Hardware/Acpibase.h"
#include "Hardware/E820base.h"
#include "Hardware/Interpreter.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimOsInfo.h"
#include "Platform/Sim/SimParts.h"

using namespace kortest;
using kor::E820Form;
using kor::MemoryMap;
using kor::TE820Base;

namespace {

// A firmware-sized image filled with 0xFF; tests place tables and vendor strings into it at byte
// offsets.
Bytes Image() {
    return Bytes(kor::kFirmwareImageSize, 0xFF);
}

// The caller must pick offsets that leave room for the bytes inside the image.
void Place(Bytes& image, size_t at, const Bytes& bytes) {
    std::memcpy(image.data() + at, bytes.data(), bytes.size());
}
// Copies the text without its terminating zero.
void Place(Bytes& image, size_t at, const char* text) {
    std::memcpy(image.data() + at, text, std::strlen(text));
}

// A 9-byte entry: 32-bit base, 32-bit length, then one type byte, all little-endian.
Bytes Entry9(uint32_t base, uint32_t length, uint8_t type) {
    Bytes e(9, 0);
    kor::le::Put32(e.data(), base);
    kor::le::Put32(e.data() + 4, length);
    e[8] = type;
    return e;
}

// The map of the Compaq firmware keeps empty 20-byte slots between entries.
Bytes WithEmptySlots(const Bytes& table) {
    Bytes out;
    // Steps by 20, so the table's size must be a multiple of 20; E820Table(6) grows from 120 to
    // 240 bytes.
    for (size_t at = 0; at < table.size(); at += 20) {
        out.insert(out.end(), table.begin() + at, table.begin() + at + 20);
        out.insert(out.end(), 20, 0);
    }
    return out;
}

// An empty image with the vendor strings in its upper half.
Bytes VendorImage(const std::vector<const char*>& strings) {
    Bytes image = Image();
    // Strings go in 0x100 apart, starting at 0x1F000 near the top of the image.
    size_t at = 0x1F000;
    for (const char* s : strings) {
        Place(image, at, s);
        at += 0x100;
    }
    return image;
}

void UseOs(bool is64Bit) {
    kor::SimOsFacts facts;
    facts.is64Bit = is64Bit;
    // Replacing osInfo decides whether the helper path sees a 32-bit or a 64-bit system.
    kor::CurrentMachine().osInfo = std::make_unique<kor::SimOsInfo>(facts);
}

} // namespace

// A table needs more than five entries; a failed attempt resumes at the entry that ended it.
TEST(E820Scan, AcceptanceRule) {
    struct Case {
        const char* name;
        E820Form form;
        size_t size;
        int entries;
        uint32_t expected;
    };
    // Five entries are refused in both sizes and six are accepted; an 80-entry table stops at 64.
    const Case cases[] = {
        {"20-byte, 5 entries", E820Form::Entry20, 20, 5, 0},
        {"20-byte, 6 entries", E820Form::Entry20, 20, 6, 6},
        {"24-byte, 5 entries", E820Form::Entry24, 24, 5, 0},
        {"24-byte, 6 entries", E820Form::Entry24, 24, 6, 6},
        {"20-byte, stops at 64", E820Form::Entry20, 20, 80, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes image = Image();
        Place(image, 0x10100, E820Table(c.entries, c.size));
        MemoryMap map;
        // The call returns true exactly when entries were taken.
        EXPECT_EQ(kor::ScanMemoryTable(image, 0x10000, 0x20000, c.form, false, map), c.expected > 0);
        EXPECT_EQ(map.count, c.expected);
    }
}

TEST(E820Scan, TableEndsAtBadTypeOverlapOrWindow) {
    Bytes image = Image();
    // A short table (ended by an overlap) before the real one: the scan moves on to the second.
    Bytes shortTable = E820Table(3);
    Append(shortTable, E820Entry(0x1000, 0x1000, 2)); // inside the first entry
    // Three good entries are fewer than six, so this table alone is refused.
    Place(image, 0x10000, shortTable);
    Bytes table = E820Table(7);
    Append(table, E820Entry(0x40000000, 0x1000, 9)); // type 9 ends the table
    Place(image, 0x10200, table);
    MemoryMap map;
    ASSERT_TRUE(kor::ScanMemoryTable(image, 0x10000, 0x20000, E820Form::Entry20, false, map));
    EXPECT_EQ(map.count, 7u);
    EXPECT_EQ(map.entries[6].base, 0x600000u);

    // A table that runs into the end of the window is cut there.
    Bytes tail = Image();
    Bytes cut = E820Table(8);
    // 5 × 20 + 10 = 110 bytes: five whole entries and half a sixth, so at most five count, one
    // short of acceptance.
    cut.resize(5 * 20 + 10);
    Place(tail, tail.size() - cut.size(), cut);
    EXPECT_FALSE(kor::ScanMemoryTable(tail, 0x10000, 0x20000, E820Form::Entry20, false, map));
}

TEST(E820Scan, NineByteFormCountsMiB) {
    Bytes image = Image();
    Bytes table = Entry9(0, 0x9FC00, 1);
    Append(table, Entry9(0x9FC00, 0x400, 2));
    Append(table, Entry9(0xE0000, 0x20000, 2));
    Append(table, Entry9(0x100000, 0xF00000, 1));
    // A 0x81 entry counts in MiB: base 16 becomes 16 << 20 = 0x1000000, length 2032 becomes 2032
    // MiB, and its type is read as 1.
    Append(table, Entry9(16, 2032, 0x81));
    Append(table, Entry9(0xFEC00000, 0x1000, 2));
    Place(image, 0x10040, table);
    MemoryMap map;
    ASSERT_TRUE(kor::ScanMemoryTable(image, 0x10000, 0x20000, E820Form::Entry9, false, map));
    ASSERT_EQ(map.count, 6u);
    EXPECT_EQ(map.entries[4].base, 16ull << 20);
    EXPECT_EQ(map.entries[4].length, 2032ull << 20);
    EXPECT_EQ(map.entries[4].type, 1u);
}

// Vendor strings in the upper 64 KiB pick the scan; the result goes through the driver client.
TEST(E820Map, VendorsPickTheirScan) {
    struct Case {
        const char* name;
        std::vector<const char*> strings;
        size_t tableAt;
        Bytes table;
        const char* vendor;
        uint32_t entries;
    };
    Bytes nine;
    Append(nine, Entry9(0, 0x9FC00, 1));
    // Five more 9-byte entries of type 0x82 make six, enough to be accepted.
    for (uint32_t i = 1; i < 6; ++i)
        Append(nine, Entry9(i, 1, 0x82));
    // The strings near the top pick the entry form and the range searched. One string with a
    // second marker selects 24-byte entries; alone it selects the 9-byte form and rejects 20-byte
    // tables. Another reads only the upper half, one tries 24-byte and then 20-byte entries, and
    // one reads the whole image and skips empty slots; the case names say which string does which.
    const Case cases[] = {
        {"AMI UEFI", {"AMI", "IFE$"}, 0x14000, E820Table(6, 24), "AMI UEFI", 6},
        {"AMI Core8", {"AMI"}, 0x14000, nine, "AMI Core8", 6},
        {"AMI Core8 ignores 20-byte tables", {"AMI"}, 0x14000, E820Table(6), "AMI Core8", 0},
        {"Award", {"Award"}, 0x14000, E820Table(6), "Award", 6},
        {"Award looks only in the upper half", {"Award"}, 0x4000, E820Table(6), "Award", 0},
        {"Insyde 24", {"Insyde"}, 0x14000, E820Table(7, 24), "Insyde", 7},
        {"Insyde falls back to 20", {"Insyde"}, 0x14000, E820Table(8), "Insyde", 8},
        {"Compaq, whole image, empty slots", {"COMPAQ"}, 0x4000, WithEmptySlots(E820Table(6)), "Compaq", 6},
        {"AMI wins over Award", {"Award", "AMI"}, 0x14000, nine, "AMI Core8", 6},
        {"no vendor string", {}, 0x14000, E820Table(6), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        Bytes image = VendorImage(c.strings);
        Place(image, c.tableAt, c.table);
        f.Put(kor::kFirmwareImageAddress, image);
        TE820Base e820(*f.rw);
        EXPECT_EQ(e820.ReadMemoryMap(), c.entries > 0);
        // BiosVendor is set from the string even when no table is found, and stays empty without
        // one.
        EXPECT_EQ(e820.BiosVendor, c.vendor);
        EXPECT_EQ(e820.Map.count, c.entries);
    }
}

// The Phoenix firmware builds its map in code: low memory from the BIOS data area, reserved
// blocks from a bitmap, then records.
TEST(E820Map, PhoenixRoutineDecoding) {
    FirmwareFixture f;
    Bytes image = Image();
    Place(image, 0x1F000, "Phoenix");
    // The routine's code goes at image offset 0x12000. Its data offsets land at image offset
    // 0x10000 plus the offset, so N1 at 0x3000 is read from 0x13000.
    const size_t s = 0x12000;
    // 140 bytes of 0x90 filler, with the patterns the decoder checks written at fixed offsets.
    Bytes code(140, 0x90);
    const uint8_t smap[] = {0x66, 0x81, 0xFA, 0x50, 0x41, 0x4D, 0x53};
    std::memcpy(code.data(), smap, sizeof smap);
    kor::le::Put32(code.data() + 19, 0x0EB60F66);
    kor::le::Put16(code.data() + 23, 0x3000); // N1 at segment offset 0x3000
    kor::le::Put32(code.data() + 59, 0x0280BE66);
    kor::le::Put16(code.data() + 72, 0xA166);
    kor::le::Put16(code.data() + 74, 0x3004); // bitmap
    kor::le::Put32(code.data() + 111, 0x06B70F66);
    kor::le::Put16(code.data() + 115, 0x3008); // N2
    kor::le::Put32(code.data() + 128, 0x0ADB6BFF);
    code[132] = 0x81;
    code[133] = 0xC3;
    kor::le::Put16(code.data() + 134, 0x3010); // records
    Place(image, s, code);
    image[0x13000] = 2;                                   // two reserved runs wanted
    Place(image, 0x13004, Bytes{0xF0, 0xFF, 0xF0, 0xFF}); // clear: bits 0-3 and 16-19
    Place(image, 0x13008, Bytes{5, 0});                   // up to five records
    Bytes records;
    auto record = [&records](uint32_t baseKiB, uint32_t lengthKiB, uint8_t type) {
        Bytes r(10, 0);
        kor::le::Put32(r.data(), baseKiB);
        kor::le::Put32(r.data() + 4, lengthKiB);
        r[8] = type;
        Append(records, r);
    };
    // Records count in KiB: base 1024 KiB is 0x100000, and length 1047552 KiB is 0x3FF00000 bytes.
    record(1024, 1047552, 1);
    // 0x3FFC00 KiB times 1024 is 0xFFF00000, and its length of 1024 KiB is 0x100000.
    record(0x3FFC00, 1024, 2);
    record(0, 0, 0); // a zero base ends the records early
    // This record follows the zero one, so it is never read although N2 allows five.
    record(5, 5, 1);
    Place(image, 0x13010, records);
    f.Put(kor::kFirmwareImageAddress, image);
    // 0x027F = 639 KiB gives the first entry's length, 639 × 1024 = 0x9FC00, and the reserved gap
    // up to 640 KiB becomes the next entry.
    f.Put(0x413, {0x7F, 0x02}); // 639 KiB of base memory

    TE820Base e820(*f.rw);
    ASSERT_TRUE(e820.ReadMemoryMap());
    EXPECT_EQ(e820.BiosVendor, "Phoenix");
    std::vector<std::string> lines;
    ASSERT_TRUE(e820.FormatMemoryMap(lines));
    // The bitmap's two clear runs give 0xC0000 and 0xE0000, each 0x8000 long. This matches 8 KiB
    // per bit counted from 0xC0000: bits 16-19 start at 0xC0000 + 16 × 0x2000.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         kor::kMemoryMapHeader,
                         "0\t0000000000000000  000000000009FC00  1:Available",
                         "1\t000000000009FC00  0000000000000400  2:Reserved",
                         "2\t00000000000C0000  0000000000008000  2:Reserved",
                         "3\t00000000000E0000  0000000000008000  2:Reserved",
                         "4\t0000000000100000  000000003FF00000  1:Available",
                         "5\t00000000FFF00000  0000000000100000  2:Reserved",
                     }));

    // A different instruction where the routine loads N2 means another routine: nothing decoded.
    image[s + 111] = 0x90;
    MemoryMap map;
    // The last argument is the base memory in KiB, as the 0x413 word supplied above.
    EXPECT_FALSE(kor::DecodePhoenixRoutine(image, 639, map));
    EXPECT_EQ(map.count, 0u);
}

TEST(E820Map, FindEntryAndListing) {
    FirmwareFixture f;
    TE820Base e820(*f.rw);
    std::vector<std::string> lines;
    // An empty map lists nothing and reports false, leaving lines empty.
    EXPECT_FALSE(e820.FormatMemoryMap(lines));
    EXPECT_TRUE(lines.empty());
    e820.Map.Add({0, 0x9FC00, 1});
    e820.Map.Add({0x7FEE0000, 0x10000, 3});
    e820.Map.Add({0x7FEF0000, 0x10000, 4});
    e820.Map.Add({0x7FF00000, 0x10000, 3});
    e820.Map.Add({0xFFFFFFFFFFFFF000ull, 0x1000, 7});
    // FindMapEntry(type, n) returns the n-th entry of that type, counted from 0, so (3, 1) is the
    // second reclaim entry and (3, 2) finds none.
    ASSERT_TRUE(e820.FindMapEntry(3, 1));
    EXPECT_EQ(e820.FindMapEntry(3, 1)->base, 0x7FF00000u);
    EXPECT_EQ(e820.FindMapEntry(4, 0)->base, 0x7FEF0000u);
    EXPECT_FALSE(e820.FindMapEntry(3, 2));
    EXPECT_FALSE(e820.FindMapEntry(5, 0));
    ASSERT_TRUE(e820.FormatMemoryMap(lines));
    // Each line is the index, a tab, the 16-digit base and length two spaces apart, then the type
    // name; types 0 and 7 show as Unknown.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Range       Address             Length          Type",
                         "0\t0000000000000000  000000000009FC00  1:Available",
                         "1\t000000007FEE0000  0000000000010000  3:ACPI Reclaim",
                         "2\t000000007FEF0000  0000000000010000  4:ACPI NVS",
                         "3\t000000007FF00000  0000000000010000  3:ACPI Reclaim",
                         "4\tFFFFFFFFFFFFF000  0000000000001000  7:Unknown",
                     }));
    EXPECT_EQ(kor::MemoryTypeName(2), "2:Reserved");
    EXPECT_EQ(kor::MemoryTypeName(5), "5:Unusuable");
    EXPECT_EQ(kor::MemoryTypeName(0), "0:Unknown");
}

TEST(E820Map, ScriptCommandListsTheMap) {
    FirmwareFixture f;
    Bytes image = Image();
    Place(image, 0x1F000, "Award");
    Bytes table = E820Table(5);
    // Five generated entries plus this one make six, enough to accept, so the output has a title,
    // a header and six lines.
    Append(table, E820Entry(0xFEC00000, 0x1000, 2));
    Place(image, 0x14000, table);
    f.Put(kor::kFirmwareImageAddress, image);
    kor::InstallFirmwareServices(*f.rw);
    kor::TInterpreter interpreter(f.rw.get());
    uint64_t result = 0;
    bool ok = interpreter.RunScript("E820", result);
    std::vector<std::string> output = interpreter.Output();
    // Services are removed before the checks so a failing assertion cannot leave them installed
    // for later tests.
    kor::RemoveFirmwareServices();
    EXPECT_TRUE(ok);
    ASSERT_EQ(output.size(), 8u);
    EXPECT_EQ(output[0], "E820 Table");
    EXPECT_EQ(output[1], kor::kMemoryMapHeader);
    EXPECT_EQ(output[2], "0\t0000000000000000  000000000009FC00  1:Available");
    EXPECT_EQ(output[7], "5\t00000000FEC00000  0000000000001000  2:Reserved");
}

// The memory map is the last ACPI source: reclaim entries first, then NVS ones.
TEST(E820Map, AcpiRootFromMemoryMap) {
    struct Case {
        const char* name;
        uint64_t rootAt; // RSDP, or 0
        uint64_t xsdtAt; // XSDT found by its signature, or 0
        std::vector<uint64_t> first;
    };
    // The NVS entry at 0x7FEF0000 holds the root at 0x7FEF0123, which names the XSDT and RSDT.
    // With no root anywhere, an XSDT found by its signature inside the reclaim entry becomes the
    // first table.
    const Case cases[] = {
        {"root in an NVS entry", 0x7FEF0123, 0, {0x7FEF0123, 0x7FEF1000, 0x7FEF2000}},
        {"XSDT in a reclaim entry", 0, 0x7FEE0400, {0x7FEE0400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        Bytes image = Image();
        Place(image, 0x1F000, "Award");
        Bytes table = E820Table(5);
        // Reclaim 0x7FEE0000-0x7FEE0FFF and NVS 0x7FEF0000-0x7FEFFFFF are the ranges the last
        // source searches, after five ordinary entries.
        Append(table, E820Entry(0x7FEE0000, 0x1000, 3));
        Append(table, E820Entry(0x7FEF0000, 0x10000, 4));
        Place(image, 0x14000, table);
        f.Put(kor::kFirmwareImageAddress, image);
        if (c.rootAt) {
            f.Put(c.rootAt, Rsdp(2, 0x7FEF2000, 0x7FEF1000));
            f.Put(0x7FEF1000, Table("XSDT"));
            f.Put(0x7FEF2000, Table("RSDT"));
        }
        if (c.xsdtAt) f.Put(c.xsdtAt, Table("XSDT"));
        kor::TAcpiBase acpi(*f.rw, f.settings);
        // Releases the globally held memory-map instance, so the next case starts from its own
        // image.
        kor::ReleaseE820Base();
        ASSERT_TRUE(acpi.Found);
        EXPECT_EQ(acpi.Source, kor::kAcpiSourceMemoryMap);
        ASSERT_GE(acpi.Tables.size(), c.first.size());
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(acpi.Tables[i].address, c.first[i]);
        auto trace = f.Trace();
        EXPECT_NE(std::find(trace.begin(), trace.end(), "ACPI E8"), trace.end());
    }
}

namespace {

// Records the helper run instead of starting a DOS program.
class RecordingProcesses : public kor::SimProcesses {
public:
    RecordingProcesses() : kor::SimProcesses(std::make_shared<kor::SimNamedObjects>()) {}
    // Records its arguments and copies the file at path into helper, so tests can read the
    // parameter block as written. It reports exit code 0 and returns canRun.
    bool RunAndWait(const std::string& path, const std::string& arguments, const std::string& folder,
                    bool hidden, uint32_t& exitCode) override {
        ++runs;
        this->path = path;
        this->arguments = arguments;
        this->folder = folder;
        this->hidden = hidden;
        std::string image;
        // Reading the file during the run catches the helper as written, before it is deleted.
        if (kor::Files().ReadFile(path, image)) helper.assign(image.begin(), image.end());
        exitCode = 0;
        return canRun;
    }
    int runs = 0;
    bool canRun = true;
    bool hidden = false;
    std::string path, arguments, folder;
    Bytes helper;
};

// An 8-byte header, then the 20-byte entries. The header holds a 16-bit byte count of the entries,
// a 16-bit entry size of 20 and a 32-bit claimed entry count; MapFileReading shows how the claimed
// count is limited.
std::string MapFile(uint32_t claimed, const std::vector<Bytes>& entries) {
    Bytes file(8, 0);
    kor::le::Put16(file.data(), static_cast<uint16_t>(entries.size() * 20));
    kor::le::Put16(file.data() + 2, 20);
    kor::le::Put32(file.data() + 4, claimed);
    for (const Bytes& e : entries)
        Append(file, e);
    return std::string(file.begin(), file.end());
}

} // namespace

TEST(E820Helper, CarriedImage) {
    Bytes image = kor::HelperImage();
    ASSERT_EQ(image.size(), kor::kHelperImageSize);
    EXPECT_EQ(image[0], 'M');
    EXPECT_EQ(image[1], 'Z');
    // Offset 8 holds the header size in 16-byte paragraphs.
    EXPECT_EQ(kor::le::Get16(image.data() + 8) * 16u, kor::kHelperHeaderSize);
    EXPECT_EQ(kor::le::Get16(image.data() + 0x14), 0x17); // entry right after the block
    // Offset 4 counts 512-byte pages and offset 2 the bytes used in the last one, so (pages − 1) ×
    // 512 + last is the file size.
    EXPECT_EQ((kor::le::Get16(image.data() + 4) - 1) * 512u + kor::le::Get16(image.data() + 2), image.size());
    kor::HelperParameters carried = kor::ReadHelperParameters(image);
    // These are the values the image carries before any run writes its own block.
    EXPECT_EQ(carried.EntrySegment, 0x4000);
    EXPECT_EQ(carried.EntryOffset, 0x638E);
    EXPECT_EQ(carried.DataSegment, 0x3000);
    EXPECT_EQ(carried.BiosOption, 3);
    EXPECT_EQ(carried.DebugFlag, 1);
    EXPECT_EQ(carried.BiosFile, "COMPAQ2.BIN");
    // The name starts at 512 + 9 and fills 14 bytes with its zero padding.
    EXPECT_EQ(std::memcmp(image.data() + 512 + 9, "COMPAQ2.BIN\0\0\0", 14), 0);
}

// Only a 32-bit system without a static table runs the helper; its block carries the routine's
// address and the convention of the firmware.
TEST(E820Helper, ParameterBlockByVendor) {
    struct Case {
        const char* name;
        std::vector<const char*> strings;
        size_t smapAt;
        bool compaqEntry;
        bool is64Bit;
        bool runs;
        std::vector<std::string> trace;
    };
    // CodeOffset is where the seven search bytes sit, plus 0x10 when the extra entry bytes follow.
    // Entry segment and offset address that image offset from segment 0xE000, so 0x18000 gives
    // F000:8000 and 0xF000 gives E000:F000; the data segment matches. BiosOption depends on the
    // vendor, and DebugFlag is written as 0 though the image carries 1.
    const Case cases[] = {
        {"Compaq",
         {"COMPAQ"},
         0x8000,
         true,
         false,
         true,
         {"BiosVendor=Compaq", "CodeOffset=0x00008010", "EntrySegment=0xE000", "EntryOffset=0x8010",
          "DataSegment=0xE000", "BiosOption=0x0003", "DebugFlag=0x00", "BiosFile=COMPAQ2.BIN"}},
        {"AMI UEFI",
         {"AMI", "IFE$"},
         0x18000,
         false,
         false,
         true,
         {"BiosVendor=AMI UEFI", "CodeOffset=0x00018000", "EntrySegment=0xF000", "EntryOffset=0x8000",
          "DataSegment=0xF000", "BiosOption=0x0001", "DebugFlag=0x00", "BiosFile=COMPAQ2.BIN"}},
        {"AMI Core8",
         {"AMI"},
         0x0F000,
         false,
         false,
         true,
         {"BiosVendor=AMI Core8", "CodeOffset=0x0000F000", "EntrySegment=0xE000", "EntryOffset=0xF000",
          "DataSegment=0xE000", "BiosOption=0x0000", "DebugFlag=0x00", "BiosFile=COMPAQ2.BIN"}},
        {"Award",
         {"Award"},
         0x18000,
         false,
         false,
         true,
         {"BiosVendor=Award", "CodeOffset=0x00018000", "EntrySegment=0xF000", "EntryOffset=0x8000",
          "DataSegment=0xF000", "BiosOption=0x0000", "DebugFlag=0x00", "BiosFile=COMPAQ2.BIN"}},
        {"Phoenix",
         {"Phoenix"},
         0x18000,
         false,
         false,
         true,
         {"BiosVendor=Phoenix", "CodeOffset=0x00018000", "EntrySegment=0xF000", "EntryOffset=0x8000",
          "DataSegment=0xF000", "BiosOption=0x0002", "DebugFlag=0x00", "BiosFile=COMPAQ2.BIN"}},
        {"Compaq without its entry", {"COMPAQ"}, 0x8000, false, false, false, {}},
        {"Insyde has no helper convention", {"Insyde"}, 0x18000, false, false, false, {}},
        {"no SMAP comparison", {"Award"}, 0, false, false, false, {}},
        {"64-bit system", {"Award"}, 0x18000, false, true, false, {}},
    };
    // RecordingProcesses never writes a map, so the file is written beforehand; its two entries
    // reach the map only when the helper ran.
    const std::string carriedMap = MapFile(2, {E820Entry(0, 0x9FC00, 1), E820Entry(0x100000, 0x3FF00000, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        UseOs(c.is64Bit);
        auto processes = std::make_unique<RecordingProcesses>();
        // The machine owns the runner once it is moved; the reference stays valid until the next
        // case replaces it.
        RecordingProcesses& runner = *processes;
        kor::CurrentMachine().processes = std::move(processes);
        Bytes image = VendorImage(c.strings);
        if (c.smapAt) Place(image, c.smapAt, Bytes{0x66, 0x81, 0xFA, 0x50, 0x41, 0x4D, 0x53});
        if (c.compaqEntry) Place(image, c.smapAt + 0x10, Bytes{0x66, 0x2E, 0x3B, 0x1E});
        f.Put(kor::kFirmwareImageAddress, image);
        TE820Base e820(*f.rw);
        // The temp folder must exist before the map file goes in.
        kor::Files().CreateFolders(e820.TempFolder);
        ASSERT_TRUE(kor::Files().WriteFile(e820.MapFilePath, carriedMap));

        EXPECT_EQ(e820.ReadMemoryMap(), c.runs);
        EXPECT_EQ(runner.runs, c.runs ? 1 : 0);
        EXPECT_EQ(f.Trace(), c.trace);
        // Without a run the map stays empty, though the map file exists.
        if (!c.runs) {
            EXPECT_EQ(e820.Map.count, 0u);
            continue;
        }
        EXPECT_EQ(runner.path, "C:\\Users\\User\\AppData\\Local\\Temp\\E820.EXE");
        EXPECT_EQ(runner.arguments, "E820.DAT");
        EXPECT_EQ(runner.folder, e820.TempFolder);
        EXPECT_TRUE(runner.hidden);
        ASSERT_EQ(runner.helper.size(), kor::kHelperImageSize);
        kor::HelperParameters written = kor::ReadHelperParameters(runner.helper);
        EXPECT_EQ(written.EntrySegment, e820.HelperParams.EntrySegment);
        EXPECT_EQ(written.EntryOffset, e820.HelperParams.EntryOffset);
        EXPECT_EQ(written.DataSegment, e820.HelperParams.DataSegment);
        EXPECT_EQ(written.BiosOption, e820.HelperParams.BiosOption);
        EXPECT_EQ(written.DebugFlag, 0);
        EXPECT_EQ(e820.Map.count, 2u);
        EXPECT_EQ(e820.Map.entries[1].length, 0x3FF00000u);
        // Both the helper and the map file are deleted after the read.
        EXPECT_FALSE(kor::Files().FileExists(e820.HelperPath));
        EXPECT_FALSE(kor::Files().FileExists(e820.MapFilePath));
    }
}

TEST(E820Helper, MapFileReading) {
    struct Case {
        const char* name;
        bool canRun;
        std::string file; // empty: no file
        uint32_t entries;
    };
    // 70 entries, 1 MiB apart, more than the 64 the map takes.
    std::vector<Bytes> seventy;
    for (uint32_t i = 0; i < 70; ++i)
        seventy.push_back(E820Entry(0x100000ull * i, 0x1000, 1));
    // The claimed count wins when it is smaller than the entries present, and is cut to them when
    // larger; a 2-byte file is too short for the header.
    const Case cases[] = {
        {"count field rules", true, MapFile(1, {E820Entry(0, 0x9FC00, 1), E820Entry(0x100000, 0x1000, 2)}),
         1},
        {"count beyond the file", true, MapFile(9, {E820Entry(0, 0x9FC00, 1)}), 1},
        {"at most 64", true, MapFile(70, seventy), 64},
        {"header only", true, MapFile(0, {}), 0},
        {"short file", true, std::string("\x14\x00", 2), 0},
        {"no map file", true, "", 0},
        {"helper not run", false, MapFile(1, {E820Entry(0, 0x9FC00, 1)}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        UseOs(false);
        auto processes = std::make_unique<RecordingProcesses>();
        // When RunAndWait reports failure the map file is not read, even though it holds a valid
        // entry.
        processes->canRun = c.canRun;
        kor::CurrentMachine().processes = std::move(processes);
        Bytes image = Image();
        Place(image, 0x1F000, "Award");
        // The seven search bytes at 0x18000 in the upper half give the helper a routine to call.
        Place(image, 0x18000, Bytes{0x66, 0x81, 0xFA, 0x50, 0x41, 0x4D, 0x53});
        f.Put(kor::kFirmwareImageAddress, image);
        TE820Base e820(*f.rw);
        kor::Files().CreateFolders(e820.TempFolder);
        if (!c.file.empty()) {
            ASSERT_TRUE(kor::Files().WriteFile(e820.MapFilePath, c.file));
        }
        EXPECT_EQ(e820.ReadMemoryMap(), c.entries > 0);
        EXPECT_EQ(e820.Map.count, c.entries);
        // The helper is deleted whatever the outcome.
        EXPECT_FALSE(kor::Files().FileExists(e820.HelperPath));
    }
}
