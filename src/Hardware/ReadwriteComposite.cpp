// Operations built on the driver requests: indexed port pairs, PCI Express configuration through
// the memory-mapped window, the PCI device walk, memory pattern search, the window base
// detection, CPUID and processor selection.
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Hardware/Readwrite.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kor {
namespace {

constexpr uint8_t kCapPciExpress = 0x10;

bool ClassMatches(uint32_t value, uint32_t classCode) {
    value &= 0xFFFFFF;
    if (value == classCode) return true;
    // One byte, or the byte pairs 0-1, 1-2 and 0-2, replaced by 0xFF.
    static constexpr uint32_t kMasks[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF};
    for (uint32_t mask : kMasks) {
        if (value == ((classCode & ~mask) | mask)) return true;
    }
    return false;
}

bool DeviceMatches(uint32_t value, uint32_t id) {
    return value == id || value == ((id & 0xFFFF0000) | 0xFFFF) || value == ((id & 0xFFFF) | 0xFFFF0000);
}

} // namespace

uint32_t TReadWrite::ReadIndexed(uint16_t indexPort, uint16_t dataPort, uint8_t offset, int bits) {
    if (bits == 8) {
        if (!WritePort8(indexPort, offset)) return ReadPort8(dataPort); // the value field as it stands
        return ReadPort8(dataPort);
    }
    int bytes = bits == 16 ? 2 : 4;
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        if (!WritePort8(indexPort, static_cast<uint8_t>(offset + i))) return bytes == 2 ? 0xFFFF : 0x0000FFFF;
        value |= uint32_t{ReadPort8(dataPort)} << (8 * i);
    }
    return value;
}

bool TReadWrite::WriteIndexed(uint16_t indexPort, uint16_t dataPort, uint8_t offset, uint32_t value,
                              int bits) {
    int bytes = bits == 8 ? 1 : bits == 16 ? 2 : 4;
    for (int i = 0; i < bytes; ++i) {
        if (!WritePort8(indexPort, static_cast<uint8_t>(offset + i))) return false;
        if (!WritePort8(dataPort, static_cast<uint8_t>(value >> (8 * i)))) return false;
    }
    return true;
}

uint32_t TReadWrite::ReadPcieConfig(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                                    int bits) {
    uint32_t mask = bits == 8 ? 0xFF : bits == 16 ? 0xFFFF : 0xFFFFFFFF;
    if (m_PcieBase == -1) {
        if (offset >= 256) return mask;
        if (bits == 8) return ReadPciConfig8(bus, device, function, offset);
        if (bits == 16) return ReadPciConfig16(bus, device, function, offset);
        return ReadPciConfig32(bus, device, function, offset);
    }
    m_lastPcieAddress = static_cast<uint64_t>(m_PcieBase) + bus * 0x100000ull + device * 0x8000ull +
                        function * 0x1000ull + (offset & 0xFFC);
    m_lastPcieLane = offset & 3;
    uint32_t dword = 0xFFFFFFFF;
    if (!ReadMemory(m_lastPcieAddress, &dword, 4, MemoryWidth::Dword)) return mask;
    return (dword >> (8 * m_lastPcieLane)) & mask;
}

bool TReadWrite::WritePcieConfig(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                                 uint32_t value, int bits) {
    if (m_PcieBase == -1) {
        if (offset >= 256) return false;
        if (bits == 8) return WritePciConfig8(bus, device, function, offset, static_cast<uint8_t>(value));
        if (bits == 16) return WritePciConfig16(bus, device, function, offset, static_cast<uint16_t>(value));
        return WritePciConfig32(bus, device, function, offset, value);
    }
    m_lastPcieAddress = static_cast<uint64_t>(m_PcieBase) + bus * 0x100000ull + device * 0x8000ull +
                        function * 0x1000ull + (offset & 0xFFC);
    m_lastPcieLane = offset & 3;
    uint32_t dword = value;
    if (bits != 32) {
        if (!ReadMemory(m_lastPcieAddress, &dword, 4, MemoryWidth::Dword)) return false;
        uint32_t mask = (bits == 8 ? 0xFFu : 0xFFFFu) << (8 * m_lastPcieLane);
        dword = (dword & ~mask) | ((value << (8 * m_lastPcieLane)) & mask);
    }
    return WriteMemory(m_lastPcieAddress, &dword, 4, MemoryWidth::Dword);
}

bool TReadWrite::FindPciFunction(const PciVisit& visit) {
    for (uint32_t bus = 0; bus < 256; ++bus) {
        for (uint8_t device = 0; device < 32; ++device) {
            uint8_t b = static_cast<uint8_t>(bus);
            uint32_t functions = SlotFunctions(b, device);
            for (uint8_t function = 0; function < functions; ++function) {
                uint32_t id = ReadPciConfig32(b, device, function, 0);
                if (id == 0xFFFFFFFF || id == 0) continue;
                if (visit(b, device, function, id)) return true;
            }
        }
    }
    return false;
}

uint32_t TReadWrite::FindPciDevice(uint32_t value, uint32_t index, int mode) {
    uint32_t hits = 0, found = 0xFFFF;
    FindPciFunction([&](uint8_t bus, uint8_t device, uint8_t function, uint32_t id) {
        bool match = mode == 0 ? DeviceMatches(value, id)
                               : ClassMatches(value, ReadPciConfig32(bus, device, function, 8) >> 8);
        if (!match || hits++ != index) return false;
        found = uint32_t{bus} << 8 | uint32_t{device} << 3 | function;
        return true;
    });
    return found;
}

int64_t TReadWrite::FindMemory(uint64_t start, uint64_t end, const uint8_t* pattern, size_t length,
                               uint32_t alignment, uint32_t index) {
    if (!pattern || length == 0 || end <= start || length > 4096) return -1;
    if (alignment == 0) alignment = 1;
    constexpr uint64_t kChunk = 0x10000;
    // A refused read is split down to pieces of this many hit positions: a hardware model that
    // knows only a few small areas (the firmware tables it placed) refuses every read reaching
    // past them. A hit whose bytes end within a piece of an area's end is not found that way.
    constexpr uint64_t kSmallestPiece = 16;
    std::vector<uint8_t> buffer(kChunk + length);
    uint32_t hits = 0;
    int64_t found = -1;
    // Hits starting in [from, to); false when the read of their bytes and of every piece failed.
    std::function<bool(uint64_t, uint64_t)> scan = [&](uint64_t from, uint64_t to) {
        const uint64_t bytes = to - from + length - 1;
        if (ReadMemory(from, buffer.data(), static_cast<uint32_t>(bytes))) {
            for (uint64_t at = (alignment - (from % alignment)) % alignment; at < to - from;
                 at += alignment) {
                if (std::memcmp(buffer.data() + at, pattern, length) == 0 && hits++ == index) {
                    found = static_cast<int64_t>(from + at);
                    return true;
                }
            }
            return false;
        }
        if (to - from <= kSmallestPiece) return false;
        // Pieces start on multiples of their size, where such areas start.
        uint64_t middle = from + (to - from) / 2;
        if (middle - middle % kSmallestPiece > from) middle -= middle % kSmallestPiece;
        return scan(from, middle) || scan(middle, to);
    };
    const uint64_t first = (start + alignment - 1) / alignment * alignment;
    for (uint64_t chunk = first; chunk < end && end - chunk >= length; chunk += kChunk) {
        // Hits start up to the chunk's end and must lie wholly below end.
        if (scan(chunk, std::min<uint64_t>(chunk + kChunk, end - length + 1))) return found;
    }
    return -1;
}

uint32_t TReadWrite::SlotFunctions(uint8_t bus, uint8_t device) {
    // An empty slot answers all ones, which would read as a multi-function header; a device
    // always implements function 0, so an empty function 0 ends the slot after one request.
    uint32_t id = ReadPciConfig32(bus, device, 0, 0);
    if (id == 0xFFFFFFFF || id == 0) return 0;
    return (ReadPciConfig8(bus, device, 0, 0x0E) & 0x80) ? 8 : 1;
}

bool TReadWrite::FunctionHasPcieCap(uint8_t bus, uint8_t device, uint8_t function) {
    if (!(ReadPciConfig16(bus, device, function, 6) & 0x10)) return false;
    uint8_t pointer = ReadPciConfig8(bus, device, function, 0x34) & 0xFC;
    // A list cannot hold more than 48 entries in the 192 bytes after the header; the bound stops
    // a looping list.
    for (int guard = 0; pointer >= 0x40 && guard < 48; ++guard) {
        if (ReadPciConfig8(bus, device, function, pointer) == kCapPciExpress) return true;
        pointer = ReadPciConfig8(bus, device, function, pointer + 1) & 0xFC;
    }
    return false;
}

bool TReadWrite::HasPciExpressFunction() {
    return FindPciFunction([this](uint8_t bus, uint8_t device, uint8_t function, uint32_t) {
        return FunctionHasPcieCap(bus, device, function);
    });
}

int64_t TReadWrite::DetectPcieBase(const HardwareSettings& settings) {
    m_PcieBase = -1;
    if (!HasPciExpressFunction()) return m_PcieBase;
    if (settings.detectPcieBase == 2) {
        m_PcieBase = settings.pcieBaseAddress;
    } else if (settings.detectPcieBase == 1) {
        int64_t first = -1; // bus << 5 | device of the first present function
        uint32_t id = 0;
        for (uint32_t slot = 0; slot < 256 * 32 && first == -1; ++slot) {
            id = ReadPciConfig32(static_cast<uint8_t>(slot >> 5), slot & 31, 0, 0);
            if (id != 0xFFFFFFFF && id != 0) first = slot;
        }
        if (first == -1) return m_PcieBase;
        uint8_t bus = static_cast<uint8_t>(first >> 5), device = first & 31;
        uint32_t classWord = ReadPciConfig32(bus, device, 0, 8);
        uint64_t functionOffset = bus * 0x100000ull + device * 0x8000ull;
        for (uint64_t base = settings.pcieBaseTop; base > settings.pcieBaseBottom && base >= 0x2000000;
             base -= 0x2000000) {
            uint32_t atId = 0, atClass = 0;
            if (ReadMemory(base + functionOffset, &atId, 4, MemoryWidth::Dword) &&
                ReadMemory(base + functionOffset + 8, &atClass, 4, MemoryWidth::Dword) && atId == id &&
                atClass == classWord) {
                m_PcieBase = static_cast<int64_t>(base);
                break;
            }
        }
    } else if (settings.pcieBaseAddress != 0) {
        m_PcieBase = settings.pcieBaseAddress;
    }
    return m_PcieBase;
}

CpuidResult TReadWrite::ReadCpuid(uint32_t leaf, uint32_t subLeaf) {
    CpuidResult r;
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, subLeaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
    return r;
}

bool TReadWrite::SelectCpu(uint32_t n) {
    uint32_t count = m_transport ? m_transport->ProcessorCount() : 0;
    if (count <= 1 || n == 0 || n > count) return false;
    return m_transport->RestrictToProcessor(n);
}

} // namespace kor
