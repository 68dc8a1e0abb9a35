/*
 * Serves as the client of a hardware helper driver: each port, PCI, memory, MSR, control-register,
 * counter, physical-buffer and SMI request is packed into a small little-endian parameter block
 * and handed to SendSecureRequest, which seals it with the driver key and sends it to the opened
 * device. The key comes from the settings or from the transport. Port and PCI requests reuse the
 * member blocks m_portBlock and m_pciBlock, while the other requests build a block on the stack.
 * Every failed request raises m_failedRequests. GetReadWrite and ReleaseReadWrite manage the
 * process-wide instance held in g_instance.
 */
#include "Hardware/Readwrite.h"

#include <cstring>
#include <mutex>

#include "Config/DebugConsole.h"
#include "Hardware/Envelope.h"
#include "Hardware/LittleEndian.h"
#include "Hardware/ProgramAddress.h"
#include "Module/Utility/ProcessObjects.h"

namespace kor {
namespace {

// Holds the single client object, registered under kObjReadWrite.
TProcessObject<TReadWrite> g_instance(kObjReadWrite);

} // namespace

TReadWrite::TReadWrite(int32_t osKind, const HardwareSettings& settings, IHardwareTransport* transport,
                       ICrypto* crypto)
    : TLoadDriver(osKind, settings, transport), m_crypt(crypto) {
    // The settings' key is the driver's; without one, a built-in device tells the key it agreed on.
    m_keyText = settings.sharedKey;
    // A settings key always wins; the transport is asked only when that key is empty.
    if (m_keyText.empty() && m_transport) m_keyText = m_transport->AgreedKey();
    // Construction still completes without a key, so every later request goes through SealEnvelope
    // with an empty key.
    if (m_keyText.empty()) LogLine("Driver client: no driver key, requests cannot be sealed");
}

TReadWrite::~TReadWrite() {
    // Wipes the key characters before the string releases its storage.
    if (!m_keyText.empty()) SecureZero(m_keyText.data(), m_keyText.size());
}

bool TReadWrite::SendSecureRequest(uint32_t code, const void* block, uint32_t blockLength, void* out,
                                   uint32_t outLength) {
    Envelope envelope;
    // Short-circuits: with no device, or a block above kMaxParameterBlock, sealing is skipped and
    // ok stays false.
    bool ok = m_hDevice && blockLength <= kMaxParameterBlock &&
              SealEnvelope(m_crypt, m_keyText, code, block, blockLength, envelope);
    uint32_t returned = 0;
    // The device call runs only if sealing succeeded. It always sends the whole kEnvelopeSize
    // bytes, whatever blockLength was.
    ok = ok &&
         m_hDevice->Control(IOCTL_SECURE_REQUEST, envelope.data(), kEnvelopeSize, out, outLength, returned);
    // Wipes the envelope on every path, including when it was never sealed.
    SecureZero(envelope.data(), envelope.size());
    // Reads return plain values, so this counter is their only sign of failure.
    if (!ok) ++m_failedRequests;
    return ok;
}

// The value field goes out zeroed, so a refused read gives 0, as a read without the driver does,
// and never the value of an earlier request.
uint32_t TReadWrite::PortRead(uint32_t code, uint16_t port) {
    // Port block layout: port as a 32-bit value at 0, data value at 4.
    le::Put32(m_portBlock, port);
    le::Put32(m_portBlock + 4, 0);
    SendSecureRequest(code, m_portBlock, sizeof m_portBlock, m_portBlock, sizeof m_portBlock);
    return le::Get32(m_portBlock + 4);
}

bool TReadWrite::PortWrite(uint32_t code, uint16_t port, uint32_t value) {
    le::Put32(m_portBlock, port);
    le::Put32(m_portBlock + 4, value);
    // Also passes the block as output, so after the call m_portBlock holds whatever the device
    // returned.
    return SendSecureRequest(code, m_portBlock, sizeof m_portBlock, m_portBlock, sizeof m_portBlock);
}

uint8_t TReadWrite::ReadPort8(uint16_t port) {
    // Truncates to the low byte; a refused read gives 0 here as well.
    return static_cast<uint8_t>(PortRead(kCodeReadPort8, port));
}
uint16_t TReadWrite::ReadPort16(uint16_t port) {
    return static_cast<uint16_t>(PortRead(kCodeReadPort16, port));
}
uint32_t TReadWrite::ReadPort32(uint16_t port) {
    return PortRead(kCodeReadPort32, port);
}
bool TReadWrite::WritePort8(uint16_t port, uint8_t value) {
    return PortWrite(kCodeWritePort8, port, value);
}
bool TReadWrite::WritePort16(uint16_t port, uint16_t value) {
    return PortWrite(kCodeWritePort16, port, value);
}
bool TReadWrite::WritePort32(uint16_t port, uint32_t value) {
    return PortWrite(kCodeWritePort32, port, value);
}

uint32_t TReadWrite::PciRead(uint32_t code, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset) {
    // Clearing the whole 12 bytes leaves byte 3 and the value field at 8 zero, so a refused read
    // returns 0 unless the device wrote the block.
    std::memset(m_pciBlock, 0, sizeof m_pciBlock);
    m_pciBlock[0] = bus;
    m_pciBlock[1] = device;
    m_pciBlock[2] = function;
    // Offset goes little-endian at bytes 4 and 5; for example, offset 0x104 stores 0x04 then 0x01.
    m_pciBlock[4] = static_cast<uint8_t>(offset);
    m_pciBlock[5] = static_cast<uint8_t>(offset >> 8);
    SendSecureRequest(code, m_pciBlock, sizeof m_pciBlock, m_pciBlock, sizeof m_pciBlock);
    return le::Get32(m_pciBlock + 8);
}

bool TReadWrite::PciWrite(uint32_t code, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                          uint32_t value) {
    std::memset(m_pciBlock, 0, sizeof m_pciBlock);
    m_pciBlock[0] = bus;
    m_pciBlock[1] = device;
    m_pciBlock[2] = function;
    m_pciBlock[4] = static_cast<uint8_t>(offset);
    m_pciBlock[5] = static_cast<uint8_t>(offset >> 8);
    // Value field at 8, the same place PciRead takes its result from.
    le::Put32(m_pciBlock + 8, value);
    return SendSecureRequest(code, m_pciBlock, sizeof m_pciBlock, m_pciBlock, sizeof m_pciBlock);
}

uint8_t TReadWrite::ReadPciConfig8(uint8_t b, uint8_t d, uint8_t f, uint16_t o) {
    return static_cast<uint8_t>(PciRead(kCodeReadPci8, b, d, f, o));
}
uint16_t TReadWrite::ReadPciConfig16(uint8_t b, uint8_t d, uint8_t f, uint16_t o) {
    return static_cast<uint16_t>(PciRead(kCodeReadPci16, b, d, f, o));
}
uint32_t TReadWrite::ReadPciConfig32(uint8_t b, uint8_t d, uint8_t f, uint16_t o) {
    return PciRead(kCodeReadPci32, b, d, f, o);
}
bool TReadWrite::WritePciConfig8(uint8_t b, uint8_t d, uint8_t f, uint16_t o, uint8_t v) {
    return PciWrite(kCodeWritePci8, b, d, f, o, v);
}
bool TReadWrite::WritePciConfig16(uint8_t b, uint8_t d, uint8_t f, uint16_t o, uint16_t v) {
    return PciWrite(kCodeWritePci16, b, d, f, o, v);
}
bool TReadWrite::WritePciConfig32(uint8_t b, uint8_t d, uint8_t f, uint16_t o, uint32_t v) {
    return PciWrite(kCodeWritePci32, b, d, f, o, v);
}

bool TReadWrite::MemoryRequest(uint32_t code, uint64_t address, void* buffer, uint32_t count,
                               MemoryWidth width) {
    static constexpr uint32_t kWidthBytes[] = {1, 2, 4};
    // The width code is masked so an out-of-range width cannot index past the three-entry table
    // before the check below rejects it. For example, Dword gives length 4 whatever count is.
    uint32_t length = width == MemoryWidth::Block ? count : kWidthBytes[static_cast<uint32_t>(width) & 3];
    if (!buffer || length == 0 || static_cast<uint32_t>(width) > 3) return false;
    // Gives the driver an address for the caller's buffer. Address 0 means none is available, and
    // the request is dropped.
    ScopedProgramBuffer program(buffer, length);
    if (program.Address() == 0) return false;
    uint8_t block[24] = {};
    // Memory block layout: physical address at 0, length at 8, width code at 12, program buffer
    // address at 16, bytes 20 to 23 left zero.
    le::Put64(block, address);
    le::Put32(block + 8, length);
    le::Put32(block + 12, static_cast<uint32_t>(width));
    le::Put32(block + 16, program.Address());
    return SendSecureRequest(code, block, sizeof block, block, sizeof block);
}

bool TReadWrite::ReadMemory(uint64_t address, void* buffer, uint32_t count, MemoryWidth width) {
    return MemoryRequest(kCodeReadMemory, address, buffer, count, width);
}

bool TReadWrite::WriteMemory(uint64_t address, const void* buffer, uint32_t count, MemoryWidth width) {
    // The driver only reads the source buffer.
    return MemoryRequest(kCodeWriteMemory, address, const_cast<void*>(buffer), count, width);
}

bool TReadWrite::ReadMsr(uint32_t index, uint32_t& low, uint32_t& high) {
    uint8_t block[16] = {};
    // MSR block layout: low half at 0, index at 8, high half at 12.
    le::Put32(block + 8, index);
    if (!SendSecureRequest(kCodeReadMsr, block, sizeof block, block, sizeof block)) return false;
    low = le::Get32(block);
    // Outputs are touched only on success.
    high = le::Get32(block + 12);
    return true;
}

bool TReadWrite::WriteMsr(uint32_t index, uint32_t low, uint32_t high) {
    uint8_t block[16] = {};
    le::Put32(block, low);
    le::Put32(block + 8, index);
    le::Put32(block + 12, high);
    return SendSecureRequest(kCodeWriteMsr, block, sizeof block, block, sizeof block);
}

uint64_t TReadWrite::ReadTsc() {
    uint8_t block[8] = {};
    if (!SendSecureRequest(kCodeReadTsc, block, sizeof block, block, sizeof block)) return 0;
    return le::Get64(block);
}

uint64_t TReadWrite::ReadPmc(uint32_t counter) {
    uint8_t block[16] = {};
    // Counter number at 0; the 64-bit count comes back at 8.
    le::Put32(block, counter);
    if (!SendSecureRequest(kCodeReadPmc, block, sizeof block, block, sizeof block)) return 0;
    return le::Get64(block + 8);
}

uint64_t TReadWrite::ReadCr(uint32_t reg) {
    uint8_t block[16] = {};
    le::Put32(block, reg);
    // Failure returns all ones rather than 0.
    if (!SendSecureRequest(kCodeReadCr, block, sizeof block, block, sizeof block)) return UINT64_MAX;
    return le::Get64(block + 8);
}

bool TReadWrite::WriteCr(uint32_t reg, uint64_t value) {
    uint8_t block[16] = {};
    le::Put32(block, reg);
    le::Put64(block + 8, value);
    return SendSecureRequest(kCodeWriteCr, block, sizeof block, block, sizeof block);
}

bool TReadWrite::AllocPhysicalBuffer(uint32_t size, uint32_t& programAddress, uint64_t& physicalAddress) {
    uint8_t block[16] = {};
    // Zero at 8 (from the initializer) selects allocation. The program address comes back at 4 and
    // the physical address at 8.
    le::Put32(block, size);
    if (!SendSecureRequest(kCodePhysicalBuffer, block, sizeof block, block, sizeof block)) return false;
    programAddress = le::Get32(block + 4);
    physicalAddress = le::Get64(block + 8);
    // A successful request that yields physical address 0 still counts as failure.
    return physicalAddress != 0;
}

bool TReadWrite::FreePhysicalBuffer(uint32_t size, uint64_t physicalAddress) {
    uint8_t block[16] = {};
    le::Put32(block, size);
    le::Put64(block + 8, physicalAddress);
    // A non-zero physical address at 8 selects freeing. No output is wanted, so none is passed.
    return SendSecureRequest(kCodePhysicalBuffer, block, sizeof block, nullptr, 0);
}

bool TReadWrite::CallSmi(SmiRegisters& regs) {
    // Left uninitialized because the loop below fills all 24 bytes.
    uint8_t block[24];
    const uint32_t in[6] = {regs.eax, regs.ebx, regs.ecx, regs.edx, regs.esi, regs.edi};
    for (int i = 0; i < 6; ++i)
        le::Put32(block + 4 * i, in[i]);
    if (!SendSecureRequest(kCodeCallSmi, block, sizeof block, block, sizeof block)) return false;
    // Registers are overwritten in the same order only on success; on failure regs keeps its input
    // values.
    uint32_t* outRegs[6] = {&regs.eax, &regs.ebx, &regs.ecx, &regs.edx, &regs.esi, &regs.edi};
    for (int i = 0; i < 6; ++i)
        *outRegs[i] = le::Get32(block + 4 * i);
    return true;
}

uint32_t TReadWrite::GetTopOfLowMemory() {
    uint8_t block[32] = {};
    if (!SendSecureRequest(kCodeTopOfLowMemory, block, sizeof block, block, sizeof block)) return 0;
    // The driver fills a 32-byte block, and only its last four bytes are used.
    return le::Get32(block + 28);
}

TReadWrite* GetReadWrite(int32_t osKind) {
    // The lambda builds the client only when the process object has to create it, so osKind
    // matters only for that call.
    return g_instance.GetOrCreate({kObjHardwareSettings}, [&] {
        return std::make_unique<TReadWrite>(osKind, SharedHardwareSettings());
    });
}

void ReleaseReadWrite() {
    g_instance.Release();
}

} // namespace kor
