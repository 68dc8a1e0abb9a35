/*
 * Builds a disc folder per journey and drives the real KorSetup.exe window through it.
 * MakeJourneyDisc must run first: it writes Setup.ini from the sample disc's head plus the seven
 * items of JourneyItems, copies the built installers and KorSetup.exe, and hands the installers a
 * ledger through the environment. It also clears earlier runs and installed products. OpenWindow
 * then starts the program and keeps the form and process that Click, Hover, FinalStatus and
 * WaitForBox use; m_hovered keeps the button last entered between Hover calls.
 */
#include "JourneyRig.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/FormIds.h"
#include "WindowFind.h"

namespace kortest {

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

fs::path Wide(const std::string& path) {
    return fs::path(kor::ToWide(path));
}

std::string Installers() {
    return WinPath(std::string(KOR_BINARY_DIR) + "/tests/journeys");
}

// Every installer is offered from the disc by a command a disc maker would write; the Windows
// Installer package goes through the system's msiexec with the disc folder in its parameters.
std::string JourneyItems() {
    const std::string tool = "$(CURRENTDIR)\\Utilities\\Journey\\tool.exe";
    const std::string fail = "$(CURRENTDIR)\\Drivers\\Fail\\fail.exe";
    const std::string restart = "$(CURRENTDIR)\\Drivers\\Restart\\restart.exe";
    const std::string msi = "$(SYSDIR)\\msiexec.exe%%/i \"$(CURRENTDIR)\\Utilities\\Tool\\tool.msi\" /qn";
    // Seven sections, matching the ItemQuantity=7 that MakeJourneyDisc sets; the DetectVer names
    // of Item_3 and Item_6 equal the DisplayName that UninstallVersion looks up.
    return "[Item_1]\r\nTitle=Journeys\r\nType=Driver\r\nTab=0\r\nDefaultTab=1\r\nTitleImg=Skin\\TabDrivers."
           "png\r\n"
           "Description=Real installers.\r\n\r\n"
           "[Item_2]\r\nTitle=Install "
           "All\r\nType=InstallAll\r\nTab=1\r\nInstallCmd=INSTALLALL\r\nSilent=1\r\n"
           "Description=Installs every silent item.\r\n\r\n"
           "[Item_3]\r\nTitle=Journey Tool\r\nType=Application\r\nTab=1\r\nSilent=1\r\nInstallMethod=1\r\n"
           "InstallCmd=" +
           tool + "\r\nSilentCmd=" + tool +
           "\r\nDetectVer=UNINSTL,\"Journey Tool\"\r\nDescription=Leaves a helper running.\r\n\r\n"
           "[Item_4]\r\nTitle=Journey Failing Driver\r\nType=Driver\r\nTab=1\r\nSilent=1\r\nInstallCmd=" +
           fail + "\r\nSilentCmd=" + fail +
           "\r\nDescription=Fails.\r\n\r\n"
           "[Item_5]\r\nTitle=Journey Restart Driver\r\nType=Driver\r\nTab=1\r\nSilent=1\r\nInstallCmd=" +
           restart + "\r\nSilentCmd=" + restart +
           "\r\nDescription=Asks for a restart.\r\n\r\n"
           "[Item_6]\r\nTitle=Journey Msi Tool\r\nType=Application\r\nTab=1\r\nSilent=1\r\nInstallCmd=" +
           msi + "\r\nSilentCmd=" + msi +
           "\r\nDetectVer=UNINSTL,\"Journey Msi Tool\"\r\nDescription=A Windows Installer package.\r\n\r\n"
           "[Item_7]\r\nTitle=Journey Msi Manual\r\nType=Document\r\nTab=1\r\n"
           "InstallCmd=$(CURRENTDIR)\\Manual\\manual.msi\r\nDescription=Opened by the shell.\r\n";
}

std::string ReadValue(HKEY key, const wchar_t* name) {
    wchar_t value[512] = {};
    // RegGetValueW takes the size in bytes; one wchar_t is held back so the text stays terminated,
    // 1022 of 1024 bytes. A missing or non-string value gives an empty string.
    DWORD size = sizeof value - sizeof value[0];
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return "";
    return kor::FromWide(value);
}

// The uninstall entries of one view: subkey name, DisplayName, DisplayVersion.
struct UninstallEntry {
    std::wstring key;
    std::string name, version;
};

std::vector<UninstallEntry> UninstallEntries(REGSAM view) {
    std::vector<UninstallEntry> entries;
    kor::UniqueHKey list;
    // The view flag picks the 64- or 32-bit registry; if the key cannot be opened the list is
    // empty.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | view, list.Put()) != ERROR_SUCCESS)
        return entries;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Reset each pass, since RegEnumKeyExW replaces it with the length of the name it wrote;
        // the loop ends at the first failure, which includes running out of subkeys.
        DWORD length = 256;
        if (RegEnumKeyExW(list.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        kor::UniqueHKey entry;
        // A subkey that cannot be opened is skipped, not listed with empty values.
        if (RegOpenKeyExW(list.Get(), name, 0, KEY_READ | view, entry.Put()) != ERROR_SUCCESS) continue;
        entries.push_back(
            {name, ReadValue(entry.Get(), L"DisplayName"), ReadValue(entry.Get(), L"DisplayVersion")});
    }
    return entries;
}

// Runs a program of the system folder and waits for it.
void RunSystemProgram(const std::wstring& program, const std::wstring& arguments) {
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    // The program path is quoted; CreateProcessW may write to the buffer, so it gets the string's
    // own storage.
    std::wstring command = L"\"" + std::wstring(system) + L"\\" + program + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    kor::UniqueHandle process(pi.hProcess);
    // Only the process handle is needed for the wait, and it closes with the UniqueHandle; the
    // wait is capped at two minutes, and a program that cannot start is ignored.
    CloseHandle(pi.hThread);
    WaitForSingleObject(process.Get(), 120000);
}

// What the journeys' installers left on the machine: the NSIS entry and folder, the packages
// (removed by msiexec, so that Windows Installer forgets them too).
void RemoveProducts() {
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (std::wstring(kUninstallKey) + L"\\JourneyTool").c_str(),
                    KEY_WOW64_64KEY, 0);
    // The prefix test catches both packages; the entry's subkey name is what msiexec /x is given.
    for (const UninstallEntry& entry : UninstallEntries(KEY_WOW64_32KEY))
        if (entry.name.rfind("Journey Msi", 0) == 0)
            RunSystemProgram(L"msiexec.exe", L"/x " + entry.key + L" /qn");
    wchar_t programs[MAX_PATH] = {};
    ExpandEnvironmentStringsW(L"%ProgramW6432%\\JourneyTool", programs, MAX_PATH);
    std::error_code error;
    fs::remove_all(fs::path(programs), error);
}

} // namespace

void JourneyRig::TearDown() {
    InstallAllRig::TearDown();
    // On failure the program's logs, cut to 200000 characters, and the ledger are printed so the
    // run can be read from the test output.
    if (HasFailure()) std::cout << ProgramLogs().substr(0, 200000) << "\n--- ledger\n" << Ledger();
}

void JourneyRig::MakeJourneyDisc(const std::string& name, const std::string& configLines) {
    m_shotPrefix = "journey-" + name + "-";
    m_dir = WinPath(std::string(KOR_BINARY_DIR) + "/journeys/" + name);
    std::error_code error;
    // The earlier disc of the same name goes first, so no file of an older run remains.
    fs::remove_all(Wide(m_dir), error);
    fs::create_directories(Wide(m_dir), error);
    const std::string sample = WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc");
    fs::copy(Wide(sample + "\\Skin"), Wide(m_dir + "\\Skin"), fs::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();

    std::string head = SampleDiscHead(ReadFileBytes(sample + "\\Setup.ini"), {"ItemQuantity=7"});
    const size_t config = head.find("[Config]\r\n");
    ASSERT_NE(config, std::string::npos);
    // 10 is the length of "[Config]\r\n", so configLines become the section's first lines; e.g.
    // "UseExitCodes=1\r\n" lands right under the header.
    head.insert(config + 10, configLines);
    std::ofstream(Wide(m_dir + "\\Setup.ini"), std::ios::binary) << head << "\r\n" << JourneyItems();

    const struct {
        const char* built;
        const char* onDisc;
    } files[] = {{"tool.exe", "Utilities\\Journey\\tool.exe"},
                 {"fail.exe", "Drivers\\Fail\\fail.exe"},
                 {"restart.exe", "Drivers\\Restart\\restart.exe"},
                 {"msi.msi", "Utilities\\Tool\\tool.msi"},
                 {"manual.msi", "Manual\\manual.msi"}};
    for (const auto& file : files) {
        const std::string target = m_dir + "\\" + file.onDisc;
        // The target's parent folder, cut at its last backslash, must exist before CopyFileW.
        fs::create_directories(Wide(target.substr(0, target.find_last_of('\\'))), error);
        ASSERT_TRUE(CopyFileW(kor::ToWide(Installers() + "\\" + file.built).c_str(),
                              kor::ToWide(target).c_str(), FALSE))
            << file.built << ": not built?";
    }
    ASSERT_TRUE(
        CopyFileW(kor::ToWide(WinPath(std::string(KOR_BINARY_DIR) + "/apps/KorSetup/KorSetup.exe")).c_str(),
                  kor::ToWide(m_dir + "\\KorSetup.exe").c_str(), FALSE));
    // The sample machine as it is: without [Prompts] the program's boxes are real ones, which the
    // test answers through their buttons.
    std::ofstream(Wide(m_dir + "\\KorSetup.ini"), std::ios::binary)
        << "[Config]\r\nProfile="
        << WinPath(std::string(KOR_SOURCE_DIR) +
                   "/samples/e2e-profiles/win10-x64-k7-z690-offline-no-lan-driver.ini")
        << "\r\nProfileRegistry=0\r\n[Test]\r\nRestartEndsProcess=1\r\n";

    // The installers (and the programs the installers start) find the ledger in their environment.
    m_ledger = m_dir + "\\ledger.txt";
    SetEnvironmentVariableW(L"JOURNEY_LEDGER", kor::ToWide(m_ledger).c_str());
    // A null value removes the variable, so a helper delay set by an earlier test does not carry
    // over; a test sets it after this call.
    SetEnvironmentVariableW(L"JOURNEY_HELPER_MS", nullptr);
    ForgetEarlierRuns();
    RemoveProducts();
    m_hovered = nullptr;
}

void JourneyRig::OpenWindow(const std::string& logName) {
    ASSERT_TRUE(StartProgram(logName));
    m_form = WaitForSetupForm(m_process.Get(), m_pid);
    ASSERT_NE(m_form, nullptr);
    m_hovered = nullptr;
    SetCursorPos(0, 0); // off the items
    // Waits up to 60 seconds for the tool's button, used as the sign that the items are enabled.
    ASSERT_TRUE(WaitFor([this] { return ItemButton(kToolTitle) != nullptr; }, 60000))
        << "the items were not enabled";
}

void JourneyRig::Click(const std::string& title) {
    HWND button = nullptr;
    // The lambda stores the button it finds, so the press uses the handle the wait saw.
    ASSERT_TRUE(WaitFor([&] { return (button = ItemButton(title)) != nullptr; }, 60000))
        << "no enabled button " << title;
    PressButton(button);
}

std::string JourneyRig::Hover(const std::string& title) {
    HWND button = ItemButton(title);
    EXPECT_NE(button, nullptr) << title;
    // With no button the call has already recorded a failure and returns an empty description.
    if (!button) return "";
    // The pointer leaves the item it rested on before it enters this one; sent, so the window has
    // handled it when the call returns.
    if (m_hovered && m_hovered != button) SendMessageW(m_hovered, WM_MOUSELEAVE, 0, 0);
    m_hovered = button;
    // The screen's pointer goes there too, or the next repaint hovers what lies under it.
    RECT r{};
    GetWindowRect(button, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    return WindowText(GetDlgItem(m_form, kor::kIdDescription));
}

std::string JourneyRig::VersionLine(const std::string& description) {
    const std::string label = "Current Ver. :";
    const size_t at = description.find(label);
    // The marker differs from an empty result, so a missing line fails a comparison with ""
    // instead of passing.
    if (at == std::string::npos) return "<no " + label + " line>";
    const size_t from = at + label.size();
    // With no CRLF after the label, find gives npos and the length wraps, so substr takes the rest
    // of the text. Example: "Current Ver. :  1.2.3\r\n" gives "1.2.3" once the leading spaces are
    // dropped.
    std::string version = description.substr(from, description.find("\r\n", from) - from);
    while (!version.empty() && version.front() == ' ')
        version.erase(0, 1);
    return version;
}

std::string JourneyRig::FinalStatus(const std::string& verb, const std::string& title, int limitMs) {
    // While the install runs the status reads "<verb> <title> " with moving dots; the result is
    // the dots right after the title.
    const std::string result = verb + " " + title + ".....";
    std::string status;
    // WaitFor's own result is not used; the last status read decides, so a timeout returns empty.
    // E.g. "Installing" and "Journey Tool" wait for a status beginning "Installing Journey
    // Tool.....", such as "Installing Journey Tool.....done".
    WaitFor([&] { return (status = StatusText()).rfind(result, 0) == 0; }, limitMs);
    return status.rfind(result, 0) == 0 ? status : "";
}

HWND JourneyRig::WaitForBox(int limitMs) {
    HWND box = nullptr;
    // #32770 is the dialog window class; only a visible one of this process counts.
    WaitFor([&] { return (box = FindVisibleWindow(m_pid, L"#32770")) != nullptr; }, limitMs);
    return box;
}

std::string JourneyRig::BoxText(HWND box) {
    return WindowText(GetDlgItem(box, 0xFFFF));
}

std::string JourneyRig::UninstallVersion(const std::string& name, REGSAM view) {
    for (const UninstallEntry& entry : UninstallEntries(view))
        if (entry.name == name) return entry.version.empty() ? "<no version>" : entry.version;
    return "";
}

std::string JourneyRig::ProgramFilesX86() {
    wchar_t folder[MAX_PATH] = {};
    // ExpandEnvironmentStringsW leaves an undefined variable as written, so the result is then the
    // literal text.
    ExpandEnvironmentStringsW(L"%ProgramFiles(x86)%", folder, MAX_PATH);
    return kor::FromWide(folder);
}

} // namespace kortest
