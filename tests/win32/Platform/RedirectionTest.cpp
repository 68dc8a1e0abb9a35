#include <gtest/gtest.h>

#include <windows.h>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// The test program is 64-bit and never redirected, so the switch always holds; the system folder
// reads as the system folder throughout.
TEST(Win32Redirection, SwitchesOffAndBackOn) {
    std::unique_ptr<IFileSystem> fs = MakeWin32FileSystem();
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::string kernel = FromWide(system) + "\\kernel32.dll";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RedirectionOff off = fs->DisableRedirection();
        EXPECT_TRUE(off);
        RedirectionOff nested = fs->DisableRedirection();
        EXPECT_TRUE(nested);
        RedirectionOff moved = std::move(off);
        EXPECT_FALSE(off);
        EXPECT_TRUE(moved);
        EXPECT_TRUE(fs->FileExists(kernel));
    }
    EXPECT_TRUE(fs->FileExists(kernel));
}

} // namespace
} // namespace kor
