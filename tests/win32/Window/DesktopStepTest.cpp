// KorSetup.exe on the sample disc with the K7-Z690 board as a Windows 8.1 workstation and the
// update service of this Windows stopped: on show the window looks for the taskbar's show-desktop
// button (and presses it when there is one), and on close it starts the service again.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

// A taskbar of our own, on a thread that answers its messages: the three windows the step looks
// for, the button counting the presses it gets.
class FakeTaskbar {
public:
    FakeTaskbar() {
        m_thread = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_started; });
    }
    ~FakeTaskbar() {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND Bar() const { return m_bar; }
    int Downs() const { return s_downs.load(); }
    int Ups() const { return s_ups.load(); }

private:
    static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_LBUTTONDOWN) ++s_downs;
        if (message == WM_LBUTTONUP) ++s_ups;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void Run() {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        for (const wchar_t* name : {L"Shell_TrayWnd", L"TrayNotifyWnd", L"TrayShowDesktopButtonWClass"}) {
            WNDCLASSW wc{};
            wc.lpfnWndProc =
                std::wstring(name) == L"TrayShowDesktopButtonWClass" ? &ButtonProc : &DefWindowProcW;
            wc.hInstance = instance;
            wc.lpszClassName = name;
            RegisterClassW(&wc);
        }
        m_bar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 10,
                                10, nullptr, nullptr, instance, nullptr);
        HWND tray = CreateWindowExW(0, L"TrayNotifyWnd", L"", WS_CHILD, 0, 0, 10, 10, m_bar, nullptr,
                                    instance, nullptr);
        CreateWindowExW(0, L"TrayShowDesktopButtonWClass", L"", WS_CHILD, 0, 0, 5, 5, tray, nullptr, instance,
                        nullptr);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue, for the quit message
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_threadId = GetCurrentThreadId();
            m_started = true;
        }
        m_ready.notify_all();
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        DestroyWindow(m_bar);
    }

    static inline std::atomic<int> s_downs{0}, s_ups{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started = false;
    DWORD m_threadId = 0;
    HWND m_bar = nullptr;
};

class DesktopStepTest : public kortest::FormProcessTest {
protected:
    void TearDown() override {
        FormProcessTest::TearDown();
        if (HasFailure()) PrintLogEnd();
    }

    // The program on the sample disc, the K7-Z690 board running Windows 8.1, the update service
    // stopped; returns once the step has decided.
    void StartOnWindows81(const std::string& folder) {
        ASSERT_TRUE(StopUpdateService());
        const std::string dir = WinPath(std::string(KOR_BINARY_DIR) + "/" + folder);
        CreateDirectoryW(kor::ToWide(dir).c_str(), nullptr);
        const std::string exe = kortest::PlaceProgram(dir, "win10-x64-k7-z690-offline-no-lan-driver.ini");
        ASSERT_FALSE(exe.empty());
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
        ASSERT_TRUE(WaitFor([this] { return (m_form = kortest::FindSetupForm(m_pid)) != nullptr; }, 120000));
        // The step decides on the profile's system and this machine's service.
        ASSERT_TRUE(WaitFor(
            [this] { return LogCount("Desktop step ... [OS 6.3 type 1, wuauserv state 1]") == 1; }, 30000));
    }

    // What the program reports of the taskbar is what this desktop has.
    void ExpectTaskbarReport(HWND& button) {
        HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
        HWND tray = taskbar ? FindWindowExW(taskbar, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
        button = tray ? FindWindowExW(tray, nullptr, L"TrayShowDesktopButtonWClass", nullptr) : nullptr;
        const std::string found = "Desktop step ... [Shell_TrayWnd " + Found(taskbar) + ", TrayNotifyWnd " +
                                  Found(tray) + ", TrayShowDesktopButtonWClass " + Found(button) + "]";
        EXPECT_TRUE(WaitFor([&] { return LogCount(found) == 1; }, 5000)) << found;
    }

    // Closing starts the stopped service again.
    void CloseAndExpectServiceStarted() {
        PostMessageW(m_form, WM_CLOSE, 0, 0);
        ASSERT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(LogCount("Close ... [wuauserv state 1]"), 1u);
        EXPECT_EQ(LogCount("Start wuauserv service successfully"), 1u);
        EXPECT_EQ(UpdateServiceState(), std::optional<DWORD>(SERVICE_RUNNING));
    }
};

// This desktop's own taskbar (Wine's has no notification area: nothing is pressed).
TEST_F(DesktopStepTest, Windows81WithTheUpdateServiceStopped) {
    if (!UpdateServiceState()) GTEST_SKIP() << "this Windows has no update service";
    StartOnWindows81("mainwindow-desktop");
    if (HasFatalFailure()) return;
    HWND button = nullptr;
    ExpectTaskbarReport(button);
    if (button) {
        Sleep(6000);
        EXPECT_EQ(GetForegroundWindow(), m_form);
    }
    CloseAndExpectServiceStarted();
}

// A taskbar with the show-desktop button: it is pressed once, and five seconds later the window
// is in front again.
TEST_F(DesktopStepTest, ShowDesktopButtonPressedAndWindowBack) {
    if (!UpdateServiceState()) GTEST_SKIP() << "this Windows has no update service";
    FakeTaskbar taskbar;
    if (FindWindowW(L"Shell_TrayWnd", nullptr) != taskbar.Bar())
        GTEST_SKIP() << "the desktop's own taskbar comes first";
    StartOnWindows81("mainwindow-desktop-button");
    if (HasFatalFailure()) return;
    HWND button = nullptr;
    ExpectTaskbarReport(button);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(WaitFor([&] { return taskbar.Downs() == 1 && taskbar.Ups() == 1; }, 5000))
        << taskbar.Downs() << " presses, " << taskbar.Ups() << " releases";
    // The desktop is in front until the window's timer brings the window back, five seconds on.
    const DWORD pressed = GetTickCount();
    EXPECT_NE(GetForegroundWindow(), m_form);
    ASSERT_TRUE(
        WaitFor([this] { return LogCount("Desktop step ... [window brought to the front]") == 1; }, 10000));
    EXPECT_GE(GetTickCount() - pressed, 4500u);
    EXPECT_EQ(GetForegroundWindow(), m_form);
    CloseAndExpectServiceStarted();
}

} // namespace
