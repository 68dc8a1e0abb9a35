// OS facts gathered through the real API. Wine reports the Windows version chosen under
// HKCU\Software\Wine\AppDefaults\<exe>\Version; a second process of this program started under
// each setting reports what it sees (the version is fixed when a process starts).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Platform/Win32/Win32OsInfo.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinText.h"
#include "Survey/OsVersion.h"

using namespace kor;

namespace {

const wchar_t kChildSwitch[] = L"--kor-osfacts=";

std::string Describe() {
    auto info = MakeWin32OsInfo();
    const OsFacts facts = GatherOsFacts(*info);
    const OsIdentity id = IdentifyOs(facts);
    std::ostringstream out;
    out << id.VersionString << "|" << id.OsName << "|" << id.OsKind;
    return out.str();
}

// The child role runs before GoogleTest and ends the process.
const int g_childRole = [] {
    std::wstring line = GetCommandLineW();
    const size_t at = line.find(kChildSwitch);
    if (at == std::wstring::npos) return 0;
    std::ofstream(FromWide(line.substr(at + wcslen(kChildSwitch))), std::ios::binary) << Describe();
    ExitProcess(0);
}();

std::wstring ExePath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring AppDefaultsKey() {
    std::wstring exe = ExePath();
    return L"Software\\Wine\\AppDefaults\\" + exe.substr(exe.find_last_of(L"\\/") + 1);
}

bool SetWineVersion(const wchar_t* version) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, AppDefaultsKey().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
    const bool ok =
        RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version), bytes) == 0;
    RegCloseKey(key);
    return ok;
}

std::string RunChild() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out =
        std::wstring(temp) + L"kor-osfacts-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(out.c_str());
    std::wstring command = L"\"" + ExePath() + L"\" " + kChildSwitch + out;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return "start failed";
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::ifstream in(FromWide(out), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileW(out.c_str());
    return text;
}

} // namespace

TEST(Win32OsInfo, ThisProcessSeesA64BitNtSystem) {
    auto info = MakeWin32OsInfo();
    OsVersionRecord v;
    ASSERT_TRUE(info->GetVersion(v));
    EXPECT_EQ(v.platformId, 2u);
    EXPECT_GE(v.major, 5u);
    // The 64-bit build never runs under WOW64 and must still report 64-bit Windows.
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(info->Is64BitOs());
        EXPECT_EQ(info->NativeArchitecture(), kArchX64);
    }
}

TEST(Win32OsInfo, WindowsVersionSettingsGiveTheirCodes) {
    if (sizeof(void*) != 8) GTEST_SKIP() << "codes below are those of the 64-bit build";
    const struct {
        const wchar_t* setting;
        const char* expected;
    } cases[] = {
        {L"win81", "WNT_6.3A|Windows 8.1 64|6"},
        {L"win10", "WNT_10.0A|Windows 10 64|6"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetWineVersion(c.setting));
        EXPECT_EQ(RunChild(), c.expected) << FromWide(c.setting);
    }
    // Wine 8.0 hands the 6.1 server record to "win7" and the workstation record to "win2008r2";
    // between them the two must give the Windows 7 and the Server 2008 R2 codes.
    ASSERT_TRUE(SetWineVersion(L"win2008r2"));
    const std::string server = RunChild();
    ASSERT_TRUE(SetWineVersion(L"win7"));
    const std::string seven = RunChild();
    const std::string kSeven = "WNT_6.1A|Windows 7 64|6", kServer = "WNT_6.1SA|Windows Server 2008 R2 64|6";
    EXPECT_TRUE((seven == kSeven && server == kServer) || (seven == kServer && server == kSeven))
        << seven << " / " << server;
    RegDeleteKeyW(HKEY_CURRENT_USER, AppDefaultsKey().c_str());
}

// The OEM code page as the system keeps it in its language settings.
TEST(Win32OsInfo, OemCodePageIsTheSystemSetting) {
    wchar_t text[16] = {};
    DWORD bytes = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"OEMCP",
                           RRF_RT_REG_SZ, nullptr, text, &bytes),
              ERROR_SUCCESS);
    auto info = MakeWin32OsInfo();
    EXPECT_EQ(info->OemCodePage(), static_cast<uint32_t>(std::wcstoul(text, nullptr, 10)));
}
