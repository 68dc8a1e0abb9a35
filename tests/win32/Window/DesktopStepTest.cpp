// KorSetup.exe on the sample disc with the K7-Z690 board as a Windows 8.1 workstation and the
// update service of this Windows stopped: on show the window looks for the taskbar's show-desktop
// button (and presses it when there is one), and on close it starts the service again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <windows.h>

#include "FormProbe.h"
#include "Platform/Win32/WinText.h"

namespace {

using kortest::ReadFileBytes;
using kortest::WinPath;

// The update service's state on this machine; none when it cannot be read.
std::optional<DWORD> UpdateServiceState() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return std::nullopt;
    SC_HANDLE service = OpenServiceW(manager, L"wuauserv", SERVICE_QUERY_STATUS);
    std::optional<DWORD> state;
    SERVICE_STATUS status{};
    if (service && QueryServiceStatus(service, &status)) state = status.dwCurrentState;
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return state;
}

// Stops the service (an earlier run may have started it) and waits until it is stopped.
bool StopUpdateService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceW(manager, L"wuauserv", SERVICE_STOP | SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (service && QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED)
        ControlService(service, SERVICE_CONTROL_STOP, &status);
    for (int i = 0; service && i < 100 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
        Sleep(100);
        QueryServiceStatus(service, &status);
    }
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return status.dwCurrentState == SERVICE_STOPPED;
}

std::string Found(HWND window) {
    return window ? "found" : "missing";
}

class DesktopStepTest : public kortest::FormProcessTest {
protected:
    void TearDown() override {
        FormProcessTest::TearDown();
        if (HasFailure()) PrintLogEnd();
    }
};

TEST_F(DesktopStepTest, Windows81WithTheUpdateServiceStopped) {
    if (!UpdateServiceState()) GTEST_SKIP() << "this Windows has no update service";
    ASSERT_TRUE(StopUpdateService());
    const std::string dir = WinPath(std::string(KOR_BINARY_DIR) + "/mainwindow-desktop");
    CreateDirectoryW(kor::ToWide(dir).c_str(), nullptr);
    const std::string exe = kortest::PlaceProgram(dir, "win10-x64-k7-z690-offline-no-lan-driver.ini");
    ASSERT_FALSE(exe.empty());
    // The same machine with Windows 8.1.
    std::string profile = ReadFileBytes(dir + "\\profile.ini");
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Major=10", "Major=6"},
                                   {"Minor=0", "Minor=3"},
                                   {"Build=19045", "Build=9600"}}) {
        const size_t at = profile.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        profile.replace(at, from.size(), to);
    }
    std::ofstream(std::filesystem::path(kor::ToWide(dir + "\\profile.ini")), std::ios::binary) << profile;
    std::ofstream(std::filesystem::path(kor::ToWide(dir + "\\KorSetup.ini")), std::ios::binary)
        << "[Config]\r\nProfile=" << dir << "\\profile.ini\r\nProfileRegistry=0\r\n";
    const std::string disc = WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc/Setup.ini");
    ASSERT_TRUE(StartLogged("\"" + exe + "\" /DEBUG /INIFILE=" + disc, dir));
    ASSERT_TRUE(WaitFor([this] { return (m_form = kortest::FindForm(m_pid)) != nullptr; }, 120000));

    // The step decides on the profile's system and this machine's service.
    ASSERT_TRUE(WaitFor(
        [this] { return LogCount("Desktop step ... [OS 6.3 type 1, wuauserv state 1]") == 1; }, 30000));
    // The taskbar as this desktop has it: the program reports what it found, the same as here.
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    HWND tray = taskbar ? FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
    HWND button = tray ? FindWindowExW(tray, nullptr, L"TrayShowDesktopButtonWClass", nullptr) : nullptr;
    const std::string found = "Desktop step ... [Shell_TrayWnd " + Found(taskbar) + ", TrayNotifyWnd " +
                              Found(tray) + ", TrayShowDesktopButtonWClass " + Found(button) + "]";
    EXPECT_TRUE(WaitFor([&] { return LogCount(found) == 1; }, 5000)) << found;
    if (button) {
        // The desktop came forward; five seconds later the window is back in front.
        Sleep(6000);
        EXPECT_EQ(GetForegroundWindow(), m_form);
    }

    PostMessageW(m_form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(LogCount("Close ... [wuauserv state 1]"), 1u);
    EXPECT_EQ(LogCount("Start wuauserv service successfully"), 1u);
    EXPECT_EQ(UpdateServiceState(), std::optional<DWORD>(SERVICE_RUNNING));
}

} // namespace
