#pragma once
// TAcpiBase finds the ACPI root once (EBDA, BIOS area, below the top of low memory, the
// operating system's registry copy, the firmware memory map), lists every table reachable from
// it and copies the FADT's SMI command port and the MCFG base into the hardware-layer settings.
//
// Every walk is bounded: a table read is capped at kMaxTableBytes, the list at kMaxTables, an
// address already listed is not added again (an XSDT that lists itself ends), and the search
// inside one firmware memory-map entry covers at most kMaxEntryWindow bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "Hardware/HardwareSettings.h"

namespace kor {

class TReadWrite;

struct AcpiTableEntry {
    uint64_t address = 0;
    uint32_t length = 0; // the table's own length field (the RSDP entry: the RSDP length)
};

// Where the root was found.
enum AcpiSource : int32_t {
    kAcpiSourceBios = 0,
    kAcpiSourceEbda = 1,
    kAcpiSourceTopOfMemory = 2,
    kAcpiSourceRegistry = 3,
    kAcpiSourceMemoryMap = 4,
};

inline constexpr const char* kAcpiRegistryKey = "Hardware\\ACPI\\RSDT";

class TAcpiBase {
public:
    static constexpr uint32_t kMaxTableBytes = 0x100000;
    static constexpr size_t kMaxTables = 256;
    static constexpr uint64_t kMaxEntryWindow = 0x1000000;
    static constexpr size_t kMaxRegistryBytes = 2048;

    // Runs the discovery and, when a root was found, the walk.
    TAcpiBase(TReadWrite& hardware, HardwareSettings& settings);
    TAcpiBase(const TAcpiBase&) = delete;
    TAcpiBase& operator=(const TAcpiBase&) = delete;

    // First listed table whose header carries the signature; sets Current.
    bool FindTable(const char* signature);

    bool Found = false;
    int32_t Source = -1;
    bool XsdtInUse = false;
    std::vector<AcpiTableEntry> Tables;
    const AcpiTableEntry* Current = nullptr;

private:
    bool Discover();
    bool FromEbda();
    bool FromBiosArea();
    bool FromTopOfMemory();
    bool FromRegistry();
    bool FromMemoryMap();
    // Both RSDP passes over the hits of the window; downward windows go in 4 KiB pieces from the
    // top, each piece scanned upward.
    bool SearchRsdp(uint64_t start, uint64_t length, uint32_t step, bool downward);
    bool SearchTable(const char* signature, uint64_t start, uint64_t length, uint32_t step = 16);
    void Walk();
    // Adds an entry unless its address is listed already or the list is full.
    void Add(uint64_t address, uint32_t length);
    // Adds each non-zero address of a root table's entry array (4 or 8 bytes wide).
    void AddEntries(const std::vector<uint8_t>& table, uint32_t length, size_t width);
    bool Read(uint64_t address, void* out, uint32_t count);

    TReadWrite& m_hw;
    HardwareSettings& m_settings;
};

// The process-wide instance over the shared settings; created by start-up once the driver
// client opened its device, released at program end.
TAcpiBase* GetAcpiBase(TReadWrite& hardware);
TAcpiBase* CurrentAcpiBase();
void ReleaseAcpiBase();

} // namespace kor
