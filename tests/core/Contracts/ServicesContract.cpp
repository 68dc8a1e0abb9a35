// The service seam: what the manager refuses, and a stop and start of the update service (the
// one Windows service the installer controls, which Wine provides too).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ContractSides.h"
#include "Platform/Services.h"
#include "Platform/Sim/SimServices.h"

namespace kortest {
namespace {

using kor::ServiceAccess;
using kor::ServiceStatus;

class ServicesContract : public ::testing::TestWithParam<Side> {
protected:
    void SetUp() override {
        if (!machine.IsReal()) {
            kor::SimServiceSpec update;
            update.name = "wuauserv";
            update.pendingQueries = 1;
            machine.Get().services =
                std::make_unique<kor::SimServices>(std::vector<kor::SimServiceSpec>{update});
        }
    }
    // Polls until the state is reached: the real service gets 20 s, the simulated one moves on by
    // queries alone.
    bool WaitForState(kor::IService& service, uint32_t state) {
        ServiceStatus s;
        for (int i = 0; i < 200; ++i) {
            if (service.Query(s) && s.state == state) return true;
            if (machine.IsReal()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    kor::IServices& Services() { return *machine.Get().services; }
    SideMachine machine{GetParam()};
};

TEST_P(ServicesContract, StopAndStartWithTheRefusalsOfTheManager) {
    auto service = Services().Open("WUAUSERV", ServiceAccess::All);
    ASSERT_TRUE(service);
    ServiceStatus status;
    ASSERT_TRUE(service->Query(status));
    if (status.state != kor::kServiceStopped) { // an earlier run may have left it running
        ASSERT_TRUE(service->Stop(status));
        ASSERT_TRUE(WaitForState(*service, kor::kServiceStopped));
    }
    EXPECT_FALSE(service->Stop(status)) << "nothing to stop";

    ASSERT_TRUE(service->Start());
    EXPECT_TRUE(WaitForState(*service, kor::kServiceRunning));
    EXPECT_FALSE(service->Start()) << "already running";
    std::vector<std::string> dependants{"stale"};
    EXPECT_TRUE(service->ActiveDependants(dependants));
    EXPECT_TRUE(dependants.empty());

    // Stop and query rights are enough to stop it.
    auto limited = Services().Open("wuauserv", ServiceAccess::StopAndQuery);
    ASSERT_TRUE(limited);
    ASSERT_TRUE(limited->Stop(status));
    EXPECT_TRUE(status.state == kor::kServiceStopPending || status.state == kor::kServiceStopped);
    EXPECT_TRUE(WaitForState(*limited, kor::kServiceStopped));
}

TEST_P(ServicesContract, UnknownServiceCannotBeOpened) {
    EXPECT_FALSE(Services().Open("KorvelNoSuchService", ServiceAccess::All));
    EXPECT_FALSE(Services().Open("", ServiceAccess::StopAndQuery));
}

INSTANTIATE_TEST_SUITE_P(Sides, ServicesContract, ::testing::ValuesIn(MachineSides()),
                         [](const auto& info) { return SideName(info.param); });

} // namespace
} // namespace kortest
