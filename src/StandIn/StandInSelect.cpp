#include "Config/DebugConsole.h"
#include "Hardware/HardwareSettings.h"
#include "Platform/Machine.h"
#include "StandIn/ProfileModel.h"
#include "StandIn/StandInDevice.h"
#include "StandIn/StandInKey.h"

namespace kor {

std::unique_ptr<IHardwareTransport>
SelectHardwareTransport(const HardwareSettings& settings, std::unique_ptr<IHardwareTransport> realDriver,
                        const std::function<std::unique_ptr<IHardwareModel>()>& liveModel, ICrypto* crypto) {
    if (realDriver && !settings.driverImagePath.empty() && Files().FileExists(settings.driverImagePath)) {
        LogLine("Hardware: the maker's driver");
        return realDriver;
    }
    TCryptography crypt(crypto);
    std::string key = settings.sharedKey.empty() ? ProcessStandInKey(crypt) : settings.sharedKey;
    if (key.empty()) return nullptr;
    std::shared_ptr<IHardwareModel> model;
    if (!settings.profilePath.empty()) {
        std::string error;
        model = LoadProfileModel(settings.profilePath, error);
        if (model) {
            LogLine("Hardware: stand-in device, profile model");
        } else {
            LogLine("Hardware: " + error);
        }
    }
    // A profile that fails to load logs its error and falls through to the live model.
    if (!model && liveModel) {
        model = liveModel();
        if (model) LogLine("Hardware: stand-in device, live model");
    }
    if (!model) return nullptr;
    return MakeStandInTransport(std::make_shared<StandInDevice>(std::move(model), std::move(key), crypto));
}

} // namespace kor
