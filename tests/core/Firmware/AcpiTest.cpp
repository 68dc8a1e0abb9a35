// ACPI discovery and walk over small memory images in the stand-in device.
#include <gtest/gtest.h>

#include <algorithm>

#include "FirmwareFixture.h"
#include "Hardware/Acpibase.h"
#include "Platform/Machine.h"

using namespace kortest;
using kor::TAcpiBase;

namespace {

// Physical addresses of the tables below 2 GiB, far enough apart that no table overlaps the next.
constexpr uint32_t kRsdt = 0x7FF00000, kXsdt = 0x7FF00100, kFadt = 0x7FF00200, kMcfg = 0x7FF00400;

// Addresses in the order the walk listed the tables, which the tests compare as the discovery
// order.
std::vector<uint64_t> Addresses(const TAcpiBase& acpi) {
    std::vector<uint64_t> out;
    for (const auto& entry : acpi.Tables)
        out.push_back(entry.address);
    return out;
}

// RSDT and XSDT both listing the FADT and the MCFG table.
void PutTables(FirmwareFixture& f) {
    f.Put(kRsdt, Table("RSDT", Addresses32({kFadt, kMcfg})));
    f.Put(kXsdt, Table("XSDT", Addresses64({kFadt, kMcfg})));
    // The FADT carries SMI command port 0xB2 and the 60-byte MCFG one allocation at 0xE0000000;
    // the tests read these values back from the settings.
    f.Put(kFadt, Fadt(0xB2));
    f.Put(kMcfg, Mcfg(60, 0xE0000000));
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The registry source reads a table copy from this key; the copy's first entry is what the Reg
// trace line prints as Address[0].
void PutRegistryCopy(const Bytes& copy) {
    kor::RegWriteBinary(kor::Registry(), kor::Hive::LocalMachine,
                        "Hardware\\ACPI\\RSDT\\KORVEL\\KORSIMUL\\00000001", "00000000", copy);
}

} // namespace

// Each source is tried in order; the one that holds the root wins even when later ones have one too.
TEST(AcpiDiscovery, SourcesInOrder) {
    struct Case {
        const char* name;
        int32_t source;
        std::string trace;
    };
    const Case cases[] = {
        {"ebda", kor::kAcpiSourceEbda, "ACPI EBDA: EBDAAddress=0x0009FC00"},
        {"bios", kor::kAcpiSourceBios, "ACPI BIOS"},
        {"tom", kor::kAcpiSourceTopOfMemory, "ACPI TOM"},
        {"registry", kor::kAcpiSourceRegistry, "Reg RSDT Address[0]=0x7FF00200"},
    };
    for (size_t first = 0; first < std::size(cases); ++first) {
        SCOPED_TRACE(cases[first].name);
        // The fixture's own ACPI and SMBIOS tables are switched off so only the bytes placed here
        // count, and the top of low memory is set for the top-of-memory source.
        FirmwareFixture f("[ACPI]\nPresent=0\n[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=0x7F000000\n");
        PutTables(f);
        // The word 0x9FC0 stored at 0x40E is a segment: times 16 it gives the EBDA base 0x9FC00,
        // and the root below sits 0x20 into it.
        f.Put(0x40E, {0xC0, 0x9F}); // EBDA at 0x9FC00
        // Roots in every source from this case on; earlier sources hold none.
        if (first <= 0) f.Put(0x9FC20, Rsdp(2, kRsdt, kXsdt));
        if (first <= 1) f.Put(0xE0040, Rsdp(2, kRsdt, kXsdt));
        // 0x7EFFF003 lies in the highest 4 KiB piece under TopOfLowMemory 0x7F000000.
        if (first <= 2) f.Put(0x7EFFF003, Rsdp(2, kRsdt, kXsdt)); // step 1: any byte address
        // The registry always holds a copy, so the last case finds its root only there.
        PutRegistryCopy(Table("RSDT", Addresses32({kFadt, kMcfg})));
        TAcpiBase acpi(*f.rw, f.settings);
        EXPECT_TRUE(acpi.Found);
        EXPECT_EQ(acpi.Source, cases[first].source);
        auto trace = f.Trace();
        EXPECT_TRUE(Has(trace, cases[first].trace));
        // The top-of-memory line is traced only when the search gets as far as that source, which
        // happens from the third case on.
        EXPECT_EQ(Has(trace, "TopOfMemBelow4GB=0x7F000000"), first >= 2);
        // Every case walks the same tables, so the settings match whichever source won.
        EXPECT_EQ(f.settings.smiCommandPort, 0xB2);
        EXPECT_EQ(f.settings.pcieBaseAddress, 0xE0000000);
    }
}

TEST(AcpiDiscovery, NothingAnywhereLeavesSettings) {
    FirmwareFixture f;
    // The preset base survives because no MCFG is found, while smiCommandPort reads 0.
    f.settings.pcieBaseAddress = 0xC0000000;
    TAcpiBase acpi(*f.rw, f.settings);
    EXPECT_FALSE(acpi.Found);
    EXPECT_TRUE(acpi.Tables.empty());
    EXPECT_EQ(f.settings.smiCommandPort, 0);
    EXPECT_EQ(f.settings.pcieBaseAddress, 0xC0000000);
    EXPECT_FALSE(acpi.FindTable("FACP"));
    EXPECT_EQ(acpi.Current, nullptr);
    // The search still reaches the top-of-memory step and traces a zero top.
    EXPECT_TRUE(Has(f.Trace(), "TopOfMemBelow4GB=0x00000000"));
}

// Downward: 4 KiB pieces from the top, each scanned upward.
TEST(AcpiDiscovery, TopOfMemoryTakesHighestPieceFirst) {
    FirmwareFixture f("[ACPI]\nPresent=0\n[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=0x7F000000\n");
    PutTables(f);
    // The highest piece runs from 0x7EFFF000 to 0x7F000000. Scanning it upward meets 0x7EFFF100
    // before 0x7EFFF800, and the lower piece at 0x7EFFD000 is never reached.
    const uint32_t lowPiece = 0x7EFFD010, highPieceLow = 0x7EFFF100, highPieceHigh = 0x7EFFF800;
    f.Put(lowPiece, Rsdp(2, kRsdt, kXsdt));
    f.Put(highPieceHigh, Rsdp(2, kRsdt, kXsdt));
    f.Put(highPieceLow, Rsdp(2, kRsdt, kXsdt));
    TAcpiBase acpi(*f.rw, f.settings);
    ASSERT_TRUE(acpi.Found);
    EXPECT_EQ(acpi.Tables.front().address, highPieceLow);
    // Length 0x24 is the 36 bytes of a revision 2 root.
    EXPECT_TRUE(Has(f.Trace(), "Build RSDP Address=0x7EFFF100, Length=0x00000024"));
}

// Pass 1 looks at every hit before pass 2 accepts a revision 0 root; that root gives only the RSDT.
TEST(AcpiDiscovery, RevisionZeroOnlyInSecondPass) {
    struct Case {
        const char* name;
        bool newerRootToo;
    };
    for (const Case& c : {Case{"revision 0 alone", false}, Case{"revision 2 later in the window", true}}) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        PutTables(f);
        Bytes old = Rsdp(0, kRsdt);
        old.resize(36, 0x5A); // bytes after a 20-byte root break the 36-byte sum
        f.Put(0xE0000, old);
        if (c.newerRootToo) f.Put(0xE1000, Rsdp(2, kRsdt, kXsdt));
        TAcpiBase acpi(*f.rw, f.settings);
        ASSERT_TRUE(acpi.Found);
        if (c.newerRootToo) {
            // The root at 0xE1000 is chosen even though the older one at 0xE0000 comes first in
            // the window.
            EXPECT_EQ(acpi.Tables.front().address, 0xE1000u);
            EXPECT_TRUE(acpi.XsdtInUse);
            continue;
        }
        EXPECT_FALSE(acpi.XsdtInUse);
        // A revision 0 root names only the RSDT, so the list is the root, the RSDT and its two
        // tables.
        EXPECT_EQ(Addresses(acpi), (std::vector<uint64_t>{0xE0000, kRsdt, kFadt, kMcfg}));
        EXPECT_EQ(acpi.Tables.front().length, 20u);
        EXPECT_TRUE(Has(f.Trace(), "Build RSDP Address=0x000E0000, Length=0x00000014"));
    }
}

// With ACPIDecodeXSDT the RSDT is listed but not expanded; without it the XSDT is never touched.
TEST(AcpiWalk, XsdtOrRsdtNoTableTwice) {
    struct Case {
        bool decodeXsdt;
        std::vector<uint64_t> tables;
    };
    const Case cases[] = {
        {true, {0xE0000, kXsdt, kRsdt, kFadt, kMcfg}},
        {false, {0xE0000, kRsdt, kFadt, kMcfg}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decodeXsdt);
        FirmwareFixture f;
        PutTables(f);
        f.Put(0xE0000, Rsdp(2, kRsdt, kXsdt));
        f.settings.acpiDecodeXsdt = c.decodeXsdt;
        TAcpiBase acpi(*f.rw, f.settings);
        EXPECT_EQ(acpi.XsdtInUse, c.decodeXsdt);
        EXPECT_EQ(Addresses(acpi), c.tables);
        // The XSDT length 0x34 is a 36-byte header plus two 8-byte entries.
        EXPECT_EQ(Has(f.Trace(), "Build XSDT Address=0x000000007FF00100, Length=0x00000034"), c.decodeXsdt);
    }
}

TEST(AcpiWalk, TraceLinesAndLengths) {
    FirmwareFixture f;
    PutTables(f);
    f.Put(0xE0000, Rsdp(2, kRsdt, kXsdt));
    TAcpiBase acpi(*f.rw, f.settings);
    EXPECT_EQ(acpi.Source, kor::kAcpiSourceBios);
    // Default settings decode the XSDT. The RSDT line follows with length 0x2C, the header plus
    // two 4-byte entries, and the FACP and MCFG are built once.
    EXPECT_EQ(f.Trace(), (std::vector<std::string>{
                             "Build RSDP Address=0x000E0000, Length=0x00000024",
                             "ACPI BIOS",
                             "Build XSDT Address=0x000000007FF00100, Length=0x00000034",
                             "Build RSDT Address=0x000000007FF00000, Length=0x0000002C",
                             "Build FACP Address=0x000000007FF00200, Length=0x00000074",
                             "Build MCFG Address=0x000000007FF00400, Length=0x0000003C",
                         }));
    ASSERT_TRUE(acpi.FindTable("MCFG"));
    EXPECT_EQ(acpi.Current->address, kMcfg);
    EXPECT_EQ(acpi.Current->length, 60u);
    // The root is found under its signature with a trailing space and keeps its 36-byte length.
    ASSERT_TRUE(acpi.FindTable("RSD "));
    EXPECT_EQ(acpi.Current->length, 36u);
    EXPECT_FALSE(acpi.FindTable("APIC"));
    EXPECT_EQ(acpi.Current->address, 0xE0000u); // a failed search keeps the last one
}

TEST(AcpiWalk, FadtAndMcfgValues) {
    struct Case {
        const char* name;
        Bytes fadt;
        Bytes mcfg;
        uint16_t port;
        int64_t pcieBase;
    };
    // The port is the low 16 bits, so 0x123400B2 gives 0x00B2. An MCFG needs 60 bytes, the 44
    // before the first entry plus one 16-byte allocation, so sizes 44 and 59 give -1. Only the low
    // 32 bits of the base are taken, so 0x10F0000000 yields 0xF0000000.
    const Case cases[] = {
        {"port is the low 16 bits", Fadt(0x123400B2), Mcfg(60, 0xE0000000), 0x00B2, 0xE0000000},
        {"MCFG without an allocation", Fadt(0xB2), Mcfg(44, 0), 0xB2, -1},
        {"MCFG one byte short", Fadt(0xB2), Mcfg(59, 0), 0xB2, -1},
        {"only the low half of the base", Fadt(0xB2), Mcfg(76, 0x10F0000000ull), 0xB2, 0xF0000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        f.Put(0xE0000, Rsdp(2, kRsdt, kXsdt));
        // Only the XSDT is placed; the RSDT that the root names holds nothing here.
        f.Put(kXsdt, Table("XSDT", Addresses64({kFadt, kMcfg})));
        f.Put(kFadt, c.fadt);
        f.Put(kMcfg, c.mcfg);
        TAcpiBase acpi(*f.rw, f.settings);
        EXPECT_EQ(f.settings.smiCommandPort, c.port);
        EXPECT_EQ(f.settings.pcieBaseAddress, c.pcieBase);
    }
}

// The FADT leads on to the FACS and the DSDT; a zero field names no table.
TEST(AcpiWalk, FadtAddsFacsAndDsdt) {
    FirmwareFixture f;
    f.Put(0xE0000, Rsdp(2, kRsdt, kXsdt));
    f.Put(kXsdt, Table("XSDT", Addresses64({kFadt})));
    f.Put(kFadt, Fadt(0xB2, 0x7FF01000, 0x7FF02000));
    f.Put(0x7FF01000, Table("FACS", Bytes(28, 0)));
    f.Put(0x7FF02000, Table("DSDT", Bytes(100, 0)));
    TAcpiBase acpi(*f.rw, f.settings);
    // The RSDT is listed because the root names it, though nothing is placed there; the FACS and
    // DSDT follow the FADT.
    EXPECT_EQ(Addresses(acpi), (std::vector<uint64_t>{0xE0000, kXsdt, kRsdt, kFadt, 0x7FF01000, 0x7FF02000}));
    ASSERT_TRUE(acpi.FindTable("DSDT"));
    // 136 is the DSDT's 36-byte header plus its 100 bytes of body.
    EXPECT_EQ(acpi.Current->length, 136u);

    FirmwareFixture g;
    g.Put(0xE0000, Rsdp(2, kRsdt, kXsdt));
    g.Put(kXsdt, Table("XSDT", Addresses64({kFadt})));
    g.Put(kFadt, Fadt(0xB2, 0, 0));
    TAcpiBase zero(*g.rw, g.settings);
    EXPECT_EQ(Addresses(zero), (std::vector<uint64_t>{0xE0000, kXsdt, kRsdt, kFadt}));
}

// Broken tables end the walk: no hang, no huge read, the list stays bounded.
TEST(AcpiWalk, BrokenTablesStayBounded) {
    struct Case {
        const char* name;
        Bytes xsdt;
        size_t most;
    };
    Bytes huge = Table("XSDT", Addresses64({kFadt}), -1);
    // Offset 4 is the length field, set here to 0xFFFFFFFF.
    kor::le::Put32(huge.data() + 4, 0xFFFFFFFF);
    Bytes many = Table("XSDT", [] {
        // 1000 entries above 4 GiB, 4 KiB apart, more than kMaxTables allows.
        std::vector<uint64_t> list;
        for (uint64_t i = 0; i < 1000; ++i)
            list.push_back(0x100000000ull + 0x1000 * i);
        return Addresses64(list);
    }());
    // A self-listing XSDT adds only the FADT after the root, XSDT and RSDT, for 4; a length below
    // the header ends its list, for 3.
    const Case cases[] = {
        {"points at itself", Table("XSDT", Addresses64({kXsdt, kXsdt, kFadt})), 4},
        {"huge length", huge, TAcpiBase::kMaxTables},
        {"length below a header", Table("XSDT", Addresses64({kFadt}), 8), 3},
        {"out of range entries", Table("XSDT", Addresses64({0xFFFFFFFFFFFFF000ull, 0x8000000000000000ull})),
         5},
        {"more entries than the list holds", many, TAcpiBase::kMaxTables},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        f.Put(0xE0000, Rsdp(2, kRsdt, kXsdt));
        f.Put(kXsdt, c.xsdt);
        f.Put(kFadt, Fadt(0xB2));
        TAcpiBase acpi(*f.rw, f.settings);
        EXPECT_TRUE(acpi.Found);
        EXPECT_LE(acpi.Tables.size(), c.most);
        auto addresses = Addresses(acpi);
        std::sort(addresses.begin(), addresses.end());
        // After sorting, no two neighbours may be equal, so no table is listed twice.
        EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
    }
}

// The registry copy: the root near its first table, else the table itself, else its own list.
TEST(AcpiDiscovery, RegistryCopy) {
    struct Case {
        const char* name;
        bool rootInWindow;
        bool tableInWindow;
        Bytes copy;
        bool found;
        std::vector<uint64_t> tables;
    };
    // The RSDT copy holds a zero entry, which the copied-list case skips.
    const Bytes rsdtCopy = Table("RSDT", Addresses32({kFadt, 0, kMcfg}));
    const Bytes xsdtCopy = Table("XSDT", Addresses64({kFadt, kMcfg}));
    // 0x7FEF8001 lies below the first entry 0x7FF00200; a root found there lists everything from
    // it. With nothing in memory, the copy's own entries are walked.
    const Case cases[] = {
        {"root near the table", true, true, rsdtCopy, true, {0x7FEF8001, kXsdt, kRsdt, kFadt, kMcfg}},
        {"table itself", false, true, xsdtCopy, true, {kXsdt, kFadt, kMcfg}},
        {"copied list", false, false, rsdtCopy, true, {kFadt, kMcfg}},
        {"other signature", true, true, Table("FACP", Addresses32({kFadt})), false, {}},
        {"too short for an address", true, true, Bytes{'R', 'S', 'D', 'T'}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareFixture f;
        f.Put(kFadt, Fadt(0xB2));
        f.Put(kMcfg, Mcfg(60, 0xE0000000));
        if (c.tableInWindow) {
            f.Put(kRsdt, Table("RSDT", Addresses32({kFadt, kMcfg})));
            f.Put(kXsdt, Table("XSDT", Addresses64({kFadt, kMcfg})));
        }
        if (c.rootInWindow) f.Put(0x7FEF8001, Rsdp(2, kRsdt, kXsdt));
        PutRegistryCopy(c.copy);
        TAcpiBase acpi(*f.rw, f.settings);
        EXPECT_EQ(acpi.Found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(acpi.Source, kor::kAcpiSourceRegistry);
        EXPECT_EQ(Addresses(acpi), c.tables);
        std::string signature(c.copy.begin(), c.copy.begin() + 4);
        // The trace prints the copy's signature and its first entry, the FADT.
        EXPECT_TRUE(Has(f.Trace(), "Reg " + signature + " Address[0]=0x7FF00200"));
        EXPECT_EQ(f.settings.pcieBaseAddress, 0xE0000000);
    }
}

// Start-up's instance walks the stand-in firmware's own tables into the shared settings.
TEST(AcpiShared, StartupInstanceFillsSharedSettings) {
    FirmwareFixture f("[ACPI]\nMcfgBase=0xF0000000\nSmiCommandPort=0xB0\n[SMBIOS]\nPresent=0\n");
    // Shared settings are reset before and after so other tests see their defaults.
    kor::ResetSharedHardwareSettings();
    // GetAcpiBase builds the start-up instance from the fixture's [ACPI] values. CurrentAcpiBase
    // returns that instance until ReleaseAcpiBase clears it.
    TAcpiBase* acpi = kor::GetAcpiBase(*f.rw);
    ASSERT_NE(acpi, nullptr);
    EXPECT_EQ(kor::CurrentAcpiBase(), acpi);
    EXPECT_EQ(acpi->Source, kor::kAcpiSourceBios);
    EXPECT_TRUE(acpi->FindTable("FACP"));
    EXPECT_EQ(kor::SharedHardwareSettings().smiCommandPort, 0xB0);
    EXPECT_EQ(kor::SharedHardwareSettings().pcieBaseAddress, 0xF0000000);
    kor::ReleaseAcpiBase();
    EXPECT_EQ(kor::CurrentAcpiBase(), nullptr);
    kor::ResetSharedHardwareSettings();
}
