#pragma once
// The test rig most hardware tests start from: a simulated machine installed first, then a driver
// client over a profile's hardware with the host's crypto.
#include <functional>

#include "DriverRig.h"
#include "TestSupport.h"

namespace kortest {

// A base of its own so that the machine exists before the rig is built and outlives it.
struct InstalledSimMachine {
    ScopedSimMachine sim;
};

class SimDriverRig : public InstalledSimMachine, public DriverRig {
public:
    explicit SimDriverRig(const std::string& profileText, int32_t osKind = 3,
                          const std::string& key = kRigKey)
        : DriverRig(profileText, HostCrypto(), osKind, key) {}
    explicit SimDriverRig(std::shared_ptr<kor::ProfileModel> hardware, int32_t osKind = 3,
                          const std::string& key = kRigKey)
        : DriverRig(std::move(hardware), HostCrypto(), osKind, key) {}
    explicit SimDriverRig(std::unique_ptr<kor::IHardwareModel> hardware, int32_t osKind = 3,
                          const std::string& key = kRigKey)
        : DriverRig(std::move(hardware), HostCrypto(), osKind, key) {}
    // The model made once the machine is there, e.g. loaded from a profile file put into it.
    using ModelMaker = std::function<std::shared_ptr<kor::ProfileModel>(ScopedSimMachine&)>;
    explicit SimDriverRig(const ModelMaker& make, int32_t osKind = 3, const std::string& key = kRigKey)
        : DriverRig(make(sim), HostCrypto(), osKind, key) {}
};

} // namespace kortest
