// KorSetup.exe on the sample disc driven through the keyboard: the hidden key combinations typed
// into its window as real input (SendInput), so the modifier state the program reads is the one of
// each key; the debug panel filled, changed and cancelled; the debug line; the dry-run flag.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

#include <commctrl.h>

#include "Config/IniFile.h"
#include "FormProbe.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "Setup/ConfigForm/CellGrid.h"
#include "Setup/ConfigForm/ConfigFormWindow.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"
#include "SetupProcess.h"

namespace {

using kortest::ReadFileBytes;
using kortest::Shown;
using kortest::WindowText;
using kortest::WinPath;

// The modifier set the debug combinations need; PressAndGo presses them in this order (Ctrl, Alt,
// Shift) and releases them in reverse.
const std::vector<WORD> kAllThree = {VK_CONTROL, VK_MENU, VK_SHIFT};

// Maps the child's screen rectangle into the parent's client coordinates: MapWindowPoints takes
// the RECT as two POINTs, so both corners move. A child at screen (108, 148) in a parent whose
// client origin is at screen (100, 100) gives (8, 48).
RECT ChildRect(HWND child, HWND parent) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// A keyboard event carrying only the virtual key: the scan code stays zero, and the flags are zero
// for a press or KEYEVENTF_KEYUP for a release.
INPUT KeyInput(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// An edit's text: asked with WM_GETTEXT, which another process's GetWindowText does not send.
std::string EditText(HWND edit) {
    // Holds at most 511 characters plus the terminator; WM_GETTEXT cuts longer text to fit.
    wchar_t text[512] = {};
    SendMessageW(edit, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return kor::FromWide(text);
}

// The user's desktop folder as the shell reports it, moved for the scope.
class ScopedDesktop {
public:
    // Opens or creates the User Shell Folders key, keeps the current Desktop value and its
    // registry type, then writes the test folder as REG_SZ. The byte count includes the
    // terminator, so a 4-character path is written as 10 bytes.
    explicit ScopedDesktop(const std::string& folder) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, m_key.Put(),
                        nullptr);
        wchar_t old[MAX_PATH] = {};
        DWORD size = sizeof old;
        // m_had tells the destructor whether there is an old value to put back, and m_type keeps
        // that value's type so it is written back unchanged.
        m_had = RegQueryValueExW(m_key.Get(), L"Desktop", nullptr, &m_type, reinterpret_cast<BYTE*>(old),
                                 &size) == ERROR_SUCCESS;
        m_old = old;
        const std::wstring value = kor::ToWide(folder);
        RegSetValueExW(m_key.Get(), L"Desktop", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Puts the old value back with its old type, or deletes the value when there was none, so the
    // key ends as the scope found it.
    ~ScopedDesktop() {
        if (m_had)
            RegSetValueExW(m_key.Get(), L"Desktop", 0, m_type, reinterpret_cast<const BYTE*>(m_old.c_str()),
                           static_cast<DWORD>((m_old.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(m_key.Get(), L"Desktop");
    }

private:
    static constexpr const wchar_t* kKey =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    kor::UniqueHKey m_key;
    bool m_had = false;
    DWORD m_type = REG_SZ;
    std::wstring m_old;
};

// Runs KorSetup.exe in debug mode on the sample disc. It keeps the parsed disc so that the
// window's texts can be checked against its sections, and it keeps the PassDownload flag so that
// the F2 toggling can be undone.
class DebugKeysTest : public kortest::FormProcessTest {
protected:
    // Parses the same Setup.ini that the program is given, so expected titles, OS lines and labels
    // come from the disc itself. If the output folder already exists, the failure of
    // CreateDirectoryW is ignored.
    void SetUp() override {
        FormProcessTest::SetUp();
        m_iniPath = WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc/Setup.ini");
        m_disc = kor::TmiFile::FromText(ReadFileBytes(m_iniPath), m_iniPath);
        m_outDir = WinPath(std::string(KOR_BINARY_DIR) + "/debugkeys");
        CreateDirectoryW(kor::ToWide(m_outDir).c_str(), nullptr);
        // Read before any test presses F2, so that TearDown can restore the value or remove it.
        m_passDownloadBefore = ReadPassDownload(m_passDownloadExisted);
    }
    void TearDown() override {
        // The flag lives in the prefix's registry: leave it as it was found.
        kor::UniqueHKey key;
        // RegCreateKeyExW also creates the key when it is missing; when it fails, nothing is
        // restored.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Korvel\\LiveUpdDbg", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, key.Put(), nullptr) == ERROR_SUCCESS) {
            if (m_passDownloadExisted)
                RegSetValueExW(key.Get(), L"PassDownload", 0, REG_DWORD,
                               reinterpret_cast<const BYTE*>(&m_passDownloadBefore), sizeof(DWORD));
            else
                RegDeleteValueW(key.Get(), L"PassDownload");
        }
        FormProcessTest::TearDown();
    }

    // RRF_RT_REG_DWORD accepts only a DWORD value. A missing value, or one of another type, leaves
    // exists false and returns 0.
    static DWORD ReadPassDownload(bool& exists) {
        DWORD value = 0, size = sizeof value;
        exists = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Korvel\\LiveUpdDbg", L"PassDownload",
                              RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
        return value;
    }

    // The program gets /DEBUG and the disc's path and logs into the output folder. It returns
    // false before touching m_process, so only a started process is kept with its pid.
    bool Start() {
        kortest::SetupProcess started;
        m_logPath = m_outDir + "\\log.txt";
        // On failure m_process and m_pid keep their earlier values.
        if (!kortest::StartSetup(m_outDir, "/DEBUG /INIFILE=" + m_iniPath, started, m_logPath)) return false;
        m_process = std::move(started.process);
        m_pid = started.pid;
        return true;
    }

    // The keys typed into the window in front, then a wait until the program has handled them.
    void Press(WORD key, const std::vector<WORD>& modifiers = {}) {
        PressAndGo(key, modifiers);
        // Handled once a message sent after them returns.
        Sleep(300);
        // The 5000 ms timeout bounds the wait when the program is busy. Its result is ignored, so
        // a timeout does not fail the test by itself.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(m_form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
    }

    // Keys for a window that goes into a modal loop of its own: not waited for.
    void PressAndGo(WORD key, const std::vector<WORD>& modifiers) {
        // SendInput feeds the foreground window's thread, so the form is brought in front first.
        SetForegroundWindow(m_form);
        std::vector<INPUT> inputs;
        // With kAllThree this builds eight events: Ctrl, Alt, Shift down, key down, key up, then
        // Shift, Alt, Ctrl up.
        for (WORD vk : modifiers)
            inputs.push_back(KeyInput(vk, false));
        inputs.push_back(KeyInput(key, false));
        inputs.push_back(KeyInput(key, true));
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            inputs.push_back(KeyInput(*it, true));
        // SendInput returns the number of events it inserted. Anything short of all of them fails,
        // since a partial sequence could leave a modifier down.
        ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    }

    // The panel controls are children of the change box, not of the form, so Panel looks them up
    // inside Box().
    HWND Box() { return GetDlgItem(m_form, kor::kIdChangeBox); }
    HWND Panel(int id) { return GetDlgItem(Box(), id); }
    HWND Status() { return GetDlgItem(m_form, kor::kIdDebugStatus); }
    std::string OsText() { return WindowText(GetDlgItem(m_form, kor::kIdLabelOSName)); }
    void Screenshot(const std::string& name) { kortest::ScreenshotForm(m_form, m_outDir, name); }

    std::string m_iniPath, m_outDir;
    std::unique_ptr<kor::TmiFile> m_disc;
    DWORD m_passDownloadBefore = 0;
    bool m_passDownloadExisted = false;
};

} // namespace

// The whole debug-key tour runs in one process, in order, because each step starts from the state
// the previous one left.
TEST_F(DebugKeysTest, PanelStatusLineAndDryRunFromTheKeyboard) {
    ASSERT_TRUE(Start());
    m_form = kortest::WaitForSetupForm(m_process.Get(), m_pid);
    ASSERT_NE(m_form, nullptr);
    // The window shows before its first layout; the caption comes with it.
    ASSERT_TRUE(WaitFor([&] { return !WindowText(m_form).empty(); }, 30000));
    Sleep(500);
    // The caption and OS label recorded here are the detected state that Esc must bring back
    // later.
    const std::string caption = WindowText(m_form);
    const std::string osText = OsText();
    ASSERT_FALSE(caption.empty());
    ASSERT_TRUE(Box());
    EXPECT_FALSE(Shown(Box()));
    EXPECT_FALSE(Shown(Status()));

    // Esc before the panel was ever opened, and F9 without all three modifiers, do nothing.
    Press(VK_ESCAPE);
    // Ctrl+Alt and Shift alone each lack part of the required modifier set.
    Press(VK_F9, {VK_CONTROL, VK_MENU});
    Press(VK_F9, {VK_SHIFT});
    EXPECT_EQ(LogCount("Enter CancelClick"), 0u);
    EXPECT_FALSE(Shown(Box()));

    // F9: the panel at (8, 48), 617 x 377, filled from the window's state.
    Press(VK_F9, kAllThree);
    ASSERT_TRUE(WaitFor([&] { return Shown(Box()); }, 5000)) << "F9 did not open the panel";
    EXPECT_TRUE(IsWindowEnabled(Box()));
    EXPECT_EQ(WindowText(Box()), "Debug Mode");
    // The box's rectangle in the form's client area, the frame its expected (8, 48) position uses.
    const RECT box = ChildRect(Box(), m_form);
    EXPECT_EQ(box.left, 8);
    EXPECT_EQ(box.top, 48);
    EXPECT_EQ(box.right - box.left, kor::kChangeBoxWidth);
    EXPECT_EQ(box.bottom - box.top, kor::kChangeBoxHeight);
    // The expected rectangle is in the box's client coordinates; the caption is checked only when
    // text is not null.
    struct Place {
        int id;
        RECT want; // left, top, right, bottom in the panel
        const char* text;
    } places[] = {
        {kor::kIdModelNameEdit, {88, 24, 265, 48}, nullptr},
        {kor::kIdMBVendorEdit, {432, 24, 609, 48}, nullptr},
        {kor::kIdCPUVendorEdit, {88, 56, 265, 80}, nullptr},
        {kor::kIdChipsetVendorEdit, {432, 56, 609, 80}, nullptr},
        {kor::kIdBackgroundEdit, {88, 88, 529, 112}, nullptr},
        {kor::kIdBackgroundButton, {534, 88, 609, 112}, "Browse"},
        {kor::kIdCDTitleEdit, {40, 120, 609, 141}, nullptr},
        {kor::kIdOSList, {16, 160, 337, 337}, nullptr},
        {kor::kIdLanguageList, {344, 160, 609, 337}, nullptr},
        {kor::kIdServicePackEdit, {96, 344, 129, 368}, nullptr},
        {kor::kIdMceCheck, {153, 343, 210, 360}, "MCE"},
        {kor::kIdHwidCheck, {217, 343, 274, 360}, "HWID"},
        {kor::kIdInIFileButton, {366, 343, 441, 368}, "InIFile"},
        {kor::kIdChangeButton, {447, 343, 522, 370}, "C&hange"},
        {kor::kIdCancelButton, {528, 343, 603, 370}, "&Cancel"},
    };
    for (const Place& p : places) {
        // Puts the control id into any failure message from this pass of the loop.
        SCOPED_TRACE("control " + std::to_string(p.id));
        HWND control = Panel(p.id);
        ASSERT_TRUE(control);
        const RECT r = ChildRect(control, Box());
        EXPECT_EQ(r.left, p.want.left);
        EXPECT_EQ(r.top, p.want.top);
        EXPECT_EQ(r.right, p.want.right);
        EXPECT_EQ(r.bottom, p.want.bottom);
        if (p.text) {
            EXPECT_EQ(WindowText(control), p.text);
        }
    }
    // Each labelled edit has its label just left of it.
    EXPECT_EQ(WindowText(GetDlgItem(Box(), kor::kIdPanelLabels)), "Model Name");
    // The label ends at 85, three pixels left of the model edit, which starts at 88.
    EXPECT_EQ(ChildRect(GetDlgItem(Box(), kor::kIdPanelLabels), Box()).right, 85);
    EXPECT_EQ(EditText(Panel(kor::kIdCDTitleEdit)), m_disc->ReadString("StringTable", "SetupTitle", ""));
    EXPECT_FALSE(EditText(Panel(kor::kIdModelNameEdit)).empty());
    // The OS list must hold one line per value of the disc's OSVersion section.
    const std::vector<std::string> osLines = m_disc->ReadSectionValues("OSVersion");
    ASSERT_EQ(SendMessageW(Panel(kor::kIdOSList), LB_GETCOUNT, 0, 0), static_cast<LRESULT>(osLines.size()));
    const LRESULT detectedLine = SendMessageW(Panel(kor::kIdOSList), LB_GETCURSEL, 0, 0);
    ASSERT_GE(detectedLine, 0) << "the detected Windows has a line of its own on the sample disc";
    // The part after the last '=' of the selected line must appear in the OS label; a line A=B
    // must give a label containing B.
    EXPECT_NE(osText.find(osLines[static_cast<size_t>(detectedLine)].substr(
                  osLines[static_cast<size_t>(detectedLine)].rfind('=') + 1)),
              std::string::npos);
    EXPECT_EQ(SendMessageW(Panel(kor::kIdLanguageList), LB_GETCOUNT, 0, 0),
              static_cast<LRESULT>(m_disc->ReadSectionValues("OSLanguage").size()));
    Screenshot("debug-panel");

    // Keys reach the form while a child of the panel has the focus.
    HWND edit = Panel(kor::kIdModelNameEdit);
    // Posted clicks at (5, 5) in the edit move the focus there. GetGUIThreadInfo then reads the
    // program thread's focus, which GetFocus cannot do for another thread.
    PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Sleep(300);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(m_form, nullptr), &thread));
    EXPECT_EQ(thread.hwndFocus, edit);
    // F10 toggles the debug line, so the second press hides it again.
    Press(VK_F10, kAllThree);
    EXPECT_TRUE(Shown(Status())) << "F10 with the focus in an edit";
    Press(VK_F10, kAllThree);
    EXPECT_FALSE(Shown(Status()));

    // Change with another OS line and another title rebuilds the window.
    const int otherLine = detectedLine == 0 ? 1 : 0;
    const std::string& line = osLines[static_cast<size_t>(otherLine)];
    const std::string otherOs = line.substr(line.rfind('=') + 1);
    SendMessageW(Panel(kor::kIdOSList), LB_SETCURSEL, static_cast<WPARAM>(otherLine), 0);
    // The $(OS_Name) in the title is expected to come back in the caption as the newly chosen OS
    // name.
    SendMessageW(Panel(kor::kIdCDTitleEdit), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L"Debug title on $(OS_Name)"));
    SendMessageW(Panel(kor::kIdChangeButton), BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(m_form), "Debug title on " + otherOs);
    EXPECT_EQ(OsText(), otherOs);
    EXPECT_FALSE(Shown(Box()));
    // The box is hidden but left enabled after Change, and that is what lets Esc reach Cancel.
    EXPECT_TRUE(IsWindowEnabled(Box())) << "Esc must still reach Cancel";
    EXPECT_TRUE(Shown(Status()));
    EXPECT_NE(WindowText(Status()).find("OS: " + otherOs), std::string::npos) << WindowText(Status());
    Screenshot("debug-changed");

    // Esc: back to the detected state.
    Press(VK_ESCAPE);
    // Cancel logs its leave line once it has finished, so the restored state is checked only after
    // that.
    ASSERT_TRUE(WaitFor([&] { return LogCount("Leave CancelClick Function") == 1; }, 5000));
    EXPECT_EQ(WindowText(m_form), caption);
    EXPECT_EQ(OsText(), osText);
    EXPECT_FALSE(Shown(Box()));
    EXPECT_FALSE(IsWindowEnabled(Box()));
    EXPECT_FALSE(Shown(Status()));
    // Disabled again: a second Esc does nothing.
    Press(VK_ESCAPE);
    EXPECT_EQ(LogCount("Enter CancelClick Function"), 1u);

    // F10: the debug line with the disc label, the version and the OS.
    Press(VK_F10, kAllThree);
    ASSERT_TRUE(Shown(Status()));
    const std::string status = WindowText(Status());
    // rfind with position 0 matches only at the start, so this checks that the line begins with
    // the disc label and version prefix.
    EXPECT_EQ(status.rfind("CD: " + m_disc->ReadString("KORInfo", "CDLBL", "") + ", Ver: ", 0), 0u) << status;
    EXPECT_NE(status.find(", OS: " + osText), std::string::npos) << status;
    Screenshot("debug-status");
    Press(VK_F10, kAllThree);
    EXPECT_FALSE(Shown(Status()));

    // F2 twice: the flag turns and turns back, each time with its message.
    bool exists = false;
    const DWORD before = ReadPassDownload(exists);
    Press(VK_F2, kAllThree);
    ASSERT_TRUE(WaitFor([&] { return LogCount("Pass Download: ") == 1; }, 5000));
    const bool on = before == 0;
    EXPECT_EQ(LogCount(on ? "Pass Download: ON" : "Pass Download: OFF"), 1u);
    EXPECT_EQ(ReadPassDownload(exists), on ? 1u : 0u);
    Press(VK_F2, kAllThree);
    ASSERT_TRUE(WaitFor([&] { return LogCount("Pass Download: ") == 2; }, 5000));
    EXPECT_EQ(LogCount(on ? "Pass Download: OFF" : "Pass Download: ON"), 1u);
    // Compared as true or false, since a value found before as any nonzero number comes back as 1.
    EXPECT_EQ(ReadPassDownload(exists) != 0, before != 0);

    // Enter: the first tab, and the install-all entry only when its title is exactly "Install all";
    // the sample disc's "Install All" is not clicked.
    HWND tabs = GetDlgItem(m_form, kor::kIdTabControl);
    // Tab 2 is selected first so that Enter's return to tab 0 can be seen.
    SendMessageW(tabs, kor::kTabSelect, 2, 0);
    Press(VK_RETURN);
    EXPECT_EQ(SendMessageW(tabs, kor::kTabGetSelection, 0, 0), 0);
    EXPECT_EQ(LogCount("InstallCmd->"), 0u);
    // Even with all three modifiers, Enter leaves the differently cased "Install All" unclicked.
    Press(VK_RETURN, kAllThree);
    EXPECT_EQ(LogCount("InstallCmd->"), 0u);

    // Posted rather than sent, so the test does not block on the close; the process must then exit
    // within 30 seconds.
    PostMessageW(m_form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(DebugKeysTest, CopyToTheDesktopRetrievesVersionsIntoTheCopy) {
    // The program's desktop is a folder of the test: the prefix's own is the host's home.
    const std::string desktop = m_outDir + "\\desktop";
    // Emptied first so that files from an earlier run do not change the count below.
    std::filesystem::remove_all(std::filesystem::path(kor::ToWide(desktop)));
    CreateDirectoryW(kor::ToWide(desktop).c_str(), nullptr);
    // Lives until the test ends, so the program started next sees the test folder as its desktop
    // and the old value returns afterwards.
    ScopedDesktop redirect(desktop);
    ASSERT_TRUE(Start());
    m_form = kortest::WaitForSetupForm(m_process.Get(), m_pid);
    ASSERT_NE(m_form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !WindowText(m_form).empty(); }, 30000));
    Sleep(500);

    // The copy goes to desktop\<CD label>\K7-Z690.
    const std::filesystem::path folder = std::filesystem::path(kor::ToWide(desktop)) /
                                         kor::ToWide(m_disc->ReadString("KORInfo", "CDLBL", "")) / L"K7-Z690";
    HWND status = GetDlgItem(m_form, kor::kIdLabelStatus);
    // In round 2 a stray file is planted first. The single file found afterwards shows that the
    // second copy replaces the folder's contents.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("F1 number " + std::to_string(round));
        if (round == 2) std::ofstream(folder / L"stale.txt") << "left by the first copy";
        Press(VK_F1, kAllThree);
        // The dots appear only once the retrieval has written its result, and only then is the
        // full status text compared.
        ASSERT_TRUE(WaitFor([&] { return WindowText(status).find(".....") != std::string::npos; }, 30000))
            << WindowText(status);
        EXPECT_EQ(WindowText(status), "Retrieve version.....done");
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename());
        ASSERT_EQ(files.size(), 1u);
        const std::string name = kor::FromWide(files[0].wstring());
        EXPECT_EQ(name.rfind("Setup_", 0), 0u) << name;
        const std::string copy = ReadFileBytes(kor::FromWide((folder / files[0]).wstring()));
        EXPECT_NE(copy.find("[KORInfo]"), std::string::npos);
        // Enabled again after the retrieval.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_form, kor::kIdItem1)));
        if (round == 1) Screenshot("debug-copy");
        // Clearing the status keeps round 2's wait from matching round 1's text.
        SendMessageW(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    }
    PostMessageW(m_form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
}

TEST_F(DebugKeysTest, TitleEditedAndSavedInTheEditorShowsInTheRebuiltWindow) {
    // A copy of the disc: the editor saves into it.
    const std::filesystem::path disc = std::filesystem::path(kor::ToWide(m_outDir)) / L"disc";
    std::filesystem::remove_all(disc);
    std::filesystem::copy(
        std::filesystem::path(kor::ToWide(WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc"))), disc,
        std::filesystem::copy_options::recursive);
    // Start passes this path, while m_disc still holds the sample's text, which matches the copy.
    m_iniPath = kor::FromWide((disc / L"Setup.ini").wstring());
    ASSERT_TRUE(Start());
    m_form = kortest::WaitForSetupForm(m_process.Get(), m_pid);
    ASSERT_NE(m_form, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !WindowText(m_form).empty(); }, 30000));
    Sleep(500);
    HWND tabs = GetDlgItem(m_form, kor::kIdTabControl);
    // Selecting tab 0 makes the tab strip show Item_1's title.
    SendMessageW(tabs, kor::kTabSelect, 0, 0);
    const std::string firstTab = m_disc->ReadString("Item_1", "Title", "");
    ASSERT_EQ(WindowText(tabs), firstTab);

    // F11 opens the editor on the configuration in use, owned by the main window.
    PressAndGo(VK_F11, kAllThree);
    HWND editor = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            editor = FindWindowW(kor::TConfigForm::kClassName, nullptr);
            return editor && IsWindowVisible(editor);
        },
        10000));
    EXPECT_EQ(GetWindow(editor, GW_OWNER), m_form);
    // The program names the file by its command-line switch, upper-cased.
    EXPECT_EQ(CompareStringOrdinal(kor::ToWide(WindowText(editor)).c_str(), -1,
                                   kor::ToWide(m_iniPath).c_str(), -1, TRUE),
              CSTR_EQUAL)
        << WindowText(editor);

    // Item 1's title cell (row 0, column 1), found from the grid's column width and row height.
    HWND grid = GetDlgItem(editor, kor::kIdConfigItemGrid);
    ASSERT_TRUE(grid);
    // Column 0's width plus 8 pixels lands inside column 1.
    const int firstColumn = static_cast<int>(SendMessageW(grid, LVM_GETCOLUMNWIDTH, 0, 0));
    // LVM_APPROXIMATEVIEWRECT packs width and height. The height difference between two rows and
    // one row is one row's height, and HIWORD(one) minus half of it is the middle of row 0: one =
    // 40 and two = 60 give a row of 20 and y = 30.
    const DWORD one = static_cast<DWORD>(SendMessageW(grid, LVM_APPROXIMATEVIEWRECT, 1, MAKELPARAM(-1, -1)));
    const DWORD two = static_cast<DWORD>(SendMessageW(grid, LVM_APPROXIMATEVIEWRECT, 2, MAKELPARAM(-1, -1)));
    const int row = HIWORD(two) - HIWORD(one);
    ASSERT_GT(row, 0);
    const LPARAM at = MAKELPARAM(firstColumn + 8, HIWORD(one) - row / 2);
    // Down, up, double-click, up is the order a real double-click delivers; only the releases
    // carry no MK_LBUTTON.
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        PostMessageW(grid, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
    HWND cell = nullptr;
    // The in-place editor exists only while a cell is being edited, so its appearance shows that
    // the double-click opened the cell.
    ASSERT_TRUE(WaitFor([&] { return (cell = GetDlgItem(grid, kor::CellGrid::kEditId)) != nullptr; }, 5000));
    EXPECT_EQ(EditText(cell), firstTab);
    SendMessageW(cell, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Edited drivers"));
    // Enter ends the cell edit; the editor's disappearance below shows that the new text was
    // taken.
    PostMessageW(cell, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitFor([&] { return GetDlgItem(grid, kor::CellGrid::kEditId) == nullptr; }, 5000));
    kortest::ScreenshotForm(editor, m_outDir, "debug-editor");
    // Sent, so the save has run before the close is posted.
    SendMessageW(editor, WM_COMMAND, kor::kIdConfigSave, 0);
    PostMessageW(editor, WM_CLOSE, 0, 0);

    // Saved: the window is built again from the file.
    ASSERT_TRUE(WaitFor([&] { return WindowText(tabs) == "Edited drivers"; }, 10000)) << WindowText(tabs);
    EXPECT_EQ(WindowText(GetDlgItem(m_form, kor::kIdLabelTabName)), "Edited drivers");
    const std::string saved = ReadFileBytes(m_iniPath);
    EXPECT_NE(saved.find("Title=Edited drivers"), std::string::npos);
    Screenshot("debug-edited");
    PostMessageW(m_form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(m_process.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
}
