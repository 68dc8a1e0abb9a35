#pragma once
// The built-in stand-in for the hardware helper driver: it takes the enciphered envelope, checks
// its lengths, deciphers it with the shared key, rejects anything malformed with a failed request
// and serves the operation from a hardware model.
#include <functional>
#include <memory>
#include <string>

#include "Hardware/Cryptmodule.h"
#include "Hardware/Envelope.h"
#include "Platform/HardwareTransport.h"
#include "StandIn/HardwareModel.h"

namespace kor {

enum class StandInStatus {
    Ok,
    BadControlCode,
    BadEnvelope, // length fields, padding, key, reserved word
    UnknownCode,
    BadOutputSize, // the output buffer does not match the operation's block
    ModelFailed,   // the hardware model refused the access
};

class StandInDevice {
public:
    StandInDevice(std::shared_ptr<IHardwareModel> model, std::string sharedKey, ICrypto* crypto = nullptr);
    ~StandInDevice();

    bool Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                 uint32_t& bytesReturned);
    StandInStatus LastStatus() const { return m_last; }
    IHardwareModel& Model() { return *m_model; }
    const std::string& Key() const { return m_key; }

private:
    StandInStatus Serve(const OpenedRequest& request, uint8_t* out, uint32_t outLength, uint32_t& returned);

    std::shared_ptr<IHardwareModel> m_model;
    std::string m_key;
    TCryptography m_crypt;
    StandInStatus m_last = StandInStatus::Ok;
};

// A transport whose only device is the stand-in; services always succeed and need no image.
std::unique_ptr<IHardwareTransport> MakeStandInTransport(std::shared_ptr<StandInDevice> device);

struct HardwareSettings;
// The real driver when the settings name a driver image file that exists; else the stand-in over
// the profile model when the settings name a profile that loads; else the stand-in over the live
// model (null factory or model: none). Null when none of them can be had.
std::unique_ptr<IHardwareTransport>
SelectHardwareTransport(const HardwareSettings& settings, std::unique_ptr<IHardwareTransport> realDriver,
                        const std::function<std::unique_ptr<IHardwareModel>()>& liveModel,
                        ICrypto* crypto = nullptr);

} // namespace kor
