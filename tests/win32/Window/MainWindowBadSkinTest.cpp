// KorSetup.exe on a disc whose skin and layout are broken in every known way: the window still
// opens, every tab can be selected, hover works, the picture is drawn, the program ends with 0,
// and its /DEBUG log names each problem once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "BadSkinDisc.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "Screenshot.h"
#include "Setup/Controls/ScrollBar.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"
#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Model/TabModel.h"
#include "SetupProcess.h"

namespace {

using kortest::ReadFileBytes;
using kortest::Shown;
using kortest::WindowText;
using kortest::WinPath;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

class MainWindowBadSkin : public ::testing::Test {
protected:
    void SetUp() override {
        m_outDir = WinPath(std::string(KOR_BINARY_DIR) + "/mainwindow-bad");
        CreateDirectoryW(kor::ToWide(m_outDir).c_str(), nullptr);
        m_disc = kortest::WriteBadSkinDisc(
            m_outDir + "\\disc", WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc/Skin/Background.png"));
        m_gdiplus = std::make_unique<kor::GdiplusSession>();
    }

    void TearDown() override {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.Get(), 1);
    }

    // The program with the window test's machine profile and /DEBUG, its console text going to
    // log.txt.
    bool Start() {
        m_logPath = m_outDir + "\\log.txt";
        kortest::SetupProcess started;
        if (!kortest::StartSetup(m_outDir, "/DEBUG /INIFILE=" + m_disc.iniPath, started, m_logPath))
            return false;
        m_process = std::move(started.process);
        m_pid = started.pid;
        return true;
    }

    kortest::Capture Shot(const std::string& name) {
        return kortest::StableCapture(m_form, kortest::CaptureArea::Client, m_outDir + "\\" + name + ".png");
    }

    std::string m_outDir, m_logPath;
    kortest::BadSkinDisc m_disc;
    std::unique_ptr<kor::GdiplusSession> m_gdiplus;
    kor::UniqueHandle m_process;
    DWORD m_pid = 0;
    HWND m_form = nullptr;
};

TEST_F(MainWindowBadSkin, OpensDrawsAndLogsEachProblemOnce) {
    ASSERT_TRUE(Start());
    m_form = kortest::WaitForSetupForm(m_process.Get(), m_pid);
    ASSERT_NE(m_form, nullptr) << "log in " << m_logPath;
    Sleep(500);

    HWND tabs = GetDlgItem(m_form, kor::kIdTabControl);
    HWND description = GetDlgItem(m_form, kor::kIdDescription);
    ASSERT_TRUE(tabs && description);
    ASSERT_EQ(SendMessageW(tabs, kor::kTabGetCount, 0, 0), kor::kMaxTabs);
    kortest::Capture first;
    for (int tab = 0; tab < kor::kMaxTabs; ++tab) {
        SCOPED_TRACE("tab " + std::to_string(tab + 1));
        ASSERT_EQ(SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(tab), 0), tab);
        EXPECT_EQ(WindowText(tabs), "Tab " + std::to_string(tab + 1));
        kortest::Capture shot = Shot("tab" + std::to_string(tab + 1));
        // A refused picture leaves the previous one: the first tab's good background stays.
        if (tab == 0) first = shot;
        if (tab > 0 && tab < 5 && !first.Empty() && !shot.Empty()) {
            EXPECT_EQ(shot.At(first.width - 40, first.height - 20),
                      first.At(first.width - 40, first.height - 20));
        }
    }

    // A second round over the tabs reads no refused picture again (the log is counted below).
    for (int tab = kor::kMaxTabs - 1; tab >= 0; --tab)
        SendMessageW(tabs, kor::kTabSelect, static_cast<WPARAM>(tab), 0);

    // The first tab holds its first hundred items: the bar pages 90 positions.
    SendMessageW(tabs, kor::kTabSelect, 0, 0);
    HWND bar = GetDlgItem(m_form, kor::kIdFatScrollBar);
    EXPECT_TRUE(Shown(bar));
    EXPECT_EQ(SendMessageW(bar, kor::kScrollGetMax, 0, 0), 100 - kor::kItemSlots);

    // Slot 1 is the rich-text item, slot 2 the one with the enormous description.
    HWND slot1 = GetDlgItem(m_form, kor::kIdItem1);
    HWND slot2 = GetDlgItem(m_form, kor::kIdItem1 + 1);
    ASSERT_EQ(WindowText(slot1), m_disc.richTitle);
    SendMessageW(slot1, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    HWND html = GetDlgItem(m_form, kor::kIdHtmlDescription);
    ASSERT_TRUE(Shown(html));
    EXPECT_FALSE(Shown(description));
    EXPECT_EQ(WindowText(html).size(), static_cast<size_t>(m_disc.richMarkupBytes));
    Shot("hover-rich");
    // Clicks along the first line hit the script and the file link: both are refused.
    RECT box{};
    GetClientRect(html, &box);
    for (int x = 0; x < box.right; x += 3) {
        SendMessageW(html, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 8));
        SendMessageW(html, WM_LBUTTONUP, 0, MAKELPARAM(x, 8));
    }
    SendMessageW(slot1, WM_MOUSELEAVE, 0, 0);
    SendMessageW(slot2, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(GetDlgItem(m_form, kor::kIdHtmlDescription), nullptr);
    EXPECT_TRUE(Shown(description));
    EXPECT_EQ(WindowText(description), std::string(8 * 1024, 'w'));
    Shot("hover-long");

    PostMessageW(m_form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    GetExitCodeProcess(m_process.Get(), &code);
    EXPECT_EQ(code, 0u);

    const std::string log = ReadFileBytes(m_logPath);
    EXPECT_NE(log.find("Rich text link refused ... [javascript:alert(1)]"), std::string::npos);
    EXPECT_NE(log.find("Rich text link refused ... [file:///C:/Windows/win.ini]"), std::string::npos);
    EXPECT_EQ(log.find("Rich text link opened"), std::string::npos);

    // Exactly one line per problem: none silent, none repeated by a later tab change or hover.
    const std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty()) << m_logPath;
    for (const std::string& problem : m_disc.problems) {
        size_t count = 0;
        for (const std::string& line : lines)
            if (line.find(problem) != std::string::npos) ++count;
        EXPECT_EQ(count, 1u) << problem;
    }
}

} // namespace
