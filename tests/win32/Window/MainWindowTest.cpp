// KorSetup.exe on the sample disc with a machine profile, driven from outside through its child
// windows: tabs, item slots, paging, hover, close. What to expect is read from the disc's
// Setup.ini, so another skin drops in without touching the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "Config/IniFile.h"
#include "FormProbe.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Controls/ScrollBar.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"
#include "Setup/Form/SplashScreen.h"
#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Model/TabModel.h"
#include "SetupProcess.h"

namespace {

using kortest::ReadFileBytes;
using kortest::Shown;
using kortest::WindowText;
using kortest::WinPath;

// The disc's items as its Setup.ini describes them.
struct DiscItem {
    int number = 0;
    std::string title;
    int tab = -1;
};

struct Slot {
    bool visible = false;
    std::string caption;
    POINT pos{};
};

class MainWindowTest : public kortest::FormProcessTest {
protected:
    void SetUp() override {
        FormProcessTest::SetUp();
        // KOR_SAMPLE_DISC (a Windows folder) runs the test on another disc.
        const char* disc = std::getenv("KOR_SAMPLE_DISC");
        m_iniPath = disc && *disc ? std::string(disc) + "\\Setup.ini"
                                  : WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc/Setup.ini");
        m_disc = kor::TmiFile::FromText(ReadFileBytes(m_iniPath), m_iniPath);
        ASSERT_TRUE(m_disc->SectionExists("Layout")) << m_iniPath;
        for (const std::string& section : m_disc->ReadSections()) {
            if (section.rfind("Item_", 0) != 0) continue;
            DiscItem item;
            item.number = std::atoi(section.c_str() + 5);
            item.title = m_disc->ReadString(section, "Title", "");
            item.tab = m_disc->ReadInteger(section, "Tab", -1);
            m_items[item.title].push_back(item);
            if (item.tab > 0) ++m_tabSizes[item.tab];
        }
        m_outDir = WinPath(std::string(KOR_BINARY_DIR) + "/mainwindow");
        CreateDirectoryW(kor::ToWide(m_outDir).c_str(), nullptr);
    }

    // A copy of the program whose settings name the K7-Z690 profile, which answers boxes with OK.
    bool Start() {
        kortest::SetupProcess started;
        if (!kortest::StartSetup(m_outDir, "/INIFILE=" + m_iniPath, started)) return false;
        m_process = std::move(started.process);
        m_pid = started.pid;
        return true;
    }

    Slot ReadSlot(int slot) {
        HWND button = GetDlgItem(m_form, kor::kIdItem1 + slot - 1);
        Slot s;
        s.visible = Shown(button);
        s.caption = WindowText(button);
        RECT r{};
        GetWindowRect(button, &r);
        MapWindowPoints(nullptr, m_form, reinterpret_cast<POINT*>(&r), 2);
        s.pos = POINT{r.left, r.top};
        return s;
    }

    std::vector<Slot> ReadSlots() {
        std::vector<Slot> slots;
        for (int s = 1; s <= kor::kItemSlots; ++s)
            slots.push_back(ReadSlot(s));
        return slots;
    }

    // The disc's item behind a caption on a tab that is not a header; null when none.
    const DiscItem* ItemOf(const std::string& caption) {
        auto it = m_items.find(caption);
        if (it == m_items.end()) return nullptr;
        for (const DiscItem& item : it->second)
            if (item.tab > 0) return &item;
        return nullptr;
    }

    // The visible slots show disc items of one tab, in item order, at their ItemXY places.
    void CheckSlots(const std::vector<Slot>& slots) {
        int lastItem = 0, tabValue = -1;
        for (size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].visible) continue;
            SCOPED_TRACE("slot " + std::to_string(i + 1) + ": " + slots[i].caption);
            const DiscItem* item = ItemOf(slots[i].caption);
            ASSERT_NE(item, nullptr);
            EXPECT_GT(item->number, lastItem);
            lastItem = item->number;
            if (tabValue >= 0) {
                EXPECT_EQ(item->tab, tabValue);
            }
            tabValue = item->tab;
            const std::string section = "Item_" + std::to_string(item->number);
            const kor::IniPoint want = m_disc->ValueExists(section, "ItemXY")
                                           ? m_disc->ReadPoint(section, "ItemXY")
                                           : m_disc->ReadPoint("Layout", "ItemXY" + std::to_string(i + 1));
            if (want.x != 0 || want.y != 0) {
                EXPECT_EQ(slots[i].pos.x, want.x);
                EXPECT_EQ(slots[i].pos.y, want.y);
            }
        }
    }

    void Screenshot(const std::string& name) { kortest::ScreenshotForm(m_form, m_outDir, name); }

    std::string m_iniPath, m_outDir;
    std::unique_ptr<kor::TmiFile> m_disc;
    std::map<std::string, std::vector<DiscItem>> m_items;
    std::map<int, int> m_tabSizes; // items per Tab value of the disc
};

TEST_F(MainWindowTest, TabsPagingHoverAndClose) {
    ASSERT_TRUE(Start());
    m_form = kortest::WaitForSetupForm(m_process.Get(), m_pid);
    ASSERT_NE(m_form, nullptr) << "no visible main window";
    // The window shows before its first layout; a loaded machine takes a while to build it.
    for (int i = 0; i < 100 && WindowText(m_form).empty(); ++i)
        Sleep(100);
    Sleep(500);

    // Visible means opaque: the window starts transparent and is shown with alpha 255.
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(m_form, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 255);
    // The start-up splash of this process was made and has gone with the start-up.
    HWND splash = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, kor::SplashScreen::kClassName, nullptr); w && !splash;
         w = FindWindowExW(nullptr, w, kor::SplashScreen::kClassName, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == m_pid) splash = w;
    }
    ASSERT_NE(splash, nullptr);
    EXPECT_FALSE(IsWindowVisible(splash));
    RECT client;
    GetClientRect(m_form, &client);
    EXPECT_EQ(client.right, 632);
    EXPECT_EQ(client.bottom, 453);

    // The caption is the disc's SetupTitle (its text before the first expansion at least), and
    // finds the window.
    const std::string caption = WindowText(m_form);
    const std::string title = m_disc->ReadString("StringTable", "SetupTitle", "");
    EXPECT_EQ(caption.substr(0, title.find("$(")), title.substr(0, title.find("$(")));
    EXPECT_EQ(FindWindowW(nullptr, kor::ToWide(caption).c_str()), m_form);

    HWND tabs = GetDlgItem(m_form, kor::kIdTabControl);
    HWND bar = GetDlgItem(m_form, kor::kIdFatScrollBar);
    HWND description = GetDlgItem(m_form, kor::kIdDescription);
    HWND tabName = GetDlgItem(m_form, kor::kIdLabelTabName);
    ASSERT_TRUE(tabs && bar && description && tabName);
    const int count = static_cast<int>(SendMessageW(tabs, kor::kTabGetCount, 0, 0));
    ASSERT_GT(count, 0);

    int biggest = -1, biggestMax = 0, hoverTab = -1;
    for (int tab = 0; tab < count; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab));
        ASSERT_EQ(SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(tab), 0), tab);
        const std::string name = WindowText(tabs);
        EXPECT_EQ(WindowText(tabName), name);
        auto header = m_items.find(name);
        ASSERT_NE(header, m_items.end()) << "tab caption is no item title: " << name;
        const std::vector<Slot> slots = ReadSlots();
        CheckSlots(slots);
        if (Shown(bar)) {
            const int max = static_cast<int>(SendMessageW(bar, kor::kScrollGetMax, 0, 0));
            if (max > biggestMax) biggest = tab, biggestMax = max;
        }
        if (hoverTab < 0 && slots[0].visible) hoverTab = tab;
        Screenshot("tab" + std::to_string(tab + 1));
    }

    if (biggest >= 0) {
        // Paging the biggest tab: every position shows the next item in slot 1, and the last
        // position ends with the tab's last item in slot 10.
        SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(biggest), 0);
        EXPECT_EQ(SendMessageW(bar, kor::kScrollGetPosition, 0, 0), 0);
        const std::vector<Slot> first = ReadSlots();
        std::vector<std::string> shown;
        for (const Slot& s : first)
            shown.push_back(s.caption);
        for (int position = 1; position <= biggestMax; ++position) {
            SendMessageW(bar, kor::kScrollSetPosition, static_cast<WPARAM>(position), 0);
            const std::vector<Slot> page = ReadSlots();
            CheckSlots(page);
            for (int s = 0; s + position < kor::kItemSlots; ++s)
                EXPECT_EQ(page[static_cast<size_t>(s)].caption, shown[static_cast<size_t>(s + position)]);
            shown.push_back(page[kor::kItemSlots - 1].caption);
        }
        const int n = static_cast<int>(shown.size());
        EXPECT_EQ(n, biggestMax + kor::kItemSlots);
        EXPECT_EQ(SendMessageW(bar, kor::kScrollGetThumbSize, 0, 0), 1000 / n);
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), shown.size());
        Screenshot("paged");
        // A click on the up arrow moves one position back.
        RECT r;
        GetClientRect(bar, &r);
        SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, 2));
        SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(r.right / 2, 2));
        EXPECT_EQ(SendMessageW(bar, kor::kScrollGetPosition, 0, 0), biggestMax - 1);
        EXPECT_EQ(ReadSlot(1).caption, shown[static_cast<size_t>(biggestMax - 1)]);
    } else {
        // Only a disc whose Setup.ini puts more than ten items on one tab has a tab to page.
        for (const auto& [tab, size] : m_tabSizes)
            EXPECT_LE(size, kor::kItemSlots) << "Tab=" << tab << " has no scroll bar";
    }

    // Hovering the first item of a tab writes its description.
    ASSERT_GE(hoverTab, 0) << "no tab shows an item";
    SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(hoverTab), 0);
    const std::string before = WindowText(description);
    HWND slot1 = GetDlgItem(m_form, kor::kIdItem1);
    RECT r;
    GetWindowRect(slot1, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    // Sent, so the handler has run when the call returns.
    SendMessageW(slot1, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    const std::string after = WindowText(description);
    EXPECT_NE(after, before);
    EXPECT_FALSE(after.empty());
    Screenshot("hover");

    // An item with a rich-text description: the rich-text panel takes the plain panel's place
    // and holds the item's markup; hovering a plain item brings the plain panel back.
    for (const auto& [title, items] : m_items) {
        const DiscItem* rich = ItemOf(title);
        if (!rich || m_disc->ReadInteger("Item_" + std::to_string(rich->number), "HTMLabel", 0) == 0)
            continue;
        SCOPED_TRACE("rich-text item " + title);
        int tab = -1, slot = -1;
        for (int t = 0; t < count && slot < 0; ++t) {
            SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(t), 0);
            const std::vector<Slot> slots = ReadSlots();
            for (size_t i = 0; i < slots.size(); ++i)
                if (slots[i].visible && slots[i].caption == title) tab = t, slot = static_cast<int>(i) + 1;
        }
        if (slot < 0) continue; // filtered out on this machine
        HWND button = GetDlgItem(m_form, kor::kIdItem1 + slot - 1);
        // The pointer leaves the first item before it enters this one.
        SendMessageW(slot1, WM_MOUSELEAVE, 0, 0);
        SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        HWND html = GetDlgItem(m_form, kor::kIdHtmlDescription);
        ASSERT_TRUE(Shown(html));
        EXPECT_FALSE(Shown(description));
        const std::string markup =
            m_disc->ReadString("Item_" + std::to_string(rich->number), "Description", "");
        const std::string shownText = WindowText(html);
        EXPECT_EQ(shownText.substr(shownText.size() - std::min(shownText.size(), markup.size())), markup);
        Screenshot("hover-rich");
        // Onto the background: the rich panel goes and the plain one shows the default text.
        SendMessageW(button, WM_MOUSELEAVE, 0, 0);
        SendMessageW(m_form, WM_MOUSEMOVE, 0, MAKELPARAM(4, kor::kMainClientHeight - 4));
        EXPECT_EQ(GetDlgItem(m_form, kor::kIdHtmlDescription), nullptr);
        EXPECT_TRUE(Shown(description));
        EXPECT_EQ(WindowText(description), m_disc->ReadString("StringTable", "SetupDescription",
                                                              "Please select items on the right side."));
        Screenshot("hover-rich-then-background");
        SendMessageW(button, WM_MOUSELEAVE, 0, 0);
        SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(hoverTab), 0);
        SendMessageW(slot1, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(GetDlgItem(m_form, kor::kIdHtmlDescription), nullptr);
        EXPECT_TRUE(Shown(description));
        EXPECT_NE(tab, -1);
        break;
    }
    SetCursorPos(0, 0);

    // The window keeps its caption in the registry while it lives (the core finds it by it).
    {
        kor::UniqueHKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvel\\Setup", 0, KEY_READ, key.Put()),
                  ERROR_SUCCESS);
        char stored[512] = {};
        DWORD size = sizeof stored - 1;
        ASSERT_EQ(RegQueryValueExA(key.Get(), "MainFormTitle", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(stored), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(std::string(stored), caption);
    }

    // Closing while idle ends the program and leaves no install-all state behind.
    PostMessageW(m_form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    GetExitCodeProcess(m_process.Get(), &code);
    EXPECT_EQ(code, 0u);
    kor::UniqueHKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvel\\Setup", 0, KEY_READ, key.Put()) ==
        ERROR_SUCCESS) {
        DWORD subkeys = 0, values = 0;
        RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr);
        EXPECT_EQ(subkeys + values, 0u);
    }
}

} // namespace
