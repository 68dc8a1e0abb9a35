/*
 * Tests two decisions about an update service, each a table of cases run through one function.
 * NeedsDesktopStep decides from an OS version record and an optional service state.
 * NeedsUpdateServiceStart decides from the service state alone. An empty optional stands for a
 * state that could not be read.
 */
#include <gtest/gtest.h>

#include "Platform/Services.h"
#include "Setup/Model/UpdateServiceModel.h"

using namespace kor;

namespace {

// Builds a version record from major, minor and product type, with platformId fixed at 2.
OsVersionRecord Os(uint32_t major, uint32_t minor, uint8_t productType) {
    OsVersionRecord os;
    os.major = major;
    os.minor = minor;
    os.productType = productType;
    os.platformId = 2;
    return os;
}

} // namespace

TEST(UpdateServiceModel, DesktopStepOnlyOnWindows8WorkstationsWithTheServiceStopped) {
    const std::optional<uint32_t> none;
    const struct {
        const char* name;
        OsVersionRecord os;
        std::optional<uint32_t> state;
        bool act;
    } cases[] = {
        {"8 workstation, stopped", Os(6, 2, 1), kServiceStopped, true},
        {"8.1 workstation, stopped", Os(6, 3, 1), kServiceStopped, true},
        {"8.1 running", Os(6, 3, 1), kServiceRunning, false},
        {"8.1 stopping", Os(6, 3, 1), kServiceStopPending, false},
        {"8.1 service unreadable", Os(6, 3, 1), none, false},
        {"2012 server", Os(6, 2, 3), kServiceStopped, false},
        {"2012 R2 domain controller", Os(6, 3, 2), kServiceStopped, false},
        {"7", Os(6, 1, 1), kServiceStopped, false},
        {"Vista", Os(6, 0, 1), kServiceStopped, false},
        {"10", Os(10, 0, 1), kServiceStopped, false},
        {"version query failed", Os(0, 0, 0), kServiceStopped, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NeedsDesktopStep(c.os, c.state), c.act) << c.name;
}

TEST(UpdateServiceModel, ServiceStartedAgainOnCloseWhenStoppedOrStopping) {
    const struct {
        std::optional<uint32_t> state;
        bool start;
    } cases[] = {
        {kServiceStopped, true},       {kServiceStopPending, true}, {kServiceRunning, false},
        {kServiceStartPending, false}, {kServicePaused, false},     {std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NeedsUpdateServiceStart(c.state), c.start) << (c.state ? static_cast<int>(*c.state) : -1);
}
