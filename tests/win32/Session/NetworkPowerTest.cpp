// The Windows network state and power facilities. Wine 8 answers the connection test as a LAN
// connection, keeps every address-change request pending for good and cannot cancel one; the
// tests hold the adapter to what Windows documents and to what it does with Wine's answers.
// The system is never asked for a restart here: only the refusal under Wine is checked, and the
// test setting's restart, which ends a probe process of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHost.h"
#include "Platform/Win32/WinText.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// The flags InternetGetConnectedState documents: modem, LAN, proxy, modem busy, RAS installed,
// offline, configured.
constexpr uint32_t kKnownConnectionFlags = 0x7F;

TEST(Win32NetworkState, ConnectionAnswerAndFlagsAgree) {
    auto network = MakeWin32NetworkState();
    uint32_t flags = 0xDEADBEEF;
    const bool connected = network->IsConnected(flags);
    EXPECT_EQ(flags & ~kKnownConnectionFlags, 0u) << std::hex << flags;
    if (connected) {
        EXPECT_NE(flags & 0x47u, 0u) << "a connected machine names how: " << std::hex << flags;
    }
    if (RunningUnderWine()) {
        EXPECT_TRUE(connected);
        EXPECT_EQ(flags, 0x12u) << "Wine 8 reports LAN with RAS installed";
    }
}

TEST(Win32NetworkState, ArmWaitCancelAndArmAgain) {
    auto network = MakeWin32NetworkState();
    EXPECT_FALSE(network->WaitAddressChange(5000)) << "nothing armed: no wait";

    ASSERT_TRUE(network->ArmAddressChange());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(network->WaitAddressChange(200)) << "no address changes during the test";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));

    kortest::LogCapture log;
    network->CancelAddressChange();
    // Wine's request cannot be cancelled: it is left pending and said so, never freed under it.
    EXPECT_EQ(log.Contains("could not be cancelled"), RunningUnderWine());
    network->CancelAddressChange(); // nothing armed any more
    const auto afterCancel = std::chrono::steady_clock::now();
    EXPECT_FALSE(network->WaitAddressChange(5000));
    EXPECT_LT(std::chrono::steady_clock::now() - afterCancel, std::chrono::milliseconds(1000));

    EXPECT_TRUE(network->ArmAddressChange()) << "armed again after a cancel";
    EXPECT_TRUE(network->ArmAddressChange()) << "arming twice replaces the request";
    // Destroyed while armed.
}

TEST(Win32Power, PrivilegesTheTokenHoldsAndThoseItDoesNot) {
    const struct {
        const char* name;
        bool enabled;
        const char* logged; // the failing call in the log
    } cases[] = {
        {"SeShutdownPrivilege", true, nullptr},
        {"seshutdownprivilege", true, nullptr},
        // Known to Windows but held by no administrator's token: the call succeeds, the last error
        // says ERROR_NOT_ALL_ASSIGNED.
        {"SeCreateTokenPrivilege", false,
         "AdjustTokenPrivileges failed for SeCreateTokenPrivilege: error 1300"},
        {"SeNoSuchPrivilege", false, "LookupPrivilegeValueW failed for SeNoSuchPrivilege: error 1313"},
        {"", false, "LookupPrivilegeValueW failed"},
    };
    auto power = MakeWin32Power();
    for (const auto& c : cases) {
        kortest::LogCapture log;
        EXPECT_EQ(power->EnablePrivilege(c.name), c.enabled) << c.name;
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << ::testing::PrintToString(log.Lines());
        else
            EXPECT_TRUE(log.Lines().empty()) << c.name << ": " << ::testing::PrintToString(log.Lines());
    }
}

TEST(Win32Power, RestartIsRefusedUnderWine) {
    // Never reached on Windows: the call would restart the machine the tests run on.
    if (!RunningUnderWine()) GTEST_SKIP() << "a restart is only ever checked for its refusal under Wine";
    auto power = MakeWin32Power();
    ASSERT_TRUE(power->EnablePrivilege("SeShutdownPrivilege"));
    kortest::LogCapture log;
    EXPECT_FALSE(power->RestartNow());
    EXPECT_TRUE(log.Contains("under Wine the restart call ends nothing"))
        << ::testing::PrintToString(log.Lines());
}

TEST(Win32Power, TheTestSettingsRestartEndsTheProcessAtOnce) {
    // The probe's restart never reaches the system: it ends the probe with the restart's code.
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::string folder = FromWide(self.substr(0, self.find_last_of(L'\\')));
    uint32_t code = 0;
    ASSERT_TRUE(
        MakeWin32Processes()->RunAndWait(folder + "\\restartprobe.exe", "end-process", folder, true, code));
    EXPECT_EQ(code, kRestartEndedProcessCode);
    // Anything but the two modes is refused before a restart could be asked for.
    ASSERT_TRUE(
        MakeWin32Processes()->RunAndWait(folder + "\\restartprobe.exe", "reboot", folder, true, code));
    EXPECT_EQ(code, 3u);
}

} // namespace
