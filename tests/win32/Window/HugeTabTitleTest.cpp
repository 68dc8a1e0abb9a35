// KorSetup.exe with a 100 KB tab title: the strip keeps every tab reachable by mouse, arrow keys
// and Ctrl+Tab, and the tab name label stops short of the window's edge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <windows.h>

#include "Platform/Win32/WinText.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"
#include "Setup/Model/TabView.h"
#include "Setup/Model/WindowLook.h"
#include "SetupProcess.h"

namespace {

using kortest::WindowText;
using kortest::WinPath;

std::string Item(int n, const std::string& title, int tab) {
    return "[Item_" + std::to_string(n) + "]\r\nTitle=" + title +
           "\r\nType=Application\r\nTab=" + std::to_string(tab) + "\r\n\r\n";
}

int Selection(HWND tabs) {
    return static_cast<int>(SendMessageW(tabs, kor::kTabGetSelection, 0, 0));
}

void PressCtrlTab(bool shift) {
    INPUT keys[6]{};
    int n = 0;
    auto key = [&](WORD vk, bool up) {
        keys[n].type = INPUT_KEYBOARD;
        keys[n].ki.wVk = vk;
        keys[n].ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        ++n;
    };
    key(VK_CONTROL, false);
    if (shift) key(VK_SHIFT, false);
    key(VK_TAB, false);
    key(VK_TAB, true);
    if (shift) key(VK_SHIFT, true);
    key(VK_CONTROL, true);
    SendInput(static_cast<UINT>(n), keys, sizeof(INPUT));
    Sleep(400);
}

TEST(HugeTabTitle, EveryTabStaysReachableAndTheNameStopsBeforeTheEdge) {
    const std::string folder = WinPath(std::string(KOR_BINARY_DIR) + "/huge-tab-title");
    std::filesystem::create_directories(std::filesystem::path(kor::ToWide(folder + "\\disc")));
    const std::string huge(100 * 1024, 'W');
    std::string ini = "[Config]\r\nItemQuantity=20\r\n\r\n[StringTable]\r\nSetupTitle=Huge Tab Title\r\n\r\n"
                      "[Layout]\r\nTabNameXY=24,40\r\nTabNameFontSize=20\r\nItemXY1=314,112\r\n\r\n";
    ini += Item(1, "Drivers", 0) + Item(2, huge, 0) + Item(3, "Utilities", 0) + Item(4, "Manuals", 0);
    for (int n = 11; n <= 14; ++n)
        ini += Item(n, "Item " + std::to_string(n), n - 10);
    const std::string iniPath = folder + "\\disc\\Setup.ini";
    std::ofstream(std::filesystem::path(kor::ToWide(iniPath)), std::ios::binary) << ini;

    kortest::SetupProcess started;
    ASSERT_TRUE(kortest::StartSetup(folder, "/INIFILE=" + iniPath, started));
    const HWND form = kortest::WaitForSetupForm(started.process.Get(), started.pid);
    ASSERT_NE(form, nullptr);
    Sleep(500);
    const HWND tabs = GetDlgItem(form, kor::kIdTabControl);
    ASSERT_EQ(SendMessageW(tabs, kor::kTabGetCount, 0, 0), 4);

    // The mouse: a click somewhere along the strip reaches each tab.
    std::set<int> reached;
    for (int x = 0; x < kor::kMainClientWidth; x += 4) {
        SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, kor::TabStrip::kHeight / 2));
        SendMessageW(tabs, WM_LBUTTONUP, 0, MAKELPARAM(x, kor::TabStrip::kHeight / 2));
        reached.insert(Selection(tabs));
    }
    EXPECT_EQ(reached, (std::set<int>{0, 1, 2, 3}));

    // The huge tab shown: its name label holds the start of the title and ends before the edge.
    SendMessageW(tabs, kor::kTabSelect, 1, 0);
    const HWND name = GetDlgItem(form, kor::kIdLabelTabName);
    EXPECT_EQ(WindowText(name), std::string(kor::kMaxTabNameChars, 'W') + "...");
    RECT box{};
    GetWindowRect(name, &box);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&box), 2);
    EXPECT_LE(box.right, kor::kMainClientWidth - 20);
    kortest::StableCapture(form, kortest::CaptureArea::Client, folder + "\\huge-tab.png");

    // The arrow keys, from the first tab to the last and back.
    SendMessageW(tabs, kor::kTabSelect, 0, 0);
    for (int step = 1; step <= 4; ++step) {
        SendMessageW(tabs, WM_KEYDOWN, VK_RIGHT, 0);
        EXPECT_EQ(Selection(tabs), std::min(step, 3));
    }
    SendMessageW(tabs, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Selection(tabs), 2);

    // Ctrl+Tab as typed, round the end; Ctrl+Shift+Tab back.
    SetForegroundWindow(form);
    Sleep(300);
    PressCtrlTab(false);
    EXPECT_EQ(Selection(tabs), 3);
    PressCtrlTab(false);
    EXPECT_EQ(Selection(tabs), 0);
    PressCtrlTab(true);
    EXPECT_EQ(Selection(tabs), 3);

    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(started.process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
}

} // namespace
