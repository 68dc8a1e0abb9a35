/*
 * Finds the SMBIOS entry point in physical memory, copies the structure table it points to, and
 * walks that copy to give structures and their strings. Read scans the BIOS area in 16-byte steps
 * and falls back to the top of low memory in 1-byte steps. Only a checksummed entry leads to
 * copying TableLength bytes from TableAddress. FindStructure and String then index only the copy,
 * so lookups after construction do not touch the driver.
 */
#include "Survey/Smbiosbase.h"

#include "Config/DebugConsole.h"
#include "Hardware/Readwrite.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/OsVersion.h"

namespace kor {

// Strings are numbered from 1 after the formatted area, and each ends with a zero byte. For k=2
// over "ab\0cd\0\0" it skips "ab" and returns "cd". Reaching the empty string first means the list
// has ended, so a k past the last string returns empty.
std::string SmbiosStructure::String(uint8_t k) const {
    if (!m_data || k == 0) return {};
    size_t at = m_formatted;
    for (size_t i = 1; at < m_size; ++i) {
        size_t end = at;
        while (end < m_size && m_data[end] != 0)
            ++end;
        if (end == at) return {}; // the empty string that closes the area
        if (i == k) return std::string(reinterpret_cast<const char*>(m_data + at), end - at);
        at = end + 1;
    }
    return {};
}

TSmbiosBase::TSmbiosBase() {
    if (!CurrentMachine().Transport()) return;
    TReadWrite* hardware = GetReadWrite(TOsVersion().OsKind);
    if (hardware) Read(*hardware);
}

TSmbiosBase::TSmbiosBase(TReadWrite* hardware) {
    if (hardware) Read(*hardware);
}

void TSmbiosBase::Read(TReadWrite& hardware) {
    if (!hardware.DeviceOpen()) return;
    // The BIOS area is searched first; the top of low memory is tried only when that search fails,
    // and a zero top gives up.
    if (!FindEntry(hardware, kBiosAreaStart, kBiosAreaStart + kBiosAreaLength, 16)) {
        uint64_t top = hardware.GetTopOfLowMemory();
        if (top == 0 || !FindEntry(hardware, top, top + kLowTopSearchLength, 1)) return;
    }
    // The copy is zero-filled to TableLength first. A zero-length table skips the read and still
    // counts as found, with an empty copy.
    m_table.assign(m_tableLength, 0);
    if (m_tableLength != 0 && !hardware.ReadMemory(m_tableAddress, m_table.data(), m_tableLength)) {
        LogLine("SMBIOS table cannot be read");
        m_table.clear();
        return;
    }
    m_found = 1;
}

bool TSmbiosBase::FindEntry(TReadWrite& hardware, uint64_t start, uint64_t end, uint32_t alignment) {
    static constexpr uint8_t kAnchor[4] = {'_', 'S', 'M', '_'};
    // A hit that cannot be read or fails the checksum resumes the search one alignment step past
    // it, so a stray anchor does not end the search.
    for (uint64_t from = start; from < end;) {
        int64_t hit = hardware.FindMemory(from, end, kAnchor, sizeof kAnchor, alignment, 0);
        if (hit < 0) return false;
        uint8_t entry[kEntryLength];
        if (hardware.ReadMemory(static_cast<uint64_t>(hit), entry, kEntryLength)) {
            uint8_t sum = 0;
            for (uint8_t b : entry)
                sum = static_cast<uint8_t>(sum + b);
            if (sum == 0) {
                m_entryAddress = static_cast<uint64_t>(hit);
                // Fields are little-endian: the table length is at 0x16 and the table address at
                // 0x18. The version packs byte 6 as major and byte 7 as minor: 2.7 gives 2*16+7 =
                // 0x27.
                m_tableLength = static_cast<uint16_t>(entry[0x16] | entry[0x17] << 8);
                m_tableAddress = static_cast<uint32_t>(entry[0x18] | entry[0x19] << 8 | entry[0x1A] << 16 |
                                                       static_cast<uint32_t>(entry[0x1B]) << 24);
                m_version = static_cast<uint8_t>(entry[6] * 16 + entry[7]);
                return true;
            }
        }
        from = static_cast<uint64_t>(hit) + alignment;
    }
    return false;
}

SmbiosStructure TSmbiosBase::FindStructure(uint8_t type, size_t n) const {
    const size_t length = m_table.size();
    size_t at = 0;
    while (at + 2 <= length) {
        size_t formatted = m_table[at + 1];
        // Byte 1 of each structure is its formatted length; a structure whose formatted area runs
        // past the table end stops the walk.
        if (formatted > length - at) break; // cut off by the table end
        // The string area ends at the first pair of zero bytes, or at the table end.
        size_t end = at + formatted;
        while (end + 1 < length && !(m_table[end] == 0 && m_table[end + 1] == 0))
            ++end;
        // next skips the double zero; when the table ends before one is found, next is the table
        // length and the walk stops after this structure.
        size_t next = end + 1 < length ? end + 2 : length;
        // n counts down only on matching types, so n=1 returns the second structure of that type.
        if (m_table[at] == type && n-- == 0)
            return SmbiosStructure(m_table.data() + at, formatted, next - at);
        at = next;
    }
    return {};
}

std::string TSmbiosBase::GetStructureString(const SmbiosStructure& structure, uint8_t k) {
    return structure.String(k);
}

std::string TSmbiosBase::StructureText(uint8_t type, size_t offset) const {
    SmbiosStructure s = FindStructure(type);
    return s ? Trim(s.String(s.Byte(offset))) : std::string();
}

std::string TSmbiosBase::GetBaseBoardProduct() const {
    return StructureText(2, 5);
}

} // namespace kor
