/*
 * Rebuilds the firmware memory map from the 128 KiB image read at 0xE0000 through the driver
 * client. ReadMemoryMap reads the image, and ScanImage picks a decoder from a vendor string in the
 * upper 64 KiB: either a scan for a table of fixed-size entries or the Phoenix routine's own
 * tables. When that yields nothing on a 32-bit OS, RunLegacyHelper patches the carried DOS
 * helper's parameter block, runs it from the temp folder and reads the map file it leaves. Each of
 * these paths fills the Map member, which FindMapEntry and FormatMemoryMap then read. One reader
 * per process is kept as a process object beside the driver client.
 */
#include "Hardware/E820base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "Config/DebugConsole.h"
#include "Hardware/Interpreter.h"
#include "Hardware/LittleEndian.h"
#include "Hardware/Readwrite.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// The firmware's comparison of EDX with "SMAP" (cmp edx, 'PAMS') inside its memory-map routine.
constexpr uint8_t kSmapCompare[] = {0x66, 0x81, 0xFA, 0x50, 0x41, 0x4D, 0x53};
// The Compaq routine's entry (cmp ebx, cs:[...]) near the SMAP comparison.
constexpr uint8_t kCompaqEntry[] = {0x66, 0x2E, 0x3B, 0x1E};
// Offset of the upper 64 KiB (physical 0xF0000) inside the image. Vendor strings are searched only
// there, and Phoenix routine pointers are offsets from it.
constexpr uint32_t kUpperHalf = 0x10000;
constexpr const char* kHelperArgument = "E820.DAT";
// The helper's map file is an 8-byte header whose second 32-bit word is the entry count. It is
// followed by 20-byte entries (64-bit base, 64-bit length, 32-bit type), as ReadMapFile reads
// them.
constexpr size_t kMapFileHeader = 8;
constexpr size_t kMapFileEntry = 20;

// Searches [from, to) of the image, with to clipped to the image size, and returns the absolute
// offset of the first match. It returns npos when there is no match, or when the window is empty
// or shorter than the pattern. Example: from 0x10000 with a match 5 bytes in gives 0x10005.
size_t FindBytes(const std::vector<uint8_t>& image, size_t from, size_t to, const void* pattern,
                 size_t length) {
    to = std::min(to, image.size());
    if (from >= to || to - from < length) return std::string_view::npos;
    std::string_view hay(reinterpret_cast<const char*>(image.data()) + from, to - from);
    size_t at = hay.find(std::string_view(static_cast<const char*>(pattern), length));
    return at == std::string_view::npos ? at : from + at;
}

// The text without its terminating zero, anywhere in offsets 0x10000 to 0x1FFFF.
bool UpperHas(const std::vector<uint8_t>& image, const char* text) {
    return FindBytes(image, kUpperHalf, kFirmwareImageSize, text, std::strlen(text)) !=
           std::string_view::npos;
}

size_t EntrySize(E820Form form) {
    switch (form) {
    case E820Form::Entry24:
        return 24;
    case E820Form::Entry20:
        return 20;
    case E820Form::Entry9:
        return 9;
    }
    // Reached only for a value outside the three forms.
    return 20;
}

// Entry9 holds a 32-bit base, a 32-bit length and a type byte. The other forms read a 64-bit base
// and length and a 32-bit type at 16, so the last four bytes of an Entry24 are not read. Example:
// Entry9 with type byte 0x81 and length 3 gives type 1 and length 3 MiB.
MemoryMapEntry Decode(const uint8_t* p, E820Form form) {
    MemoryMapEntry e;
    if (form == E820Form::Entry9) {
        e.base = le::Get32(p);
        e.length = le::Get32(p + 4);
        e.type = p[8];
        if (e.type & 0x80) { // base and length count in MiB
            e.base *= 0x100000;
            e.length *= 0x100000;
            e.type &= 0x7F;
        }
    } else {
        e.base = le::Get64(p);
        e.length = le::Get64(p + 8);
        e.type = le::Get32(p + 16);
    }
    return e;
}

// Zero-length entries contain nothing. Comparing address - base with length avoids the overflow
// that base + length could hit near 2^64.
bool Inside(uint64_t address, const MemoryMapEntry& e) {
    return e.length && address >= e.base && address - e.base < e.length;
}

bool OverlapsTaken(const MemoryMap& map, const MemoryMapEntry& e) {
    // The last byte of the new entry, clamped to 2^64-1 when base + length - 1 would wrap. A zero
    // length tests only the base.
    uint64_t last = e.length ? e.base + std::min(e.length - 1, UINT64_MAX - e.base) : e.base;
    for (uint32_t i = 0; i < map.count; ++i) {
        if (Inside(e.base, map.entries[i]) || Inside(last, map.entries[i])) return true;
    }
    return false;
}

// Sixteen uppercase, zero-padded hex digits: 0x9FC00 gives 000000000009FC00.
std::string Hex16Digits(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

// Once 64 entries are held, the entry is dropped and false is returned. DecodePhoenixRoutine stops
// on that false, while the other callers bound their own loops.
bool MemoryMap::Add(const MemoryMapEntry& entry) {
    if (count >= kCapacity) return false;
    entries[count++] = entry;
    return true;
}

std::string MemoryTypeName(uint32_t type) {
    static const char* const kNames[] = {"1:Available", "2:Reserved", "3:ACPI Reclaim", "4:ACPI NVS",
                                         "5:Unusuable"};
    // Types 1 to 5 index the table. 0 and anything above 5 get the number followed by ":Unknown".
    if (type >= 1 && type <= 5) return kNames[type - 1];
    return std::to_string(type) + ":Unknown";
}

// Slides byte by byte through [from, to) looking for a start entry: Available, at base 0, with a
// length from 4 KiB up to just under 1 MiB. From there it takes consecutive entries while each has
// type 1 to 5 and neither of its ends falls inside an entry already taken. With skipEmpty, slots
// whose first 16 bytes are zero are skipped. A run of more than five entries is kept. A shorter
// run is discarded, and the scan resumes where that run stopped. When nothing qualifies, it
// returns false with an empty map.
bool ScanMemoryTable(const std::vector<uint8_t>& image, uint32_t from, uint32_t to, E820Form form,
                     bool skipEmpty, MemoryMap& map) {
    const size_t size = EntrySize(form);
    const size_t end = std::min<size_t>(to, image.size());
    const uint8_t* bytes = image.data();
    auto empty = [&](size_t at) { return le::Get64(bytes + at) == 0 && le::Get64(bytes + at + 8) == 0; };
    map.Clear();
    for (size_t pos = from; pos + size <= end;) {
        MemoryMapEntry first = Decode(bytes + pos, form);
        // Example: Entry20 with base 0, length 0x9FC00 and type 1 qualifies. Length 0x100000 or
        // type 2 moves the scan on by one byte.
        if (first.base != 0 || first.length < 4096 || first.length >= 0x100000 || first.type != 1) {
            ++pos;
            continue;
        }
        map.Add(first);
        size_t next = pos + size;
        while (map.count < MemoryMap::kCapacity) {
            if (skipEmpty) {
                while (next + size <= end && empty(next))
                    next += size;
            }
            if (next + size > end) break;
            MemoryMapEntry e = Decode(bytes + next, form);
            if (e.type < 1 || e.type > 5 || OverlapsTaken(map, e)) break;
            map.Add(e);
            next += size;
        }
        // A start entry plus five followers gives six entries, which is accepted. A start entry
        // plus four is not.
        if (map.count > 5) return true;
        map.Clear();
        // Resuming at next skips the bytes already decoded in the rejected run. next is always at
        // least pos + size, so the scan advances.
        pos = next;
    }
    return false;
}

// Finds the Phoenix memory-map routine by its SMAP comparison and checks instruction bytes at
// fixed offsets from it. From their 16-bit operands it takes the addresses of a run limit (n1), a
// 32-bit block bitmap, a record count (n2) and the record table. The map then holds base memory,
// the rest below 640 KiB as reserved, one reserved range per run of clear bitmap bits, and up to
// n2 records in KiB. Any mismatch returns false.
bool DecodePhoenixRoutine(const std::vector<uint8_t>& image, uint16_t baseKiB, MemoryMap& map) {
    map.Clear();
    size_t s = FindBytes(image, 0, image.size(), kSmapCompare, sizeof kSmapCompare);
    // 136 bytes from the match covers the furthest operand read, at 134 and 135.
    if (s == std::string_view::npos || s + 136 > image.size()) return false;
    const uint8_t* code = image.data() + s;
    // A pointer in the routine is an offset into its 64 KiB segment, the upper half of the image.
    auto pointer = [&](size_t at, size_t need, size_t& out) {
        // Example: operand 0x1234 gives image offset 0x11234, which is physical 0xF1234.
        out = size_t{le::Get16(code + at)} + kUpperHalf;
        return out + need <= image.size();
    };
    size_t p = 0;
    if (le::Get32(code + 19) != 0x0EB60F66 || !pointer(23, 1, p)) return false;
    uint32_t n1 = image[p];
    if (le::Get32(code + 59) != 0x0280BE66) return false;
    if (le::Get16(code + 72) != 0xA166 || !pointer(74, 4, p)) return false;
    uint32_t bitmap = le::Get32(image.data() + p);
    if (le::Get32(code + 111) != 0x06B70F66 || !pointer(115, 2, p)) return false;
    uint32_t n2 = le::Get16(image.data() + p);
    if (le::Get32(code + 128) != 0x0ADB6BFF) return false;
    size_t records = 0;
    if (code[132] == 0xBE) {
        if (!pointer(133, 0, records)) return false;
    } else if (le::Get16(code + 132) == 0xC381) {
        if (!pointer(134, 0, records)) return false;
    } else {
        return false;
    }

    const uint64_t kiB = 1024;
    // Example: baseKiB 639 gives 0 to 0x9FC00 as available, then 0x400 bytes at 0x9FC00 as
    // reserved. At 640 KiB or more, no reserved gap is added.
    map.Add({0, baseKiB * kiB, 1});
    if (baseKiB < 640) map.Add({baseKiB * kiB, (640 - uint64_t{baseKiB}) * kiB, 2});
    // Clear bits of the bitmap are reserved 8 KiB blocks from 768 KiB up; each run is one range.
    uint32_t run = 0;
    // Example: bitmap 0xFFFFFFF0 has bits 0 to 3 clear, which gives one 32 KiB range at 0xC0000.
    // n1 caps how many runs are added.
    for (uint32_t bit = 0; bit < 32 && run < n1;) {
        if (bitmap >> bit & 1) {
            ++bit;
            continue;
        }
        uint32_t first = bit;
        while (bit < 32 && !(bitmap >> bit & 1))
            ++bit;
        map.Add({(768 + 8 * uint64_t{first}) * kiB, 8 * uint64_t{bit - first} * kiB, 2});
        ++run;
    }
    // Each record is 10 bytes: a 32-bit base in KiB, a 32-bit length in KiB, and a type byte at 8.
    // The list ends at a zero base after the first record, at the image end, or when the map is
    // full.
    for (uint32_t r = 0; r < n2; ++r) {
        size_t at = records + 10 * size_t{r};
        if (at + 10 > image.size()) break;
        const uint8_t* rec = image.data() + at;
        if (r > 0 && le::Get32(rec) == 0) break;
        if (!map.Add({le::Get32(rec) * kiB, le::Get32(rec + 4) * kiB, rec[8]})) break;
    }
    return map.count > 0;
}

// The helper and its map file live in the temp folder, with a trailing backslash added. An empty
// folder name becomes a lone backslash.
TE820Base::TE820Base(TReadWrite& hardware) : m_hw(hardware) {
    TempFolder = Shell().GetSpecialFolder(SpecialFolder::Temp);
    if (TempFolder.empty() || TempFolder.back() != '\\') TempFolder += '\\';
    HelperPath = TempFolder + "E820.EXE";
    MapFilePath = TempFolder + kHelperArgument;
}

// The scan runs first. The helper runs only when the scan found nothing and the OS is not 64-bit.
// A failed image read returns false with Map already cleared.
bool TE820Base::ReadMemoryMap() {
    Map.Clear();
    std::vector<uint8_t> image(kFirmwareImageSize);
    if (!m_hw.ReadMemory(kFirmwareImageAddress, image.data(), kFirmwareImageSize)) return false;
    if (!ScanImage(image) && !CurrentMachine().OsInfo().Is64BitOs()) RunLegacyHelper(image);
    return Map.count > 0;
}

// Vendor strings are tried in a fixed order, so an image holding both "AMI" and "Award" is treated
// as AMI. "IFE$" selects 24-byte entries for AMI, and 9-byte entries otherwise. Insyde tries
// 24-byte entries, then 20-byte. Compaq scans the whole image and skips empty slots. Phoenix needs
// the base-memory word at physical 0x413. With no known vendor, BiosVendor is cleared.
bool TE820Base::ScanImage(const std::vector<uint8_t>& image) {
    const uint32_t upper = kUpperHalf, whole = kFirmwareImageSize;
    if (UpperHas(image, "AMI")) {
        bool uefi = UpperHas(image, "IFE$");
        BiosVendor = uefi ? "AMI UEFI" : "AMI Core8";
        return ScanMemoryTable(image, upper, whole, uefi ? E820Form::Entry24 : E820Form::Entry9, false, Map);
    }
    if (UpperHas(image, "Award")) {
        BiosVendor = "Award";
        return ScanMemoryTable(image, upper, whole, E820Form::Entry20, false, Map);
    }
    if (UpperHas(image, "Insyde")) {
        BiosVendor = "Insyde";
        return ScanMemoryTable(image, upper, whole, E820Form::Entry24, false, Map) ||
               ScanMemoryTable(image, upper, whole, E820Form::Entry20, false, Map);
    }
    if (UpperHas(image, "COMPAQ")) {
        BiosVendor = "Compaq";
        return ScanMemoryTable(image, 0, whole, E820Form::Entry20, true, Map);
    }
    if (UpperHas(image, "Phoenix")) {
        BiosVendor = "Phoenix";
        uint8_t base[2] = {};
        if (!m_hw.ReadMemory(0x413, base, sizeof base)) return false;
        return DecodePhoenixRoutine(image, le::Get16(base), Map);
    }
    BiosVendor.clear();
    return false;
}

// Stores the SMAP comparison's offset as CodeOffset; for Compaq, it uses the routine entry found
// within the 32 bytes after it. It then writes that address and the vendor's option into the
// helper's block and runs the helper. Here Phoenix is tested before Compaq, unlike in ScanImage.
// The exit code is not checked, so success rests on the map file. Once the helper is written, both
// files are deleted whatever the outcome.
bool TE820Base::RunLegacyHelper(const std::vector<uint8_t>& image) {
    size_t code = FindBytes(image, 0, image.size(), kSmapCompare, sizeof kSmapCompare);
    if (code == std::string_view::npos) return false;
    CodeOffset = static_cast<uint32_t>(code);
    std::vector<uint8_t> helper = HelperImage();
    HelperParameters params = ReadHelperParameters(helper);
    bool segmentIsData = false;
    if (UpperHas(image, "AMI")) {
        bool uefi = UpperHas(image, "IFE$");
        BiosVendor = uefi ? "AMI UEFI" : "AMI Core8";
        params.BiosOption = uefi ? 1 : 0;
        segmentIsData = true;
    } else if (UpperHas(image, "Award")) {
        BiosVendor = "Award";
        params.BiosOption = 0;
        segmentIsData = true;
    } else if (UpperHas(image, "Phoenix")) {
        BiosVendor = "Phoenix";
        params.BiosOption = 2;
        params.DataSegment = 0xF000;
    } else if (UpperHas(image, "COMPAQ")) {
        BiosVendor = "Compaq";
        params.BiosOption = 3;
        params.DataSegment = 0xE000;
        size_t entry = FindBytes(image, code, code + 32, kCompaqEntry, sizeof kCompaqEntry);
        if (entry == std::string_view::npos) return false;
        CodeOffset = static_cast<uint32_t>(entry);
    } else {
        return false;
    }
    // Example: CodeOffset 0x1A2B3 is physical 0xFA2B3, which gives segment 0xF000 and offset
    // 0xA2B3. Masking CodeOffset works because 0xE0000 is 64 KiB aligned.
    params.EntrySegment = static_cast<uint16_t>(((CodeOffset + kFirmwareImageAddress) >> 16) * 0x1000);
    params.EntryOffset = static_cast<uint16_t>(CodeOffset & 0xFFFF);
    // AMI and Award use the routine's own segment for data. Phoenix and Compaq keep the fixed
    // segments set above.
    if (segmentIsData) params.DataSegment = params.EntrySegment;
    params.DebugFlag = 0;
    WriteHelperParameters(helper, params);
    HelperParams = params;
    TraceLine("BiosVendor=" + BiosVendor);
    TraceLine("CodeOffset=" + HexText32(CodeOffset));
    TraceLine("EntrySegment=" + HexText16(params.EntrySegment));
    TraceLine("EntryOffset=" + HexText16(params.EntryOffset));
    TraceLine("DataSegment=" + HexText16(params.DataSegment));
    TraceLine("BiosOption=" + HexText16(params.BiosOption));
    TraceLine("DebugFlag=" + HexText8(params.DebugFlag));
    TraceLine("BiosFile=" + params.BiosFile);

    IFileSystem& files = Files();
    if (!files.WriteFile(HelperPath,
                         std::string_view(reinterpret_cast<const char*>(helper.data()), helper.size()))) {
        LogTagged("E820 helper", "cannot write " + HelperPath, kColourRed);
        return false;
    }
    uint32_t exitCode = 0;
    bool ran =
        CurrentMachine().Processes().RunAndWait(HelperPath, kHelperArgument, TempFolder, true, exitCode);
    if (!ran) LogTagged("E820 helper", "cannot run " + HelperPath, kColourRed);
    // The map file is read only when the run started. If the file is absent, this gives false.
    bool read = ran && ReadMapFile();
    files.DeleteFile(HelperPath);
    files.DeleteFile(MapFilePath);
    return read;
}

bool TE820Base::ReadMapFile() {
    std::string data;
    // The helper writes from one 64 KiB segment; more entries than the map holds are left out.
    if (!Files().ReadFile(MapFilePath, data, 0x10000)) return false;
    if (data.size() < kMapFileHeader) return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    // The smallest of the header's count, the map capacity and the number of whole entries in the
    // file. Example: a header claiming 100 in a 208-byte file reads 10.
    size_t count = std::min<size_t>(
        {le::Get32(bytes + 4), MemoryMap::kCapacity, (data.size() - kMapFileHeader) / kMapFileEntry});
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + kMapFileHeader + i * kMapFileEntry;
        Map.Add({le::Get64(e), le::Get64(e + 8), le::Get32(e + 16)});
    }
    return Map.count > 0;
}

// n counts down on each match of the type, so n 0 returns the first match and n 1 the second.
std::optional<MemoryMapEntry> TE820Base::FindMapEntry(uint32_t type, uint32_t n) const {
    for (uint32_t i = 0; i < Map.count; ++i) {
        if (Map.entries[i].type == type && n-- == 0) return Map.entries[i];
    }
    return std::nullopt;
}

bool TE820Base::FormatMemoryMap(std::vector<std::string>& lines) const {
    if (Map.count == 0) return false;
    lines.push_back(kMemoryMapHeader);
    for (uint32_t i = 0; i < Map.count; ++i) {
        const MemoryMapEntry& e = Map.entries[i];
        lines.push_back(std::to_string(i) + "\t" + Hex16Digits(e.base) + "  " + Hex16Digits(e.length) + "  " +
                        MemoryTypeName(e.type));
    }
    return true;
}

namespace {
TProcessObject<TE820Base> g_e820(kObjE820Base);
} // namespace

TE820Base& GetE820Base(TReadWrite& hardware) {
    TE820Base* reader =
        g_e820.GetOrCreate({kObjReadWrite}, [&] { return std::make_unique<TE820Base>(hardware); });
    // Whether the cached reader is reused depends on the identity of the client object.
    if (&reader->Hardware() == &hardware) return *reader;
    // Asked about another driver client: the cached reader belongs to the old one.
    g_e820.Release();
    return *g_e820.GetOrCreate({kObjReadWrite}, [&] { return std::make_unique<TE820Base>(hardware); });
}

void ReleaseE820Base() {
    g_e820.Release();
}

void InstallFirmwareServices(TReadWrite& hardware) {
    // The reader is fetched on every call, so each script listing reads the firmware image again.
    SetScriptMemoryMapSource([&hardware](std::vector<std::string>& lines) {
        TE820Base& reader = GetE820Base(hardware);
        reader.ReadMemoryMap();
        return reader.FormatMemoryMap(lines);
    });
    // The source holds the driver client: it goes when the client goes.
    ProcessObjects().Created(kObjFirmwareServices, {kObjReadWrite}, [] { RemoveFirmwareServices(); });
}

// Also runs from the process-object callback registered in InstallFirmwareServices.
void RemoveFirmwareServices() {
    SetScriptMemoryMapSource(nullptr);
    ReleaseE820Base();
    ProcessObjects().Release(kObjFirmwareServices);
}

} // namespace kor
