// KorSetup.exe on a live-support copy of the sample disc, online, with the sample mirror (nginx)
// as its servers: the file-source box switches the window to the server's Setup.ini and back, a
// server entry without a mirror falls back to the saved entry, and the connection timer refetches
// the server's configuration once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "Config/IniFile.h"
#include "FormProbe.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"
#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Model/TabModel.h"

namespace {

using kortest::ReadFileBytes;
using kortest::WindowText;
using kortest::WinPath;

constexpr int kDiscEntry = 0;
constexpr int kMirror2Entry = 2; // the sample mirror's /downloadsite
constexpr int kNoMirrorEntry = 5;

// The file-source controls placed, six entries (the disc, four mirrors, one beyond them).
const char* const kSourceLayout = "FileSrcSrv1=Local disc\r\n"
                                  "FileSrcSrv2=Mirror 1\r\n"
                                  "FileSrcSrv3=Korvel sample mirror\r\n"
                                  "FileSrcSrv4=Mirror 3\r\n"
                                  "FileSrcSrv5=Mirror 4\r\n"
                                  "FileSrcSrv6=No such mirror\r\n"
                                  "FileSrcStrXY=380,400\r\n"
                                  "FileSrcComboboxXY=460,396\r\n"
                                  "FileSrcLocalStrXY=460,424\r\n"
                                  "FileSrcSrvStrXY=545,424\r\n"
                                  "FileSrcComboboxColor=214,224,238\r\n"
                                  "FileSrcStrFontColor=200,215,235\r\n"
                                  "FileSrcComboboxStrFontColor=16,42,78\r\n"
                                  "FileSrcLocalStrFontColor=240,160,48\r\n";

// The disc's Setup.ini with live support and the controls above; its own FileSrc keys dropped.
std::string LiveDiscIni(const std::string& disc) {
    std::istringstream in(disc);
    std::string out, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("FileSrc", 0) == 0 || line.rfind("SupportLive=", 0) == 0) continue;
        out += line + "\r\n";
        if (line == "[KORInfo]") out += "SupportLive=1\r\n";
        if (line == "[Layout]") out += kSourceLayout;
    }
    return out;
}

class FileSourceTest : public kortest::FormProcessTest {
protected:
    void SetUp() override {
        FormProcessTest::SetUp();
        std::string url = ReadFileBytes(WinPath(std::string(KOR_BINARY_DIR) + "/nginx-wine/url"));
        while (!url.empty() && (url.back() == '\n' || url.back() == '\r'))
            url.pop_back();
        ASSERT_FALSE(url.empty()) << "no nginx address: the nginx fixture did not run";
        m_url = url;
        m_dir = WinPath(std::string(KOR_BINARY_DIR) + "/mainwindow-source");
        const std::filesystem::path dir(kor::ToWide(m_dir));
        std::error_code error;
        std::filesystem::remove_all(dir, error);
        std::filesystem::copy(kor::ToWide(WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc")), dir,
                              std::filesystem::copy_options::recursive, error);
        ASSERT_FALSE(error) << error.message();
        const std::string disc = LiveDiscIni(ReadFileBytes(m_dir + "\\Setup.ini"));
        std::ofstream(dir / L"Setup.ini", std::ios::binary) << disc;
        const std::string serverPath =
            WinPath(std::string(KOR_SOURCE_DIR) + "/samples/mirror/downloadsite/setup/K7-Z690/Setup.ini");
        m_server = kor::TmiFile::FromText(ReadFileBytes(serverPath), serverPath);
    }

    void TearDown() override {
        FormProcessTest::TearDown();
        if (HasFailure()) PrintLogEnd();
    }

    // The program beside the disc's Setup.ini, on the online K7-Z690 profile, the mirror as every
    // server; /DEBUG sends its log to a file.
    bool Start() {
        const std::string exe = kortest::PlaceProgram(m_dir, "win10-x64-k7-z690-online.ini");
        if (exe.empty()) return false;
        std::ofstream(std::filesystem::path(kor::ToWide(m_dir + "\\KorSetup.ini")), std::ios::binary)
            << "[Config]\r\nProfile=" << m_dir << "\\profile.ini\r\nProfileRegistry=0\r\n"
            << "[Servers]\r\nDownloadMirror=" << m_url << "/files\r\nConfigServer=" << m_url
            << "\r\nSupportSite=" << m_url << "\r\nDownloadMirror2=" << m_url
            << "/downloadsite\r\nDownloadMirror3=" << m_url << "/mirror3\r\nDownloadMirror4=" << m_url
            << "/mirror4\r\n";
        return StartLogged("\"" + exe + "\" /DEBUG", m_dir);
    }

    std::vector<std::string> TabCaptions() {
        HWND tabs = GetDlgItem(m_form, kor::kIdTabControl);
        const int selected = static_cast<int>(SendMessageW(tabs, kor::kTabGetSelection, 0, 0));
        std::vector<std::string> captions;
        const int count = static_cast<int>(SendMessageW(tabs, kor::kTabGetCount, 0, 0));
        for (int tab = 0; tab < count; ++tab) {
            SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(tab), 0);
            captions.push_back(WindowText(tabs));
        }
        SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(selected), 0);
        return captions;
    }

    // The user enters the box (the focus moves to it from the window, so the box notifies its
    // entry) and picks an entry (the selection notice the box sends for a pick).
    void Choose(int entry) {
        HWND combo = GetDlgItem(m_form, kor::kIdFileSrcCombo);
        const DWORD thread = GetWindowThreadProcessId(m_form, nullptr);
        ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), thread, TRUE));
        SetFocus(m_form);
        SetFocus(combo);
        EXPECT_EQ(GetFocus(), combo);
        AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
        SendMessageW(m_form, WM_COMMAND, MAKEWPARAM(kor::kIdFileSrcCombo, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    }

    // After a choice: the tabs are disabled until the core worker answers.
    bool Answered() {
        HWND tabs = GetDlgItem(m_form, kor::kIdTabControl);
        return WaitFor([tabs] { return IsWindowEnabled(tabs) != FALSE; }, 60000);
    }

    void SelectTab(int tab) {
        SendMessageW(GetDlgItem(m_form, kor::kIdTabControl), kor::kTabSelect, static_cast<WPARAM>(tab), 0);
    }

    int SelectedTab() {
        return static_cast<int>(
            SendMessageW(GetDlgItem(m_form, kor::kIdTabControl), kor::kTabGetSelection, 0, 0));
    }

    std::vector<std::string> SlotCaptions() {
        std::vector<std::string> captions;
        for (int slot = 0; slot < kor::kItemSlots; ++slot) {
            HWND button = GetDlgItem(m_form, kor::kIdItem1 + slot);
            if (kortest::Shown(button)) captions.push_back(WindowText(button));
        }
        return captions;
    }

    int Selected() {
        return static_cast<int>(SendMessageW(GetDlgItem(m_form, kor::kIdFileSrcCombo), CB_GETCURSEL, 0, 0));
    }

    // The titles of a configuration's items with that Tab value, in item order (Tab=0: the tab
    // captions).
    static std::vector<std::string> Titles(kor::TmiFile& config, int tabValue) {
        std::vector<std::pair<int, std::string>> items;
        for (const std::string& section : config.ReadSections())
            if (section.rfind("Item_", 0) == 0 && config.ReadInteger(section, "Tab", -1) == tabValue)
                items.emplace_back(std::atoi(section.c_str() + 5), config.ReadString(section, "Title", ""));
        std::sort(items.begin(), items.end());
        std::vector<std::string> titles;
        for (auto& item : items)
            titles.push_back(item.second);
        return titles;
    }

    std::string m_url, m_dir;
    std::unique_ptr<kor::TmiFile> m_server;
};

TEST_F(FileSourceTest, ServerConfigurationAndBack) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitFor([this] { return (m_form = kortest::FindSetupForm(m_pid)) != nullptr; }, 120000))
        << "no visible main window";
    // The first timer tick online fetches the server's Setup.ini and rebuilds the window, once.
    const std::string timerLine = "InternetTimer ... [connection 1";
    ASSERT_TRUE(WaitFor([&] { return LogCount(timerLine) > 0; }, 30000)) << "the timer never fetched";
    Sleep(3000);
    EXPECT_EQ(LogCount(timerLine), 1u) << "the timer refetches in a loop";

    HWND combo = GetDlgItem(m_form, kor::kIdFileSrcCombo);
    ASSERT_TRUE(kortest::Shown(combo));
    // The radio buttons with their default captions.
    EXPECT_TRUE(kortest::Shown(GetDlgItem(m_form, kor::kIdFileSrcLocal)));
    EXPECT_TRUE(kortest::Shown(GetDlgItem(m_form, kor::kIdFileSrcServer)));
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdFileSrcLocal)), "Local");
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdFileSrcServer)), "Internet");
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(Selected(), kDiscEntry);
    const std::vector<std::string> discTabs = TabCaptions();
    const std::string discCaption = WindowText(m_form);
    ASSERT_FALSE(discTabs.empty());
    kortest::ScreenshotForm(m_form, m_dir, "disc");

    // The sample mirror: the window is rebuilt from the server's Setup.ini, on the tab that was
    // selected when the box got the focus.
    const std::vector<std::string> serverTabs = Titles(*m_server, 0);
    ASSERT_GE(serverTabs.size(), 2u);
    SelectTab(1);
    Choose(kMirror2Entry);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_form, kor::kIdTabControl)));
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdLabelStatus)), "Updating configuration file ......");
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TabCaptions(), serverTabs);
    EXPECT_NE(TabCaptions(), discTabs);
    EXPECT_EQ(SelectedTab(), 1);
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdTabControl)), serverTabs[1]);
    EXPECT_EQ(SlotCaptions(), Titles(*m_server, 2));
    EXPECT_EQ(WindowText(m_form), m_server->ReadString("StringTable", "SetupTitle", ""));
    EXPECT_EQ(Selected(), kMirror2Entry);
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdLabelStatus)), "");
    EXPECT_NE(LogCount("UIMSG_CHANGE_CONFIG_SUCCESS"), 0u);
    kortest::ScreenshotForm(m_form, m_dir, "server");

    // The disc again.
    SelectTab(0);
    Choose(kDiscEntry);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TabCaptions(), discTabs);
    EXPECT_EQ(SelectedTab(), 0);
    EXPECT_EQ(WindowText(m_form), discCaption);
    EXPECT_EQ(Selected(), kDiscEntry);

    // A server entry beyond the mirrors fails; the saved entry comes back and the window stays.
    const size_t failures = LogCount("UIMSG_CHANGE_CONFIG_FAIL");
    Choose(kNoMirrorEntry);
    ASSERT_TRUE(Answered());
    EXPECT_TRUE(WaitFor([&] { return LogCount("WM_CORE_EVENT ... [6,") > 0; }, 5000));
    EXPECT_GT(LogCount("UIMSG_CHANGE_CONFIG_FAIL"), failures);
    EXPECT_EQ(Selected(), kDiscEntry);
    EXPECT_EQ(TabCaptions(), discTabs);
    kortest::ScreenshotForm(m_form, m_dir, "failed");

    // A disc tab the server's configuration does not have: the server's window opens on a tab
    // it has, with its items.
    const int beyond = static_cast<int>(serverTabs.size());
    ASSERT_GT(discTabs.size(), serverTabs.size());
    SelectTab(beyond);
    ASSERT_TRUE(kortest::Shown(combo)) << discTabs[static_cast<size_t>(beyond)] << " hides the file source";
    Choose(kMirror2Entry);
    ASSERT_TRUE(Answered());
    const int tab = SelectedTab();
    ASSERT_GE(tab, 0);
    ASSERT_LT(tab, beyond);
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdTabControl)), serverTabs[static_cast<size_t>(tab)]);
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdLabelTabName)), serverTabs[static_cast<size_t>(tab)]);
    EXPECT_EQ(SlotCaptions(), Titles(*m_server, tab + 1));
    kortest::ScreenshotForm(m_form, m_dir, "server-beyond");

    EXPECT_EQ(LogCount(timerLine), 1u);
    PostMessageW(m_form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    GetExitCodeProcess(m_process.Get(), &code);
    EXPECT_EQ(code, 0u);
    // Windows 10: the desktop step never looks for the taskbar.
    EXPECT_EQ(LogCount("Desktop step ... [OS 10.0 type 1"), 1u);
    EXPECT_EQ(LogCount("Desktop step ... [Shell_TrayWnd"), 0u);
    // What this Windows answers for the update service on close.
    EXPECT_NE(LogCount("Close ... [wuauserv state"), 0u);
}

} // namespace
