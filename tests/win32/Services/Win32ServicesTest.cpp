// The stop/start operations against the real service control manager. Wine's "wuauserv" (the
// update service the installer stops) can be started and stopped; a service of this program's
// own, registered for the test, depends on it.
#include <gtest/gtest.h>

#include <algorithm>

#include "Install/Servicemanager.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "TestSupport.h"

using namespace kor;

namespace {

constexpr const char* kUpdate = "wuauserv";

// The real services and clock in an otherwise simulated machine.
class RealServices {
public:
    RealServices() {
        m_machine.Get().services = MakeWin32Services();
        m_machine.Get().clock = MakeWin32Clock();
    }
    IServices& Services() { return *m_machine.Get().services; }

private:
    kortest::ScopedSimMachine m_machine;
};

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool WaitForState(IService& service, uint32_t state) {
    ServiceStatus s;
    for (unsigned waited = 0; waited <= 20000; waited += 100) {
        if (service.Query(s) && s.state == state) return true;
        Sleep(100);
    }
    return false;
}

// A demand-start service run by this program, depending on the update service; deleted at the end.
class DependantService {
public:
    DependantService()
        : m_name("KorvelTestDependant" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(GetTickCount64())) {
        UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        std::wstring path(32768, L'\0');
        path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        const std::wstring command = L"\"" + path + L"\" --kor-service=" + ToWide(m_name);
        const wchar_t dependencies[] = L"wuauserv\0";
        m_service.Reset(CreateServiceW(manager.Get(), ToWide(m_name).c_str(), ToWide(m_name).c_str(),
                                       SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                       SERVICE_ERROR_IGNORE, command.c_str(), nullptr, nullptr, dependencies,
                                       nullptr, nullptr));
    }
    // A service is removed only once it has stopped, so it is stopped and waited for first.
    ~DependantService() {
        if (!m_service) return;
        SERVICE_STATUS s{};
        ControlService(m_service.Get(), SERVICE_CONTROL_STOP, &s);
        for (int i = 0;
             i < 100 && QueryServiceStatus(m_service.Get(), &s) && s.dwCurrentState != SERVICE_STOPPED; ++i)
            Sleep(100);
        DeleteService(m_service.Get());
    }
    // Starts the update service (Windows would start it for ours, Wine does not), then ours.
    bool StartWithUpdate(IServices& services) {
        auto own = m_service ? services.Open(m_name, ServiceAccess::All) : nullptr;
        return own && StartServiceAndWait(kUpdate) && own->Start() && WaitForState(*own, kServiceRunning);
    }
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    UniqueServiceHandle m_service;
};

// Our service running beside the update service it depends on.
class WithDependant : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dependant.StartWithUpdate(machine.Services()));
        update = machine.Services().Open(kUpdate, ServiceAccess::All);
        ASSERT_TRUE(update);
    }
    RealServices machine;
    DependantService dependant;
    std::unique_ptr<IService> update;
};

} // namespace

TEST(Win32Services, StopAndStartTheUpdateServiceWithTheirLogLines) {
    RealServices machine;
    ASSERT_TRUE(StopServiceAndWait(kUpdate)); // whatever state an earlier test left
    {
        kortest::LogCapture log;
        EXPECT_TRUE(StopServiceAndWait(kUpdate));
        EXPECT_TRUE(log.Lines().empty()) << "already stopped: nothing to do";
    }
    kortest::LogCapture log;
    EXPECT_TRUE(StartServiceAndWait(kUpdate));
    EXPECT_FALSE(IsServiceStopped(kUpdate));
    EXPECT_TRUE(StopServiceAndWait(kUpdate));
    EXPECT_TRUE(IsServiceStopped(kUpdate));
    EXPECT_FALSE(IsServiceStopped("KorvelNoSuchService"));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Start wuauserv service successfully",
                                                     "Stop wuauserv service successfully"}));
}

// Our own service reports stop pending with a rising checkpoint and a 3 s hint before it stops.
TEST_F(WithDependant, StopOfADependantGoesThroughStopPending) {
    ServiceStatus status;
    ASSERT_TRUE(update->Query(status));
    EXPECT_EQ(status.state, kServiceRunning);
    // Windows refuses the stop while a dependant runs; Wine keeps no track of dependants.
    if (!RunningUnderWine()) {
        EXPECT_FALSE(update->Stop(status)) << "a dependant still runs";
    }

    auto limited = machine.Services().Open(dependant.Name(), ServiceAccess::StopAndQuery);
    ASSERT_TRUE(limited);
    ASSERT_TRUE(limited->Stop(status));
    EXPECT_EQ(status.state, kServiceStopPending);
    EXPECT_EQ(status.waitHintMs, 3000u);
    uint32_t highest = status.checkpoint;
    for (int i = 0; i < 200 && status.state == kServiceStopPending; ++i) {
        Sleep(25);
        ASSERT_TRUE(limited->Query(status));
        if (status.state == kServiceStopPending) highest = std::max(highest, status.checkpoint);
    }
    EXPECT_EQ(status.state, kServiceStopped);
    EXPECT_GE(highest, 2u) << "the checkpoint rises while the service stops";
    EXPECT_TRUE(StopServiceAndWait(kUpdate));
}

TEST_F(WithDependant, ADependantIsStoppedBeforeTheServiceItNeeds) {
    std::vector<std::string> dependants{"stale"};
    ASSERT_TRUE(update->ActiveDependants(dependants));
    if (dependants.empty() && RunningUnderWine())
        GTEST_SKIP() << "Wine's EnumDependentServicesW is a stub that lists no dependants";
    EXPECT_EQ(dependants, std::vector<std::string>{dependant.Name()});

    kortest::LogCapture log;
    EXPECT_TRUE(StopServiceAndWait(kUpdate));
    EXPECT_TRUE(IsServiceStopped(dependant.Name()));
    EXPECT_TRUE(IsServiceStopped(kUpdate));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Stop wuauserv service successfully"});
}
