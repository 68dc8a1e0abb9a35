// Checks the environment the Wine wrapper gives every Windows test program: the prefix reports
// Windows 10 to a program carrying our manifest, and the program's own files round-trip.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

OSVERSIONINFOW KernelVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    auto fn = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (fn) {
        fn(&info);
    }
    return info;
}

OSVERSIONINFOW ManifestedVersion() {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    return info;
}

TEST(WineRun, ReportsWindows10) {
    // The kernel query ignores the manifest (it shows the prefix setting); GetVersionEx falls back
    // to 6.2 when the manifest lacks the Windows 10 id.
    struct Case {
        const char* query;
        OSVERSIONINFOW info;
    };
    const Case cases[] = {{"RtlGetVersion", KernelVersion()}, {"GetVersionExW", ManifestedVersion()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(c.info.dwMajorVersion, 10u);
        EXPECT_EQ(c.info.dwMinorVersion, 0u);
        EXPECT_EQ(c.info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    }
}

TEST(WineRun, FileWrittenIsReadBack) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring path =
        std::wstring(temp) + L"kor-winerun-" + std::to_wstring(GetCurrentProcessId()) + L".bin";
    // Bytes a text-mode or code-page conversion would change.
    const std::string payload("line1\r\nline2\n\0\xff\xfe\xc3\xa9", 19);

    HANDLE out =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    const BOOL wrote = WriteFile(out, payload.data(), static_cast<DWORD>(payload.size()), &written, nullptr);
    CloseHandle(out);
    ASSERT_TRUE(wrote);
    ASSERT_EQ(written, payload.size());

    HANDLE in = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    std::string back(64, '\0');
    DWORD got = 0;
    const BOOL read = ReadFile(in, back.data(), static_cast<DWORD>(back.size()), &got, nullptr);
    CloseHandle(in);
    DeleteFileW(path.c_str());
    ASSERT_TRUE(read);
    back.resize(got);
    EXPECT_EQ(back, payload);
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
