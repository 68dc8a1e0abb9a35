#pragma once
// A driver client (TReadWrite) talking through the stand-in device to a hardware model, the way
// the program reaches the hardware. Header-only and free of GoogleTest, so fuzzers use it too.
#include <memory>
#include <string>

#include "Config/IniFile.h"
#include "Hardware/HardwareSettings.h"
#include "Hardware/Readwrite.h"
#include "Platform/Crypto.h"
#include "StandIn/ProfileHardware.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"

namespace kortest {

// The key both ends of the channel share unless a rig is given another.
inline constexpr const char* kRigKey = "0123456789ABCDEF0123456789ABCDEF";

// The hardware sections of a profile's text; files it names are looked for in the current folder.
inline kor::ProfileHardware ParseHardware(const std::string& profileText) {
    auto ini = kor::TmiFile::FromText(profileText);
    return kor::ParseProfileHardware(*ini, ".");
}

class DriverRig {
public:
    // Over a model the caller made (a subclass that records or refuses, say).
    DriverRig(std::shared_ptr<kor::ProfileModel> hardware, std::unique_ptr<kor::ICrypto> hostCrypto,
              int32_t osKind = 3, const std::string& key = kRigKey)
        : crypto(std::move(hostCrypto)), model(std::move(hardware)),
          device(std::make_shared<kor::StandInDevice>(model, key, crypto.get())),
          transport(kor::MakeStandInTransport(device)) {
        kor::HardwareSettings settings;
        settings.sharedKey = key;
        rw = std::make_unique<kor::TReadWrite>(osKind, settings, transport.get(), crypto.get());
    }
    // Over a model that is no profile's (the live model); `model` stays null.
    DriverRig(std::unique_ptr<kor::IHardwareModel> hardware, std::unique_ptr<kor::ICrypto> hostCrypto,
              int32_t osKind = 3, const std::string& key = kRigKey)
        : crypto(std::move(hostCrypto)),
          device(std::make_shared<kor::StandInDevice>(std::move(hardware), key, crypto.get())),
          transport(kor::MakeStandInTransport(device)) {
        kor::HardwareSettings settings;
        settings.sharedKey = key;
        rw = std::make_unique<kor::TReadWrite>(osKind, settings, transport.get(), crypto.get());
    }
    // Over the hardware of a profile's text.
    DriverRig(const std::string& profileText, std::unique_ptr<kor::ICrypto> hostCrypto, int32_t osKind = 3,
              const std::string& key = kRigKey)
        : DriverRig(std::make_shared<kor::ProfileModel>(ParseHardware(profileText)), std::move(hostCrypto),
                    osKind, key) {}
    DriverRig(const DriverRig&) = delete;
    DriverRig& operator=(const DriverRig&) = delete;

    std::unique_ptr<kor::ICrypto> crypto;
    std::shared_ptr<kor::ProfileModel> model;
    std::shared_ptr<kor::StandInDevice> device;
    std::unique_ptr<kor::IHardwareTransport> transport;
    std::unique_ptr<kor::TReadWrite> rw;
};

} // namespace kortest
