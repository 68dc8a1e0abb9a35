#pragma once
// TE820Base rebuilds the firmware memory map (the E820 map) from the firmware image at
// 0xE0000-0xFFFFF: a static table found by scanning, the Phoenix routine's own tables, or, on
// 32-bit Windows only, a carried 16-bit helper that calls the firmware routine and writes a map file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kor {

class TReadWrite;

struct MemoryMapEntry {
    uint64_t base = 0;
    uint64_t length = 0;
    uint32_t type = 0;
};

struct MemoryMap {
    static constexpr uint32_t kCapacity = 64;
    uint32_t count = 0;
    std::array<MemoryMapEntry, kCapacity> entries{};

    bool Add(const MemoryMapEntry& entry);
    void Clear() { count = 0; }
};

// "1:Available" ... "5:Unusuable"; other values "<n>:Unknown".
std::string MemoryTypeName(uint32_t type);

// The image the memory map is built from: 128 KiB from physical 0xE0000.
inline constexpr uint64_t kFirmwareImageAddress = 0xE0000;
inline constexpr uint32_t kFirmwareImageSize = 0x20000;

// The scans over an image, exposed for the tests and the fuzz target. window is [from, to).
enum class E820Form { Entry24, Entry20, Entry9 };
bool ScanMemoryTable(const std::vector<uint8_t>& image, uint32_t from, uint32_t to, E820Form form,
                     bool skipEmpty, MemoryMap& map);
// The Phoenix routine's tables; baseKiB is the base-memory size at physical 0x413.
bool DecodePhoenixRoutine(const std::vector<uint8_t>& image, uint16_t baseKiB, MemoryMap& map);

// The legacy helper's parameter block.
struct HelperParameters {
    uint16_t EntrySegment = 0x4000;
    uint16_t EntryOffset = 0x638E;
    uint16_t DataSegment = 0x3000;
    uint16_t BiosOption = 3;
    uint8_t DebugFlag = 1;
    std::string BiosFile = "COMPAQ2.BIN";
};
inline constexpr size_t kHelperImageSize = 1108;
inline constexpr size_t kHelperHeaderSize = 512;
inline constexpr size_t kHelperParamsSize = 23;
// The carried helper image with its parameter block as shipped.
std::vector<uint8_t> HelperImage();
void WriteHelperParameters(std::vector<uint8_t>& image, const HelperParameters& params);
HelperParameters ReadHelperParameters(const std::vector<uint8_t>& image);

class TE820Base {
public:
    // The temporary folder comes from the machine's shell.
    explicit TE820Base(TReadWrite& hardware);
    TE820Base(const TE820Base&) = delete;
    TE820Base& operator=(const TE820Base&) = delete;

    // Rebuilds Map; true when it holds at least one entry.
    bool ReadMemoryMap();
    // The n-th entry (from 0) of that type in map order.
    std::optional<MemoryMapEntry> FindMapEntry(uint32_t type, uint32_t n) const;
    // Header and one line per entry; false when the map is empty.
    bool FormatMemoryMap(std::vector<std::string>& lines) const;

    TReadWrite& Hardware() { return m_hw; }

    std::string HelperPath;
    std::string MapFilePath;
    std::string TempFolder;
    MemoryMap Map;
    uint32_t CodeOffset = 0;
    std::string BiosVendor;
    HelperParameters HelperParams;

private:
    bool ScanImage(const std::vector<uint8_t>& image);
    bool RunLegacyHelper(const std::vector<uint8_t>& image);
    bool ReadMapFile();

    TReadWrite& m_hw;
};

inline constexpr const char* kMemoryMapHeader = "Range       Address             Length          Type";

// The process-wide reader over that client (made again when another client is given).
TE820Base& GetE820Base(TReadWrite& hardware);
void ReleaseE820Base();

// Lets the E820 script command list the memory map read through that client.
void InstallFirmwareServices(TReadWrite& hardware);
void RemoveFirmwareServices();

} // namespace kor
