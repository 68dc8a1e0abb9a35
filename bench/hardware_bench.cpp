// Driver requests through the enciphered envelope to the stand-in device: requests per second,
// and a full FindPciDevice walk (all 8,192 device slots) over a profile with 40 functions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Config/IniFile.h"
#include "Hardware/Readwrite.h"
#include "Platform/Sim/SimMachine.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"

#ifdef _WIN32
#include "Platform/Win32/Win32Crypto.h"
#else
#include "Platform/Posix/OpenSslCrypto.h"
#endif

using namespace kor;

namespace {

// Uses the steady clock, so clock adjustments during a run cannot skew the timings.
double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// 40 functions: 8 multi-function devices of 4 functions on bus 0, 8 single devices on buses 1-8.
std::string Profile40() {
    std::string text;
    int n = 0;
    char line[256];
    // The first 32 sections sit on bus 0 at devices 0x14 to 0x1B, four functions each; for example
    // dev 2, fn 3 gives Address=00:16.3 and DeviceId 0xA013. HeaderType 0x80 sets the
    // multi-function bit.
    for (int dev = 0; dev < 8; ++dev) {
        for (int fn = 0; fn < 4; ++fn) {
            std::snprintf(line, sizeof line,
                          "[PCI.%d]\nAddress=00:%02X.%d\nVendorId=0x8086\nDeviceId=0x%04X\nClassCode=0C0300\n"
                          "HeaderType=0x80\nPciExpress=1\n",
                          ++n, dev + 0x14, fn, 0xA000 + dev * 8 + fn);
            text += line;
        }
    }
    // Sections 33 to 40 put one function, 0x10EC, at device 0 on each of buses 1 to 8, with device
    // IDs 0x8101 to 0x8108.
    for (int bus = 1; bus <= 8; ++bus) {
        std::snprintf(line, sizeof line,
                      "[PCI.%d]\nAddress=%02X:00.0\nVendorId=0x10EC\nDeviceId=0x%04X\nClassCode=020000\n",
                      ++n, bus, 0x8100 + bus);
        text += line;
    }
    return text;
}

} // namespace

int main() {
    std::string root = (std::filesystem::temp_directory_path() / "kor_hardware_bench").string();
    std::filesystem::create_directories(root);
    SimOptions options;
    options.root = root;
    InstallMachine(MakeSimMachine(options));
#ifdef _WIN32
    auto crypto = MakeBCryptCrypto();
#else
    auto crypto = MakeOpenSslCrypto();
#endif
    auto ini = TmiFile::FromText(Profile40());
    auto model = std::make_shared<ProfileModel>(ParseProfileHardware(*ini, "."));
    // The same key string goes to the device and to settings.sharedKey, so both ends of the
    // envelope hold it.
    const char* key = "00112233445566778899AABBCCDDEEFF";
    auto device = std::make_shared<StandInDevice>(model, key, crypto.get());
    auto transport = MakeStandInTransport(device);
    HardwareSettings settings;
    settings.sharedKey = key;
    TReadWrite rw(3, settings, transport.get(), crypto.get());

    constexpr int kRequests = 20000;
    uint32_t sink = 0;
    // Starts high so the first round's time replaces it; std::min then keeps the fastest of the
    // three.
    double s = 1e9;
    for (int round = 0; round < 3; ++round) { // best of three: the machine is shared
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRequests; ++i)
            sink += rw.ReadPciConfig32(0, 0x14, 0, 0);
        s = std::min(s, Seconds(start));
    }
    std::printf("requests through the envelope: %.0f per second (%.2f us each)\n", kRequests / s,
                s / kRequests * 1e6);

    constexpr int kWalks = 5;
    double best = 1e9;
    uint32_t found = 0;
    for (int i = 0; i < kWalks; ++i) {
        auto start = std::chrono::steady_clock::now();
        // Eight functions carry vendor 0x10EC, so this asks for one more than there are, and the
        // walk visits every slot.
        found = rw.FindPciDevice(0xFFFF10EC, 8, 0); // one past the last match: a full walk
        best = std::min(best, Seconds(start));
    }
    std::printf("full FindPciDevice walk, 40 functions: %.1f ms (best of %d), found %04X\n", best * 1e3,
                kWalks, found);
    std::filesystem::remove_all(root);
    // Returns 1 only if every read came back as zero.
    return sink == 0 ? 1 : 0;
}
