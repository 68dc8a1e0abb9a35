#include "StandIn/StandInDevice.h"

#include <cstring>

#include "Hardware/LittleEndian.h"
#include "Hardware/ProgramAddress.h"

namespace kor {
namespace {

// Largest byte count one memory read or write may move (1 MiB); a larger request ends with
// ModelFailed without reaching the model.
constexpr uint32_t kMaxMemoryRequest = 1u << 20;

using le::Get32;
using le::Get64;
using le::Put32;
using le::Put64;

// Parameter block length of an operation; 0 for an unknown code.
uint32_t BlockLength(uint32_t code) {
    // These lengths also fix the reply size: Serve requires the output buffer to be exactly this
    // long, and the longest, 32, sizes its reply array.
    switch (code) {
    case kCodeReadPort8:
    case kCodeWritePort8:
    case kCodeReadPort16:
    case kCodeWritePort16:
    case kCodeReadPort32:
    case kCodeWritePort32:
    case kCodeReadTsc:
        return 8;
    case kCodeReadPci8:
    case kCodeWritePci8:
    case kCodeReadPci16:
    case kCodeWritePci16:
    case kCodeReadPci32:
    case kCodeWritePci32:
        return 12;
    case kCodeReadMsr:
    case kCodeWriteMsr:
    case kCodeReadPmc:
    case kCodeReadCr:
    case kCodeWriteCr:
    case kCodePhysicalBuffer:
        return 16;
    case kCodeReadMemory:
    case kCodeWriteMemory:
    case kCodeCallSmi:
        return 24;
    case kCodeTopOfLowMemory:
        return 32;
    default:
        return 0;
    }
}

// Access width in bytes for the port and PCI codes; every other code falls to 4, but only those
// two groups of cases in Serve consult it.
int WidthOf(uint32_t code) {
    switch (code) {
    case kCodeReadPort8:
    case kCodeWritePort8:
    case kCodeReadPci8:
    case kCodeWritePci8:
        return 1;
    case kCodeReadPort16:
    case kCodeWritePort16:
    case kCodeReadPci16:
    case kCodeWritePci16:
        return 2;
    default:
        return 4;
    }
}

// Forwards each control call unchanged to the shared device, so all channels share one model and
// one last status.
class StandInChannel : public IDeviceChannel {
public:
    explicit StandInChannel(std::shared_ptr<StandInDevice> device) : m_device(std::move(device)) {}
    bool Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                 uint32_t& bytesReturned) override {
        return m_device->Control(code, in, inLength, out, outLength, bytesReturned);
    }

private:
    std::shared_ptr<StandInDevice> m_device;
};

class StandInTransport : public IHardwareTransport {
public:
    explicit StandInTransport(std::shared_ptr<StandInDevice> device) : m_device(std::move(device)) {}
    // Any non-empty path opens a channel to the same device; the service calls below do nothing
    // and report success, and the agreed key is the device's own key.
    std::unique_ptr<IDeviceChannel> OpenDevice(const std::string& devicePath, bool) override {
        if (devicePath.empty()) return nullptr;
        return std::make_unique<StandInChannel>(m_device);
    }
    ServiceOpen CreateOrOpenService(const std::string&, const std::string&) override {
        return ServiceOpen::Existing;
    }
    bool StartService(const std::string&) override { return true; }
    bool StopService(const std::string&) override { return true; }
    bool DeleteService(const std::string&) override { return true; }
    bool NeedsDriverImage() const override { return false; }
    std::string AgreedKey() const override { return m_device->Key(); }

private:
    std::shared_ptr<StandInDevice> m_device;
};

} // namespace

StandInDevice::StandInDevice(std::shared_ptr<IHardwareModel> model, std::string sharedKey, ICrypto* crypto)
    : m_model(std::move(model)), m_key(std::move(sharedKey)), m_crypt(crypto) {}

// The shared key is wiped before the string's storage is released.
StandInDevice::~StandInDevice() {
    if (!m_key.empty()) SecureZero(m_key.data(), m_key.size());
}

bool StandInDevice::Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                            uint32_t& bytesReturned) {
    // Nothing is reported as returned on any failure path; only a successful Serve with an output
    // buffer sets a count.
    bytesReturned = 0;
    if (code != IOCTL_SECURE_REQUEST) {
        m_last = StandInStatus::BadControlCode;
        return false;
    }
    OpenedRequest request;
    // A null input or output pointer is treated as length 0, whatever length the caller gave.
    if (OpenEnvelope(m_crypt, m_key, static_cast<const uint8_t*>(in), in ? inLength : 0, request) !=
        EnvelopeError::None) {
        m_last = StandInStatus::BadEnvelope;
        return false;
    }
    m_last = Serve(request, static_cast<uint8_t*>(out), out ? outLength : 0, bytesReturned);
    // The deciphered block is wiped whether or not serving succeeded.
    SecureZero(request.block.data(), request.block.size());
    return m_last == StandInStatus::Ok;
}

StandInStatus StandInDevice::Serve(const OpenedRequest& request, uint8_t* out, uint32_t outLength,
                                   uint32_t& returned) {
    const uint32_t code = request.code;
    const uint8_t* b = request.block.data();
    uint32_t length = BlockLength(code);
    if (length == 0) return StandInStatus::UnknownCode;
    // A buffer request with a nonzero physical address at offset 8 is a release; only that case
    // may come with no output buffer, since it has nothing to return.
    bool freeBuffer = code == kCodePhysicalBuffer && Get64(b + 8) != 0;
    if (outLength != length && !(freeBuffer && outLength == 0)) return StandInStatus::BadOutputSize;

    // The reply starts as a copy of the request block, so any field a case does not overwrite is
    // echoed back unchanged.
    uint8_t reply[32];
    std::memcpy(reply, b, length);
    IHardwareModel& m = *m_model;
    bool ok = false;
    switch (code) {
    case kCodeReadPort8:
    case kCodeReadPort16:
    case kCodeReadPort32: {
        uint32_t value = 0;
        ok = m.ReadPort(static_cast<uint16_t>(Get32(b)), WidthOf(code), value);
        Put32(reply + 4, value);
        break;
    }
    case kCodeWritePort8:
    case kCodeWritePort16:
    case kCodeWritePort32:
        ok = m.WritePort(static_cast<uint16_t>(Get32(b)), WidthOf(code), Get32(b + 4));
        break;
    case kCodeReadPci8:
    case kCodeReadPci16:
    case kCodeReadPci32: {
        uint32_t value = 0;
        // PCI blocks carry bus, device and function in bytes 0 to 2, a little-endian offset in
        // bytes 4 and 5, and the value at offset 8.
        ok = m.ReadPci(b[0], b[1], b[2], static_cast<uint16_t>(b[4] | b[5] << 8), WidthOf(code), value);
        Put32(reply + 8, value);
        break;
    }
    case kCodeWritePci8:
    case kCodeWritePci16:
    case kCodeWritePci32:
        ok = m.WritePci(b[0], b[1], b[2], static_cast<uint16_t>(b[4] | b[5] << 8), WidthOf(code),
                        Get32(b + 8));
        break;
    case kCodeReadMemory:
    case kCodeWriteMemory: {
        // Memory blocks hold the physical address at 0, the count at 8, a width code at 12, the
        // program address at 16 and a word at 20 that must be zero. Width codes 0 to 2 demand a
        // count of exactly 1, 2 or 4; code 3 allows any count from 1 to the limit. For example,
        // width 1 with count 2 is accepted and width 1 with count 4 is not.
        uint32_t count = Get32(b + 8), width = Get32(b + 12);
        static constexpr uint32_t kWidthBytes[] = {1, 2, 4};
        if (width > 3 || Get32(b + 20) != 0 || count == 0 || count > kMaxMemoryRequest ||
            (width < 3 && count != kWidthBytes[width])) {
            break;
        }
        // The data moves through the caller's buffer named by its program address, not through the
        // reply; a failed translation leaves ok false.
        void* buffer = ProgramPointer(Get32(b + 16), count);
        if (!buffer) break;
        ok = code == kCodeReadMemory ? m.ReadPhysical(Get64(b), static_cast<uint8_t*>(buffer), count)
                                     : m.WritePhysical(Get64(b), static_cast<const uint8_t*>(buffer), count);
        break;
    }
    case kCodeReadMsr: {
        uint64_t value = 0;
        ok = m.ReadMsr(Get32(b + 8), value);
        // The value is split as in a write request: the low half at offset 0 and the high half at
        // 12, with the index at 8 echoed between them.
        Put32(reply, static_cast<uint32_t>(value));
        Put32(reply + 12, static_cast<uint32_t>(value >> 32));
        break;
    }
    case kCodeWriteMsr:
        ok = m.WriteMsr(Get32(b + 8), Get32(b) | (uint64_t{Get32(b + 12)} << 32));
        break;
    case kCodeReadTsc: {
        uint64_t value = 0;
        ok = m.ReadTsc(value);
        Put64(reply, value);
        break;
    }
    case kCodeReadPmc:
    case kCodeReadCr: {
        uint64_t value = 0;
        ok = code == kCodeReadPmc ? m.ReadPmc(Get32(b), value) : m.ReadCr(Get32(b), value);
        Put64(reply + 8, value);
        break;
    }
    case kCodeWriteCr:
        ok = m.WriteCr(Get32(b), Get64(b + 8));
        break;
    case kCodePhysicalBuffer:
        // An allocation returns the program address at 4 and the physical address at 8, the same
        // offset a later release request carries.
        if (freeBuffer) {
            ok = m.FreeBuffer(Get64(b + 8));
        } else {
            uint32_t program = 0;
            uint64_t physical = 0;
            ok = m.AllocBuffer(Get32(b), program, physical);
            Put32(reply + 4, program);
            Put64(reply + 8, physical);
        }
        break;
    case kCodeCallSmi: {
        SmiRegisters r{Get32(b), Get32(b + 4), Get32(b + 8), Get32(b + 12), Get32(b + 16), Get32(b + 20)};
        ok = m.CallSmi(r);
        // All six registers are written back in request order, whether or not the model's call
        // succeeded.
        const uint32_t regs[6] = {r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi};
        for (int i = 0; i < 6; ++i)
            Put32(reply + 4 * i, regs[i]);
        break;
    }
    case kCodeTopOfLowMemory: {
        uint32_t value = 0;
        ok = m.TopOfLowMemory(value);
        Put32(reply + 28, value);
        break;
    }
    }
    if (!ok) return StandInStatus::ModelFailed;
    // A release sent with no output buffer returns nothing; every other success copies the whole
    // block.
    if (outLength) {
        std::memcpy(out, reply, length);
        returned = length;
    }
    return StandInStatus::Ok;
}

std::unique_ptr<IHardwareTransport> MakeStandInTransport(std::shared_ptr<StandInDevice> device) {
    return std::make_unique<StandInTransport>(std::move(device));
}

} // namespace kor
