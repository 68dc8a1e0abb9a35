#pragma once
// The SMBIOS structure table, found through its entry point in physical memory and copied out
// with the hardware driver client. One object per use; the copy goes with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

class TReadWrite;

// One structure inside a table copy: its formatted area and its string area. Every access stays
// inside the copy; an empty view stands for "no such structure".
class SmbiosStructure {
public:
    SmbiosStructure() = default;
    SmbiosStructure(const uint8_t* data, size_t formatted, size_t size)
        : m_data(data), m_formatted(formatted), m_size(size) {}

    explicit operator bool() const { return m_data != nullptr; }
    // Bytes of the formatted area; 0 beyond it (a field the structure's version lacks).
    uint8_t Byte(size_t offset) const { return offset < m_formatted ? m_data[offset] : 0; }
    uint16_t Word(size_t offset) const { return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8); }
    // String number k (from 1) in the string area; empty for 0 or a number past the last string.
    std::string String(uint8_t k) const;

private:
    const uint8_t* m_data = nullptr;
    size_t m_formatted = 0; // formatted length, within the copy
    size_t m_size = 0;      // formatted area and string area, within the copy
};

class TSmbiosBase {
public:
    // Reads through the process-wide driver client when the machine has a hardware channel.
    TSmbiosBase();
    // Reads through the given client; null or a client without an open device gives no table.
    explicit TSmbiosBase(TReadWrite* hardware);

    bool Found() const { return m_found != 0; }
    uint64_t EntryAddress() const { return m_entryAddress; }
    uint16_t TableLength() const { return m_tableLength; }
    uint32_t TableAddress() const { return m_tableAddress; }
    uint8_t Version() const { return m_version; }

    // The n-th (from 0) structure of the type in table order.
    SmbiosStructure FindStructure(uint8_t type, size_t n = 0) const;
    static std::string GetStructureString(const SmbiosStructure& structure, uint8_t k);
    // String byte `offset` of the first structure of the type, trimmed; empty when there is none.
    std::string StructureText(uint8_t type, size_t offset) const;
    // The first type 2 structure's product (string byte 5), trimmed.
    std::string GetBaseBoardProduct() const;

    // Where the entry point search looks.
    static constexpr uint64_t kBiosAreaStart = 0xE0000;
    static constexpr uint64_t kBiosAreaLength = 0x20000;
    static constexpr uint64_t kLowTopSearchLength = 16u << 20;
    static constexpr uint32_t kEntryLength = 31;

private:
    void Read(TReadWrite& hardware);
    // The first hit in [start, end) on the alignment whose 31 bytes add up to 0; false when none.
    bool FindEntry(TReadWrite& hardware, uint64_t start, uint64_t end, uint32_t alignment);

    uint8_t m_found = 0;
    uint64_t m_entryAddress = 0;
    std::vector<uint8_t> m_table;
    uint16_t m_tableLength = 0;
    uint32_t m_tableAddress = 0;
    uint8_t m_version = 0;
};

} // namespace kor
