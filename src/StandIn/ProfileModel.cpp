/*
 * Simulates the hardware driver from a parsed profile. It holds generated PCI configuration spaces
 * keyed by location and sparse physical memory holding the SMBIOS and ACPI tables plus the
 * profile's images. It also keeps port state for the CF8/CFC configuration mechanism and CMOS,
 * fixed MSR and control-register tables, program-visible buffers, and SMI lock and variable
 * services. One mutex, m_lock, guards all of this: public methods take it, and the *Locked helpers
 * expect the caller to hold it. Physical memory accesses go through the MCFG window first, then
 * the allocated buffers, then plain memory. LoadProfileModel and ProfileModelFromIni parse a
 * profile and give null with an error when it is refused.
 */
#include "StandIn/ProfileModel.h"

#include <algorithm>
#include <cstring>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Hardware/LittleEndian.h"
#include "Hardware/ProgramAddress.h"
#include "Module/Utility/Global.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// 256 buses times 32 devices times 8 functions times 4 KiB of configuration space.
constexpr uint64_t kMcfgWindow = 256ull << 20;
constexpr uint32_t kLockRequest = 0xC0000001, kUnlockRequest = 0xC0000002;
// The largest region length in ESI that a lock request accepts.
constexpr uint32_t kLockRegionSize = 0x2300;

using le::Put16;
using le::Put32;

void GenerateSpace(const ProfilePciFunction& f, std::array<uint8_t, 4096>& s) {
    s.fill(0);
    Put16(&s[0], f.vendorId);
    Put16(&s[2], f.deviceId);
    // Command register with I/O, memory and bus-master enable set.
    Put16(&s[4], 0x0007);
    s[8] = f.revision;
    s[9] = static_cast<uint8_t>(f.classCode);
    s[10] = static_cast<uint8_t>(f.classCode >> 8);
    s[11] = static_cast<uint8_t>(f.classCode >> 16);
    s[0x0E] = f.headerType;
    Put16(&s[0x2C], f.subsystemVendorId);
    Put16(&s[0x2E], f.subsystemId);
    if (f.pciExpress) {
        // Status bit 4: capability list at 0x34. A power-management entry comes first so the
        // walk has to follow the chain to the PCI Express entry.
        Put16(&s[6], 0x0010);
        // The capability chain: a power-management entry (ID 0x01) at 0x40 points to 0x60. The PCI
        // Express entry (ID 0x10) there ends the chain with next 0x00, and its capabilities
        // register holds version 2.
        s[0x34] = 0x40;
        s[0x40] = 0x01;
        s[0x41] = 0x60;
        s[0x60] = 0x10;
        s[0x61] = 0x00;
        Put16(&s[0x62], 0x0002);
    }
    // Profile bytes override the built header; a function without them keeps it.
    if (!f.config.empty()) std::memcpy(s.data(), f.config.data(), std::min(f.config.size(), s.size()));
}

std::u16string WideName(const std::string& name) {
    WideText w = Utf8ToWide(name);
    return w.text;
}

// UTF-16 (BMP, surrogates kept as they are) to UTF-8, the form the store keeps names in.
std::string NarrowName(const std::u16string& name) {
    // Each UTF-16 unit is encoded on its own, in one to three bytes. For example, U+00E9 gives C3
    // A9, and each half of a surrogate pair becomes its own three-byte sequence.
    std::string out;
    for (char16_t ch : name) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch < 0x800) {
            out += static_cast<char>(0xC0 | ch >> 6);
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | ch >> 12);
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

} // namespace

ProfileModel::ProfileModel(const ProfileHardware& hw) : m_firmware(hw.firmware) {
    for (const ProfilePciFunction& f : hw.pci) {
        auto space = std::make_unique<Space>();
        GenerateSpace(f, *space);
        // The key packs the location: 00:1F.3 gives 0xF8 | 3 = 0xFB.
        m_pci[uint32_t{f.bus} << 8 | uint32_t{f.device} << 3 | f.function] = std::move(space);
    }
    // The tables are built before the images are written, so an image that overlaps a table
    // replaces those bytes.
    BuildSmbios(hw.smbios, m_memory);
    BuildAcpi(hw.acpi, m_memory);
    // The window is the chipset's, whether or not the firmware lists it in an MCFG table.
    m_mcfgBase = hw.acpi.mcfgBase;
    if (hw.acpi.present) m_smiPort = hw.acpi.smiCommandPort;
    for (const ProfileMemoryImage& image : hw.memory)
        m_memory.Write(image.address, image.bytes);
    // The variables are copied, so SMI writes and deletes change this model's list and not the
    // profile's.
    m_variables = m_firmware.variables;
    m_busyLeft = m_firmware.writeBusyCount;
    // Only these MSR indexes exist; ReadMsr and WriteMsr fail for any other.
    m_msrs = {{0x10, 0x0000001234567890ull},
              {0x17, 0x0004000000000000ull},
              {0x1B, 0xFEE00900},
              {0x3A, 0x5},
              {0xCE, 0x0000080C3BF12400ull},
              {0x198, 0x00001C2500001C00ull},
              {0x199, 0x1C00},
              {0x1A0, 0x850089},
              {0x1A2, 0x640000}};
    // Only CR0, CR2, CR3, CR4 and CR8 are answered; every other index fails.
    m_crs = {{0, 0x80050033}, {2, 0}, {3, 0x1AD000}, {4, 0x3506F8}, {8, 0}};
}

ProfileModel::~ProfileModel() {
    // Each buffer still allocated is unregistered, so no program address is left pointing into
    // freed bytes.
    for (auto& [physical, buffer] : m_buffers)
        UnregisterProgramBuffer(buffer.programAddress);
}

ProfileModel::Space* ProfileModel::FindSpace(uint8_t bus, uint8_t device, uint8_t function) {
    // The bus needs no check because every uint8_t value is a valid bus.
    if (device > 31 || function > 7) return nullptr;
    auto it = m_pci.find(uint32_t{bus} << 8 | uint32_t{device} << 3 | function);
    return it == m_pci.end() ? nullptr : it->second.get();
}

bool ProfileModel::ReadPci(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int bytes,
                           uint32_t& value) {
    // An access running past the 4 KiB space fails instead of reading outside the array.
    if (offset + bytes > 4096) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    Space* s = FindSpace(bus, device, function);
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t{s ? (*s)[offset + i] : uint8_t{0xFF}} << (8 * i);
    return true;
}

bool ProfileModel::WritePci(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int bytes,
                            uint32_t value) {
    if (offset + bytes > 4096) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    Space* s = FindSpace(bus, device, function);
    if (!s) return true; // nobody answers; the write goes nowhere
    for (int i = 0; i < bytes; ++i) {
        uint16_t at = static_cast<uint16_t>(offset + i);
        // identity, class and header type are read-only
        if (at < 4 || (at >= 8 && at < 12) || at == 0x0E) continue;
        (*s)[at] = static_cast<uint8_t>(value >> (8 * i));
    }
    return true;
}

bool ProfileModel::ReadPort(uint16_t port, int bytes, uint32_t& value) {
    if (port >= 0xCFC && port <= 0xCFF) {
        uint32_t a;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            a = m_cf8;
        }
        if (!(a & 0x80000000) || (port & 3) + bytes > 4) {
            // When the enable bit is clear or the access crosses the dword, the read gives all
            // ones of the access width. The 4-byte case is spelled out because 1u << 32 is
            // undefined.
            value = bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1;
            return true;
        }
        // Bits 2–7 give the register, bits 24–27 give offset bits 8–11, and the port adds the
        // byte. For example, CF8 = 0x80010844 read at 0xCFE gives bus 1, device 1, function 0,
        // offset 0x46.
        uint16_t offset = static_cast<uint16_t>((a & 0xFC) | ((a >> 16) & 0xF00)) + (port & 3);
        return ReadPci(static_cast<uint8_t>(a >> 16), (a >> 11) & 31, (a >> 8) & 7, offset, bytes, value);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // CF8 is taken only as a whole dword; narrower accesses fall through to the plain port table.
    if (port == 0xCF8 && bytes == 4) {
        value = m_cf8;
        return true;
    }
    value = 0;
    for (int i = 0; i < bytes; ++i) {
        uint16_t p = static_cast<uint16_t>(port + i);
        uint8_t v = 0xFF;
        // 0x70 reads back the CMOS index and 0x71 the byte it selects. Any other port gives the
        // last byte written to it, or 0xFF.
        if (p == 0x70) {
            v = m_cmosIndex;
        } else if (p == 0x71) {
            v = m_cmos[m_cmosIndex & 0x7F];
        } else if (auto it = m_ports.find(p); it != m_ports.end()) {
            v = it->second;
        }
        value |= uint32_t{v} << (8 * i);
    }
    return true;
}

bool ProfileModel::WritePort(uint16_t port, int bytes, uint32_t value) {
    if (port >= 0xCFC && port <= 0xCFF) {
        uint32_t a;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            a = m_cf8;
        }
        // Data-port writes with the enable bit clear, or that cross the dword, are dropped without
        // error.
        if (!(a & 0x80000000) || (port & 3) + bytes > 4) return true;
        uint16_t offset = static_cast<uint16_t>((a & 0xFC) | ((a >> 16) & 0xF00)) + (port & 3);
        return WritePci(static_cast<uint8_t>(a >> 16), (a >> 11) & 31, (a >> 8) & 7, offset, bytes, value);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (port == 0xCF8 && bytes == 4) {
        m_cf8 = value;
        return true;
    }
    for (int i = 0; i < bytes; ++i) {
        uint16_t p = static_cast<uint16_t>(port + i);
        uint8_t v = static_cast<uint8_t>(value >> (8 * i));
        if (p == 0x70) {
            // The index keeps 7 bits, so the 128-byte CMOS array is never indexed past its end.
            m_cmosIndex = v & 0x7F;
        } else if (p == 0x71) {
            m_cmos[m_cmosIndex] = v;
        } else {
            // Every other port just remembers the last byte written, which ReadPort returns.
            m_ports[p] = v;
        }
    }
    return true;
}

void ProfileModel::ReadMemoryLocked(uint64_t address, uint8_t* out, size_t length) {
    for (size_t i = 0; i < length;) {
        uint64_t at = address + i;
        // A byte in the MCFG window is served from the configuration space: rel 0x108040 gives bus
        // 1, device 1, function 0, offset 0x40.
        if (m_mcfgBase && at >= m_mcfgBase && at - m_mcfgBase < kMcfgWindow) {
            uint64_t rel = at - m_mcfgBase;
            Space* s = FindSpace(static_cast<uint8_t>(rel >> 20), (rel >> 15) & 31, (rel >> 12) & 7);
            out[i++] = s ? (*s)[rel & 0xFFF] : 0xFF;
            continue;
        }
        // upper_bound then prev gives the last buffer starting at or below the address. The
        // unsigned difference checks that the address falls inside that buffer.
        auto it = m_buffers.upper_bound(at);
        if (it != m_buffers.begin() && at - std::prev(it)->first < std::prev(it)->second.bytes.size()) {
            out[i++] = std::prev(it)->second.bytes[at - std::prev(it)->first];
            continue;
        }
        // Plain memory up to the next special range.
        size_t n = length - i;
        if (it != m_buffers.end()) n = static_cast<size_t>(std::min<uint64_t>(n, it->first - at));
        if (m_mcfgBase && at < m_mcfgBase) n = static_cast<size_t>(std::min<uint64_t>(n, m_mcfgBase - at));
        m_memory.Read(at, out + i, n);
        i += n;
    }
}

bool ProfileModel::WriteMemoryLocked(uint64_t address, const uint8_t* in, size_t length) {
    // Writes go byte by byte through the same three ranges. Identity, class and header-type bytes
    // in the MCFG window are skipped, as in WritePci.
    for (size_t i = 0; i < length; ++i) {
        uint64_t at = address + i;
        if (m_mcfgBase && at >= m_mcfgBase && at - m_mcfgBase < kMcfgWindow) {
            uint64_t rel = at - m_mcfgBase;
            Space* s = FindSpace(static_cast<uint8_t>(rel >> 20), (rel >> 15) & 31, (rel >> 12) & 7);
            uint16_t off = rel & 0xFFF;
            if (s && !(off < 4 || (off >= 8 && off < 12) || off == 0x0E)) (*s)[off] = in[i];
            continue;
        }
        auto it = m_buffers.upper_bound(at);
        if (it != m_buffers.begin() && at - std::prev(it)->first < std::prev(it)->second.bytes.size()) {
            std::prev(it)->second.bytes[at - std::prev(it)->first] = in[i];
            continue;
        }
        // The first byte that would need a page past the limit ends the write; earlier bytes stay
        // written.
        if (!m_memory.Write(at, in + i, 1)) {
            // The exchange lets only the first failure log the line.
            if (!m_memoryFullLogged.exchange(true))
                LogLine("The simulated memory is full: writes to new pages fail");
            return false;
        }
    }
    return true;
}

bool ProfileModel::ReadPhysical(uint64_t address, uint8_t* out, size_t length) {
    // A range that wraps past the top of the address space is refused before any byte is touched.
    if (address + length < address) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    ReadMemoryLocked(address, out, length);
    return true;
}

bool ProfileModel::WritePhysical(uint64_t address, const uint8_t* in, size_t length) {
    if (address + length < address) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    return WriteMemoryLocked(address, in, length);
}

uint32_t ProfileModel::Read32Locked(uint64_t address) {
    uint8_t b[4];
    ReadMemoryLocked(address, b, 4);
    // The four bytes are taken as a little-endian value.
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

void ProfileModel::Write32Locked(uint64_t address, uint32_t value) {
    uint8_t b[4];
    Put32(b, value);
    WriteMemoryLocked(address, b, 4);
}

bool ProfileModel::ReadMsr(uint32_t index, uint64_t& value) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_msrs.find(index);
    if (it == m_msrs.end()) return false;
    value = it->second;
    return true;
}

bool ProfileModel::WriteMsr(uint32_t index, uint64_t value) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_msrs.find(index);
    if (it == m_msrs.end()) return false;
    it->second = value;
    return true;
}

bool ProfileModel::ReadCr(uint32_t reg, uint64_t& value) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_crs.find(reg);
    if (it == m_crs.end()) return false;
    value = it->second;
    return true;
}

bool ProfileModel::WriteCr(uint32_t reg, uint64_t value) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_crs.find(reg);
    if (it == m_crs.end()) return false;
    it->second = value;
    return true;
}

bool ProfileModel::ReadPmc(uint32_t counter, uint64_t& value) {
    if (counter > 3) return false;
    // Counters 0–3 give fixed values, for example counter 2 gives 0x3000. Higher counters fail.
    value = 0x1000ull * (counter + 1);
    return true;
}

bool ProfileModel::ReadTsc(uint64_t& value) {
    // The same constant on every call, so the TSC never advances.
    value = 0x0000001234567890ull;
    return true;
}

bool ProfileModel::AllocBuffer(uint32_t size, uint32_t& programAddress, uint64_t& physicalAddress) {
    // Sizes run from 1 byte to 1 MiB. The buffer must also end at or below topOfLowMemory.
    if (size == 0 || size > (1u << 20)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    uint64_t physical = m_nextBuffer;
    if (physical + size > m_firmware.topOfLowMemory) return false;
    Buffer& b = m_buffers[physical];
    b.bytes.assign(size, 0);
    b.programAddress = RegisterProgramBuffer(b.bytes.data(), b.bytes.size());
    if (!b.programAddress) {
        // When registration fails, the entry is removed, so no buffer without a program address is
        // left in the map.
        m_buffers.erase(physical);
        return false;
    }
    // The next buffer starts on the next 4 KiB boundary. For example, 0x1800 bytes at 0x10000 move
    // the next start to 0x12000.
    m_nextBuffer = (physical + size + 0xFFF) & ~0xFFFull;
    programAddress = b.programAddress;
    physicalAddress = physical;
    return true;
}

bool ProfileModel::FreeBuffer(uint64_t physicalAddress) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_buffers.find(physicalAddress);
    // Only the exact start address that AllocBuffer returned frees a buffer.
    if (it == m_buffers.end()) return false;
    UnregisterProgramBuffer(it->second.programAddress);
    m_buffers.erase(it);
    return true;
}

bool ProfileModel::TopOfLowMemory(uint32_t& value) {
    value = m_firmware.topOfLowMemory;
    return true;
}

bool ProfileModel::CallSmi(SmiRegisters& regs) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Every call is counted, even one made on another port.
    ++m_smiCalls;
    // The firmware only answers on its command port; elsewhere the registers come back as sent.
    if ((regs.edx & 0xFFFF) != m_smiPort) return true;
    // AL = 0xD9 selects the lock service; AX = 0x1EF (read) or 0x3EF (write) selects the variable
    // service.
    if ((regs.eax & 0xFF) == 0xD9) {
        LockService(regs);
    } else if ((regs.eax & 0xFFFF) == 0x1EF || (regs.eax & 0xFFFF) == 0x3EF) {
        VariableService(regs);
    }
    return true;
}

void ProfileModel::LockService(SmiRegisters& regs) {
    // ECX must hold kLockRequest or kUnlockRequest to do anything.
    if (!m_firmware.lockService) return; // ECX stays 0xC0000001: no such service
    if (regs.ecx == kLockRequest) {
        // A second lock before an unlock is refused, as is a region length of 0 or more than
        // 0x2300.
        if (m_locked || regs.esi == 0 || regs.esi > kLockRegionSize) {
            regs.ecx = 0xC0000003; // error code 3: busy or region too large
            return;
        }
        m_locked = true;
        uint8_t descriptor[24] = {};
        // The 24-byte descriptor carries the region address at offset 8. ESI and EDI then return
        // the descriptor address in low and high halves.
        Put32(descriptor + 8, static_cast<uint32_t>(kSmiLockRegionAddress));
        WriteMemoryLocked(kSmiLockDescriptorAddress, descriptor, sizeof descriptor);
        regs.ecx = 0;
        regs.esi = static_cast<uint32_t>(kSmiLockDescriptorAddress);
        regs.edi = static_cast<uint32_t>(kSmiLockDescriptorAddress >> 32);
    } else if (regs.ecx == kUnlockRequest) {
        // Unlocking always leaves the service unlocked, but it reports an error when it was not
        // locked.
        regs.ecx = m_locked ? 0 : 0xC0000004; // error code 4: not locked
        m_locked = false;
    } else {
        // This gives 0xC0000082.
        regs.ecx = 0xC0000002 | 0x80; // unknown sub-function
    }
}

void ProfileModel::VariableService(SmiRegisters& regs) {
    // ESI points to a request whose first dword is the function and whose second is the address of
    // the variable block. That block holds the GUID (16 bytes), the name address at +16,
    // attributes at +20, size at +24 and data address at +28.
    const uint64_t request = regs.esi;
    uint32_t function = Read32Locked(request);
    const uint64_t varBlock = Read32Locked(request + 4);
    auto finish = [&](uint8_t status) {
        // The status replaces bits 8–15 of the function dword. For example, 0x1EF with status 0x05
        // becomes 0x05EF, which is written back to the request and returned in EAX.
        function = (function & ~0xFF00u) | (uint32_t{status} << 8);
        Write32Locked(request, function);
        regs.eax = function;
    };
    // The function in memory must repeat AX, and the block address must not be 0.
    if ((function & 0xFFFF) != (regs.eax & 0xFFFF) || varBlock == 0) return finish(kVarInvalidParameter);

    uint8_t guid[16];
    ReadMemoryLocked(varBlock, guid, 16);
    const uint64_t nameAt = Read32Locked(varBlock + 16);
    const uint32_t attributes = Read32Locked(varBlock + 20);
    const uint32_t size = Read32Locked(varBlock + 24);
    const uint64_t dataAt = Read32Locked(varBlock + 28);
    // The name: UTF-16 with its terminating zero within the 256-byte name block.
    std::u16string name;
    bool terminated = false;
    // At most 128 UTF-16 characters are read (256 bytes). A name with no zero in that span, or an
    // empty name, is invalid.
    for (int i = 0; i < 128; ++i) {
        uint8_t c[2];
        ReadMemoryLocked(nameAt + 2 * i, c, 2);
        char16_t ch = static_cast<char16_t>(c[0] | c[1] << 8);
        if (ch == 0) {
            terminated = true;
            break;
        }
        name += ch;
    }
    if (!terminated || name.empty()) return finish(kVarInvalidParameter);
    // A variable matches only when both the UTF-16 name and all 16 GUID bytes are equal.
    auto it = std::find_if(m_variables.begin(), m_variables.end(), [&](const ProfileVariable& v) {
        return WideName(v.name) == name && std::memcmp(v.guid.data(), guid, 16) == 0;
    });

    if ((function & 0xFFFF) == 0x1EF) {
        if (it == m_variables.end()) return finish(kVarNotFound);
        uint32_t needed = static_cast<uint32_t>(it->data.size());
        // The needed size is written back before the size check, so a caller whose buffer is too
        // small learns how much to allocate.
        Write32Locked(varBlock + 24, needed);
        if (size < needed) return finish(kVarBufferTooSmall);
        if (needed && dataAt == 0) return finish(kVarInvalidParameter);
        Write32Locked(varBlock + 20, it->attributes);
        if (needed) WriteMemoryLocked(dataAt, it->data.data(), needed);
        return finish(kVarSuccess);
    }
    // Write requests above 8192 bytes, or with data but no data address, are invalid. They are
    // checked before the busy count, so they do not use up a busy answer.
    if (size > 8192 || (size && dataAt == 0)) return finish(kVarInvalidParameter);
    // The first writeBusyCount valid writes, deletes included, answer busy and change nothing.
    if (m_busyLeft) {
        --m_busyLeft;
        return finish(kVarBusy);
    }
    // A size of 0 deletes the variable; deleting one that does not exist gives not found.
    if (size == 0) { // deletes the variable
        if (it == m_variables.end()) return finish(kVarNotFound);
        m_variables.erase(it);
        return finish(kVarSuccess);
    }
    if (it == m_variables.end()) {
        ProfileVariable v;
        // A new variable stores its name as UTF-8, the form WideName converts back for the next
        // lookup.
        v.name = NarrowName(name);
        std::memcpy(v.guid.data(), guid, 16);
        m_variables.push_back(std::move(v));
        it = std::prev(m_variables.end());
    }
    it->attributes = attributes;
    // Attributes and size are replaced, then the data is read from the caller's buffer into the
    // resized vector.
    it->data.resize(size);
    ReadMemoryLocked(dataAt, it->data.data(), size);
    finish(kVarSuccess);
}

std::shared_ptr<ProfileModel> LoadProfileModel(const std::string& profilePath, std::string& error) {
    std::string bytes;
    // A profile file over 64 MiB is not read.
    if (!Files().ReadFile(profilePath, bytes, 64u << 20)) {
        error = "cannot read the profile " + profilePath;
        return nullptr;
    }
    auto ini = TmiFile::FromText(bytes, profilePath);
    auto read = [](const std::string& path, uint64_t maxBytes, std::string& out, std::string&) {
        return Files().ReadFile(path, out, maxBytes);
    };
    return ProfileModelFromIni(*ini, profilePath, read, error);
}

std::shared_ptr<ProfileModel> ProfileModelFromIni(TmiFile& ini, const std::string& profilePath,
                                                  const ProfileFileReader& read, std::string& error) {
    size_t slash = profilePath.find_last_of("\\/");
    // Images with relative File paths are looked up beside the profile. A path with no separator
    // uses ".".
    std::string folder = slash == std::string::npos ? "." : profilePath.substr(0, slash);
    ProfileHardware hw = ParseProfileHardware(ini, folder, read);
    for (const std::string& w : hw.warnings)
        LogLine("Profile hardware: " + w);
    // Warnings are only logged, but a refusal gives no model and returns the reason in error.
    if (!hw.refusal.empty()) {
        error = "machine profile refused: " + hw.refusal + ": " + profilePath;
        return nullptr;
    }
    return std::make_shared<ProfileModel>(hw);
}

} // namespace kor
