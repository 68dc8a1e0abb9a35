// The stand-in device's envelope decoder and request dispatch. The first byte picks the mode:
// even: the input is the raw device input (any length); odd: the rest is a run of 33-byte
// requests (code selector + 32-byte block) sealed correctly, so the dispatch and the hardware
// model see arbitrary parameter blocks (memory requests may point at a real scratch buffer).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Config/IniFile.h"
#include "Hardware/Envelope.h"
#include "Hardware/ProgramAddress.h"
#include "Platform/Posix/OpenSslCrypto.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"

using namespace kor;

namespace {

// The same key builds the device and seals the requests in odd mode, so those requests pass the
// device's envelope check.
constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
// The selector modulo the 23 entries picks the code. kOutLengths at the same index gives that
// code's usual output length.
constexpr uint32_t kCodes[] = {kCodeReadMemory,     kCodeWriteMemory, kCodeReadPort8,     kCodeWritePort8,
                               kCodeReadPort16,     kCodeWritePort16, kCodeReadPort32,    kCodeWritePort32,
                               kCodeReadPci8,       kCodeWritePci8,   kCodeReadPci16,     kCodeWritePci16,
                               kCodeReadPci32,      kCodeWritePci32,  kCodeReadMsr,       kCodeWriteMsr,
                               kCodeReadTsc,        kCodeReadPmc,     kCodeReadCr,        kCodeWriteCr,
                               kCodePhysicalBuffer, kCodeCallSmi,     kCodeTopOfLowMemory};
// One entry per code, in kCodes order; both arrays hold 23 entries.
constexpr uint32_t kOutLengths[] = {24, 24, 8,  8,  8, 8,  8,  8,  12, 12, 12, 12,
                                    12, 12, 16, 16, 8, 16, 16, 16, 16, 24, 32};

// The hardware the model is parsed from: two PCI devices, an ACPI entry and firmware settings.
const char* kProfile =
    "[PCI.1]\nAddress=00:00.0\nVendorId=0x8086\nDeviceId=0x3E10\nClassCode=060000\nPciExpress=1\n"
    "[PCI.2]\nAddress=00:1F.0\nVendorId=0x8086\nDeviceId=0xA305\nClassCode=060100\nHeaderType=0x80\n"
    "[ACPI]\nMcfgBase=0xE0000000\n[Firmware]\nVariableLockService=1\n"
    "Variable.A={EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}|7|0102\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The crypto objects are built once. The model and device are rebuilt for each input, so no
    // device state carries over between inputs.
    static auto crypto = MakeOpenSslCrypto();
    static TCryptography crypt(crypto.get());
    // Both modes read data[0], so an empty input is skipped.
    if (size == 0) return 0;
    auto ini = TmiFile::FromText(kProfile);
    auto model = std::make_shared<ProfileModel>(ParseProfileHardware(*ini, "."));
    StandInDevice device(model, kKey, crypto.get());
    uint8_t out[64];
    uint32_t returned = 0;
    // In even mode, data[0] >> 2 is the requested output length, from 0 to 63, which fits out[64].
    // A device reporting more than 64 bytes returned aborts the run.
    if ((data[0] & 1) == 0) {
        device.Control(IOCTL_SECURE_REQUEST, data + 1, static_cast<uint32_t>(size - 1), out, data[0] >> 2,
                       returned);
        if (returned > 64) std::abort();
        return 0;
    }
    // Registered for the loop's lifetime, so memory requests can point at real bytes.
    uint8_t scratch[256] = {};
    ScopedProgramBuffer program(scratch, sizeof scratch);
    // Requests are 33-byte steps from byte 1, up to 64 of them; a tail shorter than 33 is ignored.
    // For example, size 100 gives requests at 1, 34 and 67, then stops.
    for (size_t at = 1; at + 33 <= size && at < 1 + 33 * 64; at += 33) {
        uint8_t selector = data[at];
        uint8_t block[32];
        std::memcpy(block, data + at + 1, 32);
        size_t which = selector % (sizeof kCodes / sizeof kCodes[0]);
        uint32_t code = kCodes[which];
        // With the selector's high bit set, a memory request has block bytes 16 to 19 overwritten
        // by the scratch address plus an offset from 0 to 127, which lies inside the 256-byte
        // buffer.
        if ((code == kCodeReadMemory || code == kCodeWriteMemory) && (selector & 0x80)) {
            uint32_t address = program.Address() + (block[16] & 0x7F);
            std::memcpy(block + 16, &address, 4);
        }
        Envelope env;
        // A sealing failure aborts the run, since sealing a well-formed request must succeed.
        if (!SealEnvelope(crypt, kKey, code, block, 32, env)) std::abort();
        // Bit 0x40 replaces the table length with the first block byte modulo 40, giving 0 to 39.
        // Either way, the device may not report more than it was given.
        uint32_t outLength = (selector & 0x40) ? data[at + 1] % 40 : kOutLengths[which];
        device.Control(IOCTL_SECURE_REQUEST, env.data(), env.size(), out, outLength, returned);
        if (returned > outLength) std::abort();
    }
    return 0;
}
