/*
 * Builds and drives an install-all test of KorSetup.exe under Wine. MakeDisc copies the sample
 * disc, rewrites its Setup.ini to list five fake installers, and writes a live-update catalogue
 * where nginx serves it. It then calls ForgetEarlierRuns, which clears registry state and work
 * folders. WriteSettings must come after MakeDisc, because it needs m_dir and m_url. StartProgram
 * or PlayLogon then launches the program with its own log; ClickInstallAll and ShotWhenStatus
 * drive the window, and the ledger, journal and registry readers check what the run left. Most
 * members share m_dir, m_url, m_workFolder, m_logs, m_process, m_pid and m_form.
 */
#include "InstallAllRig.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <shlobj.h>

#include "Platform/Win32/WinText.h"
#include "Setup/Form/FormIds.h"
#include "Setup/Model/TabModel.h"
#include "Setup/Select/Frmselectinstall.h"

namespace kortest {

// The item numbers are the [Item_N] sections DiscIni writes, and each id is the /id= value that
// item's installer records in the ledger.
const std::vector<InstallAllItem> kInstallAllItems = {
    {3, "Card Reader Driver", "reader"}, {4, "Audio Driver", "audio"}, {5, "LAN Driver", "lan"},
    {6, "Chipset Driver", "chipset"},    {7, "Utility", "utility"},
};

// Copies the sample line by line up to the first item section, swapping in each wanted line whose
// "Key=" prefix starts the sample line.
std::string SampleDiscHead(const std::string& sample, const std::vector<std::string>& lines) {
    std::istringstream in(sample);
    std::string out, line;
    while (std::getline(in, line)) {
        // Strips the carriage return so prefix tests work on CRLF files; every output line is
        // written back with CRLF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind with position 0 is a starts-with test, so "[Item_" only matches at the line's
        // start.
        if (line.rfind("[Item_", 0) == 0 || line.rfind("[PreItem_", 0) == 0) break;
        for (const std::string& wanted : lines)
            if (line.rfind(wanted.substr(0, wanted.find('=') + 1), 0) == 0) line = wanted;
        out += line + "\r\n";
    }
    return out;
}

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kPendingKey = L"Software\\Korvel\\Setup";
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kTaskName = L"Korvel Internet Setup";

fs::path Wide(const std::string& path) {
    return fs::path(kor::ToWide(path));
}

// Returns an empty string when the value is missing, is not REG_SZ, or does not fit the
// 1024-character buffer.
std::string ReadRegString(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) return "";
    return kor::FromWide(value);
}

// The sample disc's settings sections with live support, followed by the five items.
std::string DiscIni(const std::string& sample, const std::string& ledger, const std::string& extra) {
    // The LAN driver is not on the disc on purpose: no broken-link box.
    std::string out = SampleDiscHead(sample, {"ItemQuantity=8", "SupportLive=1", "CheckLink=0"});
    // Uses the same command for the normal and the silent install; for folder "Audio", id "audio"
    // and extra " /sleep=4000" it gives "$(CURRENTDIR)\Drivers\Audio\fakesetup.exe%%/id=audio
    // /ledger=<ledger> /sleep=4000".
    auto installer = [&](const char* folder, const char* id) {
        const std::string command = std::string("$(CURRENTDIR)\\Drivers\\") + folder +
                                    "\\fakesetup.exe%%/id=" + id + " /ledger=" + ledger + extra;
        return "InstallCmd=" + command + "\r\nSilentCmd=" + command + "\r\n";
    };
    // PreItem_1 makes Chipset Driver the prerequisite of Card Reader Driver. Item_5 is marked
    // FromNetwork, and MakeDisc creates no LAN folder for it.
    out += "[PreItem_1]\r\nTitle=Chipset Driver\r\nTarget=Card Reader Driver\r\n\r\n"
           "[Item_1]\r\nTitle=Drivers\r\nType=Driver\r\nTab=0\r\nDefaultTab=1\r\nTitleImg=Skin\\TabDrivers."
           "png\r\n"
           "\r\n[Item_2]\r\nTitle=Install "
           "All\r\nType=InstallAll\r\nTab=1\r\nInstallCmd=INSTALLALL\r\nSilent=1\r\n"
           "Select=1\r\nDescription=Installs the five test installers.\r\nColorNormal=184,100,0\r\n\r\n"
           "[Item_3]\r\nTitle=Card Reader Driver\r\nType=Driver\r\nTab=1\r\nSilent=1\r\n" +
           installer("Reader", "reader") +
           "\r\n[Item_4]\r\nTitle=Audio Driver\r\nType=Driver\r\nTab=1\r\nSilent=1\r\nReboot=1\r\n" +
           installer("Audio", "audio") +
           // Not on the disc: the item comes from the mirror; the catalogue gives its parameters.
           "\r\n[Item_5]\r\nTitle=LAN Driver\r\nType=Driver\r\nTab=1\r\nSilent=1\r\nFromNetwork=1\r\n" +
           installer("LAN", "lan") +
           "\r\n[Item_6]\r\nTitle=Chipset Driver\r\nType=Driver\r\nTab=1\r\nSilent=1\r\n" +
           installer("Chipset", "chipset") +
           "\r\n[Item_7]\r\nTitle=Utility\r\nType=Utility\r\nTab=1\r\nSilent=1\r\n" +
           installer("Utility", "utility");
    return out;
}

// The live-update catalogue: the LAN driver as the mirror's archive of fakesetup.exe, run with
// the ledger.
std::string Catalogue(const std::string& ledger, const std::string& extra) {
    // FileParameter carries the same id, ledger and extra as the disc items, so the downloaded
    // installer writes to the same ledger file.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<LiveUpdate>\r\n"
           "  <Download URL=\"Global\"><Global>/files</Global></Download>\r\n  <Drivers>\r\n"
           "    <Item Title=\"LAN Driver\" Date=\"2026/03/01\" DriverId=\"LAN225\" Version=\"2.1.3\">\r\n"
           "      <Description>Network adapter</Description>\r\n"
           "      <File OS=\"Windows 10 64bit\" Version=\"2.1.3\" Size=\"0.3MB\">/files/lan225.zip</File>\r\n"
           "      <FileExecute>fakesetup.exe</FileExecute>\r\n"
           "      <FileParameter>/id=lan /ledger=" +
           ledger + extra + "</FileParameter>\r\n    </Item>\r\n  </Drivers>\r\n</LiveUpdate>\r\n";
}

std::string WorkFolderOfPrefix() {
    wchar_t desktop[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, desktop);
    std::string folder = kor::FromWide(desktop);
    std::string upper = folder;
    // The upper-case copy changes each byte in place, so its length and indices match folder and
    // the found position applies to both.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    const size_t at = upper.find("DESKTOP");
    if (at != std::string::npos) folder.replace(at, 7, "Downloads");
    return folder + "\\KorSetup";
}

} // namespace

void InstallAllRig::MakeDisc(const std::string& name, int installerMs) {
    // Each installer gets " /sleep=<ms>" only for a positive duration; otherwise the extra
    // argument is empty.
    const std::string extra = installerMs > 0 ? " /sleep=" + std::to_string(installerMs) : "";
    m_url = ReadFileBytes(WinPath(std::string(KOR_BINARY_DIR) + "/nginx-wine/url"));
    // Drops any trailing newlines from the address file so URLs built from it stay on one line.
    while (!m_url.empty() && (m_url.back() == '\n' || m_url.back() == '\r'))
        m_url.pop_back();
    // A failed ASSERT only returns from this function; callers check HasFatalFailure before going
    // on.
    ASSERT_FALSE(m_url.empty()) << "no nginx address: the nginx fixture did not run";
    m_dir = WinPath(std::string(KOR_BINARY_DIR) + "/" + name);
    std::error_code error;
    // The error_code overload keeps a missing folder from throwing.
    fs::remove_all(Wide(m_dir), error);
    fs::copy(Wide(WinPath(std::string(KOR_SOURCE_DIR) + "/samples/disc")), Wide(m_dir),
             fs::copy_options::recursive, error);
    // This check reflects the copy, because the copy's error_code overload resets the error on
    // success.
    ASSERT_FALSE(error) << error.message();
    const std::string ledger = m_dir + "\\ledger.txt";
    // Reads the copied Setup.ini before overwriting it, so the head always comes from the pristine
    // sample.
    const std::string disc = DiscIni(ReadFileBytes(m_dir + "\\Setup.ini"), ledger, extra);
    std::ofstream(Wide(m_dir + "\\Setup.ini"), std::ios::binary) << disc;
    const std::string fake = WinPath(std::string(KOR_BINARY_DIR) + "/tests/fakesetup.exe");
    // LAN has no folder; it must come from the mirror.
    for (const char* folder : {"Reader", "Audio", "Chipset", "Utility"}) {
        fs::create_directories(Wide(m_dir + "\\Drivers\\" + folder), error);
        ASSERT_TRUE(CopyFileW(kor::ToWide(fake).c_str(),
                              kor::ToWide(m_dir + "\\Drivers\\" + folder + "\\fakesetup.exe").c_str(), FALSE))
            << folder;
    }
    // The catalogue lies beside the mirror: nginx serves what the sample mirror lacks from there.
    const std::string site = WinPath(std::string(KOR_BINARY_DIR) + "/nginx-wine/made/" + name + "/support");
    fs::create_directories(Wide(site), error);
    std::ofstream(Wide(site + "\\LiveUpdate.asp"), std::ios::binary) << Catalogue(ledger, extra);
    // Runs last, so each disc starts with no registry state, work folder, logs or start count from
    // before.
    ForgetEarlierRuns();
}

void InstallAllRig::ForgetEarlierRuns() {
    // Nothing of an earlier run: the stored state, the registration, the work folders.
    std::error_code error;
    // Results are ignored, so keys that are already absent are fine.
    RegDeleteTreeW(HKEY_CURRENT_USER, kPendingKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Korvel\\SetupExe");
    HKEY run = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueW(run, kTaskName);
        RegCloseKey(run);
    }
    // Journal reads from this folder; the "_" sibling is removed as well.
    m_workFolder = WorkFolderOfPrefix();
    fs::remove_all(Wide(m_workFolder), error);
    fs::remove_all(Wide(m_workFolder + "_"), error);
    m_logs.clear();
    m_starts = 0;
}

void InstallAllRig::WriteSettings(bool slowMirror, const std::string& test) {
    // An empty result stops the test through the assertion.
    const std::string exe = PlaceProgram(m_dir, "win10-x64-k7-z690-online.ini");
    ASSERT_FALSE(exe.empty());
    // Every box the program shows is answered OK by the profile.
    std::ofstream(Wide(m_dir + "\\profile.ini"), std::ios::app | std::ios::binary)
        << "\r\n[Prompts]\r\nAnswers=Ok,Ok,Ok,Ok,Ok,Ok\r\n";
    // Takes the last path component; for "...\installall" it gives "installall", the name MakeDisc
    // used for the catalogue site.
    const std::string name = m_dir.substr(m_dir.find_last_of('\\') + 1);
    // The test text goes after the [Test] lines verbatim, so it can add keys there or start new
    // sections.
    std::ofstream(Wide(m_dir + "\\KorSetup.ini"), std::ios::binary)
        << "[Config]\r\nProfile=" << m_dir << "\\profile.ini\r\nProfileRegistry=0\r\n"
        << "[Servers]\r\nDownloadMirror=" << m_url << (slowMirror ? "/slow" : "")
        << "\r\nConfigServer=" << m_url << "\r\nSupportSite=" << m_url << "/" << name
        << "\r\nAllowUnverifiedDownloads=1\r\n"
        << "[Test]\r\nRestartEndsProcess=1\r\n"
        << test;
}

bool InstallAllRig::StartProgram(const std::string& logName) {
    // Gives an earlier process up to 30 s to end before its handle is dropped.
    if (m_process) WaitForSingleObject(m_process.Get(), 30000);
    ++m_starts;
    m_process.Reset(nullptr);
    m_form = nullptr;
    return LaunchLogged("\"" + m_dir + "\\KorSetup.exe\" /DEBUG", m_dir, logName);
}

void InstallAllRig::ClickInstallAll(const std::string& shotPrefix) {
    // The predicate stores the form in m_form, which ItemButton and Screenshot then use.
    ASSERT_TRUE(WaitFor([this] { return (m_form = FindSetupForm(m_pid)) != nullptr; }, 120000))
        << "no visible main window";
    // The window is complete once the live-update catalogue has been read.
    ASSERT_TRUE(WaitFor([this] { return LogCount("CollectMBInfomation::m_sURL") > 0; }, 60000))
        << "the catalogue was not read";
    HWND button = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (button = ItemButton("Install All")) != nullptr; }, 30000))
        << "no enabled \"Install All\" button";
    Screenshot(shotPrefix + "-main");
    PressButton(button);
    // The selection window: every candidate is ticked at first; OK takes that choice.
    std::pair<DWORD, HWND> search{m_pid, nullptr};
    // Polls every 100 ms for up to 30 s.
    for (int waited = 0; waited < 30000 && !search.second; waited += 100) {
        // A program that ends itself right after the click (a crash test) shows no window.
        if (WaitForSingleObject(m_process.Get(), 0) == WAIT_OBJECT_0) return;
        EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                // The callback captures nothing, so it can convert to a function pointer; the pid
                // and the result go through the LPARAM pair.
                auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(param);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t cls[64] = {};
                GetClassNameW(window, cls, 64);
                if (owner == found->first && std::wstring(cls) == kor::TKorSelectInstallForm::kClassName &&
                    IsWindowVisible(window)) {
                    found->second = window;
                    // FALSE stops the enumeration at the first match.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.second) Sleep(100);
    }
    HWND select = search.second;
    ASSERT_NE(select, nullptr) << "no selection window";
    Sleep(500);
    StableCapture(select, CaptureArea::Window, ShotPath(shotPrefix + "-select"));
    HWND ok = GetDlgItem(select, kor::kIdSelectOk);
    ASSERT_NE(ok, nullptr);
    PressButton(ok);
}

HWND InstallAllRig::ItemButton(const std::string& title) {
    // Scans each item slot from kIdItem1 onward and returns the first one that is shown, enabled
    // and has a matching caption.
    for (int slot = 0; slot < kor::kItemSlots; ++slot) {
        HWND button = GetDlgItem(m_form, kor::kIdItem1 + slot);
        if (Shown(button) && IsWindowEnabled(button) && WindowText(button) == title) return button;
    }
    return nullptr;
}

void InstallAllRig::PressButton(HWND button) {
    RECT r{};
    GetClientRect(button, &r);
    // Uses the centre in client coordinates; a 120×40 button gives (60, 20).
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    // The messages are posted, so this returns before the program handles the click.
    PostMessageW(button, WM_MOUSEMOVE, 0, at);
    PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(button, WM_LBUTTONUP, 0, at);
}

bool InstallAllRig::ShotWhenStatus(const std::string& text, const std::string& name, int limitMs) {
    const bool seen = WaitFor(
        [&] {
            // Finds the form again if it was never found or has been destroyed.
            if (!m_form || !IsWindow(m_form)) m_form = FindSetupForm(m_pid);
            // Only a shown, opaque window is photographed.
            BYTE alpha = 0;
            DWORD flags = 0;
            // A window that is not layered makes GetLayeredWindowAttributes fail, and it counts as
            // opaque.
            const bool opaque = m_form && IsWindowVisible(m_form) && !IsIconic(m_form) &&
                                (!GetLayeredWindowAttributes(m_form, nullptr, &alpha, &flags) ||
                                 !(flags & LWA_ALPHA) || alpha == 255);
            return opaque && StatusText().find(text) != std::string::npos;
        },
        limitMs);
    // A start from the logon may come up minimised (Wine keeps the small frame without the
    // iconic flag): a person would restore it to look.
    RECT frame{};
    // A frame narrower than 300 pixels is treated as minimised.
    if (seen && GetWindowRect(m_form, &frame) && frame.right - frame.left < 300) {
        ShowWindow(m_form, SW_RESTORE);
        Sleep(500);
    }
    if (seen) Screenshot(name);
    return seen;
}

std::string InstallAllRig::StatusText() {
    // Returns an empty string while no form is known.
    return m_form ? WindowText(GetDlgItem(m_form, kor::kIdLabelStatus)) : "";
}

bool InstallAllRig::LaunchLogged(const std::string& commandLine, const std::string& folder,
                                 const std::string& logName) {
    // Each start keeps its own log.
    m_logPath = m_dir + "\\" + logName + ".txt";
    m_logs.push_back(m_logPath);
    // The handle is made inheritable so the child can be given it for its console output.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    kor::UniqueHandle log(CreateFileW(kor::ToWide(m_logPath).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0,
                                      nullptr));
    return log && Launch(commandLine, folder, log.Get(), m_process, m_pid);
}

bool InstallAllRig::WaitForEnd(int limitMs) {
    // Returns false when no process was started.
    return m_process && WaitForSingleObject(m_process.Get(), static_cast<DWORD>(limitMs)) == WAIT_OBJECT_0;
}

std::string InstallAllRig::RegisteredProgram() {
    // The Run value of older Windows, else the folder the registration step always records.
    std::string program = ReadRegString(HKEY_CURRENT_USER, kRunKey, kTaskName);
    if (!program.empty()) return program;
    const std::string folder = ReadRegString(HKEY_CURRENT_USER, L"Software\\Korvel\\SetupExe", L"Path");
    return folder.empty() ? "" : folder + "\\KorSetup.exe";
}

bool InstallAllRig::PlayLogon(const std::string& logName) {
    const std::string program = RegisteredProgram();
    if (program.empty()) return false;
    ++m_starts;
    m_process.Reset(nullptr);
    m_form = nullptr;
    // The program runs in its own folder; a path without a backslash is used whole.
    const std::string folder = program.substr(0, program.find_last_of('\\'));
    return LaunchLogged("\"" + program + "\" /DEBUG", folder, logName);
}

std::string InstallAllRig::Ledger() {
    return ReadFileBytes(m_dir + "\\ledger.txt");
}

// Counts lines by their first word; for example, "start lan" with word "start" adds one to
// out["lan"].
std::map<std::string, int> InstallAllRig::LedgerCount(const std::string& word) {
    std::map<std::string, int> out;
    std::istringstream in(Ledger());
    std::string w, id;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream parts(line);
        parts >> w >> id;
        if (w == word) ++out[id];
    }
    return out;
}

std::string InstallAllRig::Journal() {
    return ReadFileBytes(m_workFolder + "\\InstallJournal.txt");
}

bool InstallAllRig::PendingKeyExists() {
    HKEY key = nullptr;
    // Only checks that the key exists; its values are not read.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPendingKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool InstallAllRig::RunValueExists() {
    return !ReadRegString(HKEY_CURRENT_USER, kRunKey, kTaskName).empty();
}

std::string InstallAllRig::ProgramLogs() {
    std::string all;
    // Puts a header with each log's path before its text, in start order.
    for (const std::string& log : m_logs)
        all += "=== " + log + "\n" + ReadFileBytes(log);
    return all;
}

std::string InstallAllRig::ShotPath(const std::string& name) {
    const std::string folder = WinPath(std::string(KOR_BINARY_DIR) + "/screenshots");
    // The result is ignored; a folder that already exists is fine.
    CreateDirectoryW(kor::ToWide(folder).c_str(), nullptr);
    return folder + "\\" + m_shotPrefix + name + ".png";
}

void InstallAllRig::Screenshot(const std::string& name) {
    // Takes no picture unless a live form is known.
    if (m_form && IsWindow(m_form)) StableCapture(m_form, CaptureArea::Window, ShotPath(name));
}

} // namespace kortest
