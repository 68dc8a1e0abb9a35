/*
 * Checks the Win32 shell and clock services from MakeWin32Shell and MakeWin32Clock against the
 * running system: special folders, file version resources, this process's own path, command line,
 * language and environment, drive types, and the millisecond clock. Results are compared with raw
 * Win32 calls, or with the file system interface where it offers a check.
 */
#include <gtest/gtest.h>

#include "Module/Utility/Text.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "WinTestSupport.h"

namespace kor {
namespace {

TEST(Win32ShellFolders, AreExistingFoldersWithoutTrailingSeparator) {
    auto shell = MakeWin32Shell();
    auto fs = MakeWin32FileSystem();
    for (auto folder : {SpecialFolder::Desktop, SpecialFolder::CommonDesktop, SpecialFolder::Temp,
                        SpecialFolder::Windows, SpecialFolder::System}) {
        std::string path = shell->GetSpecialFolder(folder);
        // A length above 3 rules out a bare drive root such as "C:\"; the next check requires that
        // no trailing separator is present.
        ASSERT_GT(path.size(), 3u) << static_cast<int>(folder);
        EXPECT_NE(path.back(), '\\') << path;
        EXPECT_TRUE(fs->FolderExists(path)) << path;
    }
    // The System folder must be the Windows folder plus "\system32", compared without regard to
    // case.
    EXPECT_TRUE(EqualsNoCase(shell->GetSpecialFolder(SpecialFolder::System),
                             shell->GetSpecialFolder(SpecialFolder::Windows) + "\\system32"));
}

TEST(Win32ShellVersion, ReadsTheFixedVersionOfASystemDll) {
    auto shell = MakeWin32Shell();
    FileVersion v;
    // v.ms holds the high 32 bits of the fixed version, so shifting right by 16 gives the major
    // number.
    ASSERT_TRUE(shell->GetFileVersion(shell->GetSpecialFolder(SpecialFolder::System) + "\\kernel32.dll", v));
    EXPECT_GE(v.ms >> 16, 5u); // every kernel32 claims a major version of at least 5
}

TEST(Win32ShellVersion, FailsForFilesWithoutVersionResource) {
    auto shell = MakeWin32Shell();
    kortest::WinScratch dir;
    ASSERT_TRUE(MakeWin32FileSystem()->WriteFile(dir / "plain.dll", "not a program"));
    // v starts non-zero, so reading ms as 0 afterwards proves that a failed call clears the
    // result.
    FileVersion v{1, 1};
    EXPECT_FALSE(shell->GetFileVersion(dir / "plain.dll", v));
    EXPECT_EQ(v.ms, 0u);
    EXPECT_FALSE(shell->GetFileVersion(dir / "missing.dll", v));
}

TEST(Win32ShellProcess, KnowsItsExecutableAndCommandLine) {
    auto shell = MakeWin32Shell();
    std::string exe = shell->ExecutablePath();
    EXPECT_TRUE(EndsWith(LowerCase(exe), "kortest_win32_platform.exe")) << exe;
    EXPECT_TRUE(MakeWin32FileSystem()->FileExists(exe));
    EXPECT_NE(LowerCase(shell->CommandLine()).find("kortest_win32_platform"), std::string::npos);
    EXPECT_NE(shell->UserDefaultLanguageId(), 0);
}

TEST(Win32ShellProcess, ReadsEnvironmentVariables) {
    auto shell = MakeWin32Shell();
    std::string name = kortest::UniqueName("KOR_TEST_VAR");
    std::string longValue(5000, 'v');
    // Both a UTF-8 value and a 5000-character value have to come back unchanged. After the
    // variable is removed, GetEnvironment returns an empty string.
    for (const std::string& value : {std::string("Gr\xC3\xBC\xC3\x9F"
                                                 "e"),
                                     longValue}) {
        ASSERT_TRUE(SetEnvironmentVariableW(ToWide(name).c_str(), ToWide(value).c_str()));
        EXPECT_EQ(shell->GetEnvironment(name), value);
    }
    SetEnvironmentVariableW(ToWide(name).c_str(), nullptr);
    EXPECT_EQ(shell->GetEnvironment(name), "");
}

TEST(Win32ShellDrives, ReportsFixedAndMissingDrives) {
    auto shell = MakeWin32Shell();
    // The codes follow GetDriveTypeW: 3 is a fixed drive, and 1 is a root that does not exist.
    EXPECT_EQ(shell->DriveType("C:\\"), 3);
    DWORD used = GetLogicalDrives();
    char free = 0;
    // Finds the first letter from Q to Y whose bit in the GetLogicalDrives mask is clear; Q, for
    // example, is bit 16.
    for (char letter = 'Q'; letter <= 'Y' && !free; ++letter)
        if (!(used & (1u << (letter - 'A')))) free = letter;
    ASSERT_NE(free, 0);
    EXPECT_EQ(shell->DriveType(std::string(1, free) + ":\\"), 1);
}

TEST(Win32ClockTest, AdvancesAcrossASleep) {
    auto clock = MakeWin32Clock();
    uint64_t start = clock->NowMs();
    clock->SleepMs(100);
    uint64_t elapsed = clock->NowMs() - start;
    EXPECT_GE(elapsed, 80u); // the tick has a resolution of about 16 ms
    // The upper bound only catches a clock that jumps or fails to track the sleep.
    EXPECT_LT(elapsed, 5000u);
}

} // namespace
} // namespace kor
