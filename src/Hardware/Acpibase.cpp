/*
 * Finds the ACPI root pointer by trying several firmware and operating-system sources in turn,
 * then lists every table reachable from it by reading physical memory through TReadWrite.
 * ForEachHit walks a window in pieces and hands each signature hit to a callback, which SearchRsdp
 * and SearchTable use to check candidates by checksum and record them with Add. Walk then reads
 * each listed header, follows root and FADT pointers, and writes the SMI command port and PCIe
 * base into the shared HardwareSettings.
 */
#include "Hardware/Acpibase.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "Config/DebugConsole.h"
#include "Hardware/E820base.h"
#include "Hardware/LittleEndian.h"
#include "Hardware/Readwrite.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

constexpr uint8_t kRsdpSignature[] = {'R', 'S', 'D', ' ', 'P', 'T', 'R', ' '};
// Hits kept for the second RSDP pass; a window full of signatures gives up the rest.
constexpr size_t kMaxRememberedHits = 4096;

// Clamps start + length to UINT64_MAX instead of wrapping, e.g. start 0xFFFFFFFFFFFFF000 with
// length 0x2000 gives UINT64_MAX, so windows near the top of the address space stay ordered.
uint64_t SaturatingEnd(uint64_t start, uint64_t length) {
    return length > UINT64_MAX - start ? UINT64_MAX : start + length;
}

// Calls found(hit) for every hit of the pattern whose address is a multiple of step inside
// [start, end); stops when found says so. Downward windows go in 4 KiB pieces from the top,
// each scanned upward.
bool ForEachHit(TReadWrite& hw, uint64_t start, uint64_t end, const uint8_t* pattern, size_t length,
                uint32_t step, bool downward, const std::function<bool(uint64_t)>& found) {
    // Returns true only when found accepted a hit. A hit at or past to belongs to the next piece
    // and ends this one, so no hit is reported twice.
    auto scanPiece = [&](uint64_t from, uint64_t to) {
        // A hit may start at the top of the piece and reach into the next one.
        uint64_t limit = std::min(SaturatingEnd(to, length - 1), end);
        for (uint64_t at = from; at < to;) {
            int64_t hit = hw.FindMemory(at, limit, pattern, length, step, 0);
            if (hit < 0 || static_cast<uint64_t>(hit) >= to) return false;
            if (found(static_cast<uint64_t>(hit))) return true;
            at = static_cast<uint64_t>(hit) + 1;
        }
        return false;
    };
    if (!downward) {
        constexpr uint64_t kPiece = 0x10000;
        for (uint64_t from = start; from < end; from = SaturatingEnd(from, kPiece)) {
            if (scanPiece(from, std::min(SaturatingEnd(from, kPiece), end))) return true;
        }
        return false;
    }
    constexpr uint64_t kPiece = 0x1000;
    for (uint64_t top = end; top > start;) {
        // The last piece may be short: with start 0x10000 and top 0x10800 the gap is 0x800, so
        // from is start and the loop ends after that piece.
        uint64_t from = top - start > kPiece ? top - kPiece : start;
        if (scanPiece(from, top)) return true;
        top = from;
    }
    return false;
}

TProcessObject<TAcpiBase> g_acpi(kObjAcpiBase);

} // namespace

TAcpiBase::TAcpiBase(TReadWrite& hardware, HardwareSettings& settings)
    : m_hw(hardware), m_settings(settings) {
    Found = Discover();
    if (Found) Walk();
}

bool TAcpiBase::Read(uint64_t address, void* out, uint32_t count) {
    return m_hw.ReadMemory(address, out, count);
}

void TAcpiBase::Add(uint64_t address, uint32_t length) {
    if (Tables.size() >= kMaxTables) return;
    for (const AcpiTableEntry& entry : Tables) {
        if (entry.address == address) return;
    }
    Tables.push_back({address, length});
}

void TAcpiBase::AddEntries(const std::vector<uint8_t>& table, uint32_t length, size_t width) {
    length = std::min<uint32_t>(length, static_cast<uint32_t>(table.size()));
    // The entry array starts right after the 36-byte standard header. Length is first cut to the
    // bytes actually held, so a header claiming more cannot read past the vector; length 52 with
    // width 8 gives two entries.
    if (length < 36) return;
    size_t count = (length - 36) / width;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* field = table.data() + 36 + i * width;
        uint64_t address = width == 4 ? le::Get32(field) : le::Get64(field);
        // Zero entries name no table; the length stays 0 until Walk reads the listed table's
        // header.
        if (address) Add(address, 0);
    }
}

bool TAcpiBase::SearchRsdp(uint64_t start, uint64_t length, uint32_t step, bool downward) {
    std::vector<uint64_t> hits;
    auto traceRoot = [](uint64_t address, uint32_t rootLength) {
        TraceLine("Build RSDP Address=" + HexText32(static_cast<uint32_t>(address)) +
                  ", Length=" + HexText32(rootLength));
    };
    uint64_t end = SaturatingEnd(start, length);
    bool accepted = ForEachHit(m_hw, start, end, kRsdpSignature, sizeof kRsdpSignature, step, downward,
                               [&](uint64_t hit) {
                                   // Every hit is remembered, even ones rejected below, so the
                                   // revision 0 pass can recheck them without scanning memory
                                   // again.
                                   if (hits.size() < kMaxRememberedHits) hits.push_back(hit);
                                   uint8_t rsdp[36];
                                   if (!Read(hit, rsdp, sizeof rsdp)) return false;
                                   // A version 2+ root needs its 36-byte extended checksum to sum
                                   // to zero and a revision byte (offset 15) of at least 2;
                                   // otherwise the search goes on.
                                   if (le::ByteSum(rsdp, 36) != 0 || rsdp[15] < 2) return false;
                                   uint32_t rootLength = le::Get32(rsdp + 20);
                                   // Offset 20 holds the root's own length, 24 the 64-bit XSDT
                                   // address and 16 the 32-bit RSDT address. The RSDT is listed
                                   // either way, and XsdtInUse later makes Walk ignore RSDT
                                   // entries.
                                   Add(hit, rootLength);
                                   if (m_settings.acpiDecodeXsdt) {
                                       Add(le::Get64(rsdp + 24), 0);
                                       XsdtInUse = true;
                                   }
                                   Add(le::Get32(rsdp + 16), 0);
                                   traceRoot(hit, rootLength);
                                   return true;
                               });
    if (accepted) return true;
    // Revision 0 roots carry only the 20-byte checksum and the RSDT.
    for (uint64_t hit : hits) {
        uint8_t rsdp[20];
        if (!Read(hit, rsdp, sizeof rsdp) || le::ByteSum(rsdp, 20) != 0) continue;
        Add(hit, 20);
        Add(le::Get32(rsdp + 16), 0);
        traceRoot(hit, 20);
        return true;
    }
    return false;
}

bool TAcpiBase::SearchTable(const char* signature, uint64_t start, uint64_t length, uint32_t step) {
    uint64_t end = SaturatingEnd(start, length);
    return ForEachHit(
        m_hw, start, end, reinterpret_cast<const uint8_t*>(signature), 4, step, false, [&](uint64_t hit) {
            uint8_t field[4];
            // The length field at offset 4 is checked before allocating, so a bogus value cannot
            // ask for more than kMaxTableBytes.
            if (!Read(hit + 4, field, 4)) return false;
            uint32_t tableLength = le::Get32(field);
            if (tableLength < 36 || tableLength > kMaxTableBytes) return false;
            std::vector<uint8_t> table(tableLength);
            if (!Read(hit, table.data(), tableLength) || le::ByteSum(table.data(), tableLength) != 0)
                return false;
            Add(hit, tableLength);
            return true;
        });
}

bool TAcpiBase::FromEbda() {
    uint8_t segment[2];
    // The BIOS data area word at 0x40E holds the EBDA segment; e.g. 0x9FC0 gives address 0x9FC00,
    // and only its first KiB is searched at 16-byte steps.
    if (!Read(0x40E, segment, 2)) return false;
    uint32_t start = uint32_t{le::Get16(segment)} * 16;
    if (!SearchRsdp(start, 1024, 16, false)) return false;
    TraceLine("ACPI EBDA: EBDAAddress=" + HexText32(start));
    Source = kAcpiSourceEbda;
    return true;
}

bool TAcpiBase::FromBiosArea() {
    // The 128 KiB BIOS read-only area from 0xE0000 to 0xFFFFF is searched at 16-byte steps.
    if (!SearchRsdp(0xE0000, 0x20000, 16, false)) return false;
    TraceLine("ACPI BIOS");
    Source = kAcpiSourceBios;
    return true;
}

bool TAcpiBase::FromTopOfMemory() {
    uint32_t top = m_hw.GetTopOfLowMemory();
    TraceLine("TopOfMemBelow4GB=" + HexText32(top));
    if (top == 0) return false;
    // Covers acpiTomRange bytes below the top of low memory, or everything from 0 when the range
    // exceeds top, byte by byte from the top down.
    uint64_t start = top > m_settings.acpiTomRange ? top - m_settings.acpiTomRange : 0;
    if (!SearchRsdp(start, top - start, 1, true)) return false;
    TraceLine("ACPI TOM");
    Source = kAcpiSourceTopOfMemory;
    return true;
}

bool TAcpiBase::FromRegistry() {
    IRegistry& registry = Registry();
    std::string key = kAcpiRegistryKey;
    // Descends three key levels, always taking the first subkey, then reads the first value there;
    // any empty level fails.
    for (int level = 0; level < 3; ++level) {
        std::vector<std::string> subKeys = registry.SubKeys(Hive::LocalMachine, key, RegView::Default);
        if (subKeys.empty()) return false;
        key += "\\" + subKeys.front();
    }
    std::vector<std::string> names = registry.ValueNames(Hive::LocalMachine, key, RegView::Default);
    RegValue value;
    if (names.empty() ||
        !registry.ReadValue(Hive::LocalMachine, key, names.front(), RegView::Default, value)) {
        return false;
    }
    std::vector<uint8_t>& copy = value.data;
    if (copy.size() > kMaxRegistryBytes) copy.resize(kMaxRegistryBytes);
    // The copy must hold the 36-byte header and at least one 4-byte entry, because offset 36 is
    // read as the first entry address.
    if (copy.size() < 40) return false;
    std::string signature(copy.begin(), copy.begin() + 4);
    if (signature != "RSDT" && signature != "XSDT") return false;
    uint32_t first = le::Get32(copy.data() + 36);
    TraceLine("Reg " + signature + " Address[0]=" + HexText32(first));
    // Looks in a 128 KiB window starting 64 KiB below the first entry, aligned down to 256 bytes;
    // e.g. 0x7FEE1234 gives start 0x7FED1200.
    uint64_t start = (first >= 0x10000 ? first - 0x10000 : 0) & ~uint64_t{0xFF};
    if (!SearchRsdp(start, 0x20000, 1, false) && !SearchTable(signature.c_str(), start, 0x20000)) {
        // When neither the root pointer nor the root table turns up in memory, the registry copy's
        // own entries are listed, using its length field at offset 4. The source still counts as
        // found.
        AddEntries(copy, le::Get32(copy.data() + 4), signature == "RSDT" ? 4 : 8);
    }
    Source = kAcpiSourceRegistry;
    return true;
}

bool TAcpiBase::FromMemoryMap() {
    TE820Base& e820 = GetE820Base(m_hw);
    if (!e820.ReadMemoryMap()) return false;
    // Types 3 and 4 of the firmware memory map are the ACPI reclaimable and ACPI NVS ranges; all
    // type 3 entries are tried before any type 4 entry.
    for (uint32_t type : {3u, 4u}) {
        for (uint32_t n = 0;; ++n) {
            std::optional<MemoryMapEntry> entry = e820.FindMapEntry(type, n);
            if (!entry) break;
            uint64_t length = std::min(entry->length, kMaxEntryWindow);
            if (SearchRsdp(entry->base, length, 1, false) || SearchTable("XSDT", entry->base, length) ||
                SearchTable("RSDT", entry->base, length)) {
                TraceLine("ACPI E8");
                Source = kAcpiSourceMemoryMap;
                return true;
            }
        }
    }
    return false;
}

bool TAcpiBase::Discover() {
    // Short-circuit order sets the precedence: the first source that succeeds sets Source, and the
    // rest are not tried.
    return FromEbda() || FromBiosArea() || FromTopOfMemory() || FromRegistry() || FromMemoryMap();
}

void TAcpiBase::Walk() {
    // Indexed rather than range-for, because Add appends during the loop, which would invalidate
    // iterators; appended tables are walked in their turn.
    for (size_t i = 0; i < Tables.size(); ++i) {
        uint64_t address = Tables[i].address;
        uint8_t header[36];
        if (!Read(address, header, sizeof header)) continue;
        if (std::memcmp(header, "RSD ", 4) == 0) continue;
        uint32_t length = le::Get32(header + 4);
        Tables[i].length = length;
        std::string signature(reinterpret_cast<const char*>(header), 4);
        TraceLine("Build " + signature + " Address=" + HexText64(address) + ", Length=" + HexText32(length));
        if (length <= 36) continue; // nothing after the header
        uint32_t readLength = std::min(length, kMaxTableBytes);
        std::vector<uint8_t> table(readLength);
        if (!Read(address, table.data(), readLength)) continue;
        if (signature == "RSDT") {
            if (!XsdtInUse) AddEntries(table, readLength, 4);
        } else if (signature == "XSDT") {
            AddEntries(table, readLength, 8);
        } else if (signature == "FACP") {
            // Offset 48 of the FADT is the SMI command port field; only its low 16 bits are kept.
            if (readLength >= 50) m_settings.smiCommandPort = le::Get16(table.data() + 48);
            // A zero FACS or DSDT field names no table (ACPI 2.0 firmware may fill only the 64-bit ones).
            for (size_t at : {36, 40}) {
                uint32_t field = at + 4 <= readLength ? le::Get32(table.data() + at) : 0;
                if (field) Add(field, 0);
            }
        } else if (signature == "MCFG") {
            // One 16-byte allocation after the 44-byte header, else no base.
            if (length >= 44 + 16) m_settings.pcieBaseAddress = le::Get32(table.data() + 44);
        }
    }
}

bool TAcpiBase::FindTable(const char* signature) {
    for (const AcpiTableEntry& entry : Tables) {
        uint8_t header[4];
        if (!Read(entry.address, header, sizeof header)) continue;
        if (std::memcmp(header, signature, 4) == 0) {
            // Each call rereads the four header bytes from memory. Current points into Tables, so
            // it stays usable only while Tables is not resized.
            Current = &entry;
            return true;
        }
    }
    return false;
}

TAcpiBase* GetAcpiBase(TReadWrite& hardware) {
    return g_acpi.GetOrCreate({kObjReadWrite, kObjHardwareSettings}, [&] {
        return std::make_unique<TAcpiBase>(hardware, SharedHardwareSettings());
    });
}

TAcpiBase* CurrentAcpiBase() {
    return g_acpi.Current();
}

void ReleaseAcpiBase() {
    g_acpi.Release();
}

} // namespace kor
