#pragma once
// Sparse simulated physical memory: 4 KiB pages created on first write; bytes never written read
// as 0xFF like an empty bus. The number of pages is bounded, so a script writing across the address
// space runs out of simulated memory instead of the host's.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kor {

struct ProfileSmbios;
struct ProfileAcpi;

class PhysicalMemory {
public:
    void Read(uint64_t address, uint8_t* out, size_t length) const;
    // False when a new page past the limit was needed; the bytes before it are written.
    bool Write(uint64_t address, const uint8_t* in, size_t length);
    bool Write(uint64_t address, const std::vector<uint8_t>& bytes) {
        return Write(address, bytes.data(), bytes.size());
    }
    size_t PageCount() const { return m_pages.size(); }
    void SetPageLimit(size_t pages) { m_pageLimit = pages; }

    static constexpr uint64_t kPage = 4096;
    static constexpr size_t kDefaultPageLimit = (256u << 20) / kPage;

private:
    size_t m_pageLimit = kDefaultPageLimit;
    std::unordered_map<uint64_t, std::unique_ptr<std::array<uint8_t, kPage>>> m_pages;
};

// Where the simulated firmware puts its tables.
inline constexpr uint64_t kSmbiosEntryAddress = 0xF0000;
inline constexpr uint64_t kSmbiosTableAddress = 0xF0800;
inline constexpr uint64_t kAcpiTablesAddress = 0x7FF00000;

// A real SMBIOS 2.x entry point ("_SM_" with "_DMI_") and structure table (types 0, 1, 2, 4 and
// the end record) built from the profile's strings.
void BuildSmbios(const ProfileSmbios& smbios, PhysicalMemory& memory);
// RSDP, RSDT, XSDT (revision 2 and later), FADT and, with a base, MCFG, all with valid checksums.
void BuildAcpi(const ProfileAcpi& acpi, PhysicalMemory& memory);
// The 8-bit sum rule of both table families: the byte that makes bytes sum to zero.
uint8_t ChecksumByte(const uint8_t* bytes, size_t length);

} // namespace kor
