#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "WinTestSupport.h"

namespace kor {
namespace {

// Works below HKCU\Software\KorvelTest\<unique> and removes it afterwards. What every registry
// does is checked by the registry contract; here only what needs the raw Win32 calls.
class Win32Reg : public ::testing::Test {
protected:
    void TearDown() override {
        reg->DeleteKeyTree(Hive::CurrentUser, base, RegView::Default);
        // Remove the shared parent when no other run uses it.
        if (reg->SubKeys(Hive::CurrentUser, "Software\\KorvelTest", RegView::Default).empty())
            reg->DeleteKeyTree(Hive::CurrentUser, "Software\\KorvelTest", RegView::Default);
    }
    std::unique_ptr<IRegistry> reg = MakeWin32Registry();
    std::string leaf = kortest::UniqueName("KorvelTest");
    std::string base = "Software\\KorvelTest\\" + leaf;
};

// Text stored by other programs, written here with the raw call: terminators may be missing,
// doubled, or the byte count odd.
TEST_F(Win32Reg, ForeignTextDataIsNormalised) {
    struct Case {
        DWORD type;
        std::wstring raw;
        size_t extraByte;
        std::string expected;
    };
    const Case cases[] = {
        {REG_SZ, L"abc", 0, "abc"},
        {REG_SZ, std::wstring(L"abc\0\0", 5), 0, "abc"},
        {REG_SZ, L"abc", 1, "abc"},
        {REG_MULTI_SZ, std::wstring(L"a\0b\0\0", 5), 0, std::string("a\0b\0", 4)},
        {REG_MULTI_SZ, std::wstring(L"a\0b", 3), 0, std::string("a\0b\0", 4)},
        {REG_MULTI_SZ, std::wstring(L"\0", 1), 0, ""},
    };
    ASSERT_TRUE(reg->CreateKey(Hive::CurrentUser, base, RegView::Default, false));
    HKEY raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(base).c_str(), 0, KEY_SET_VALUE, &raw), ERROR_SUCCESS);
    UniqueHKey key(raw);
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.raw.size() * 2 + c.extraByte, 0x41);
        memcpy(bytes.data(), c.raw.data(), c.raw.size() * 2);
        ASSERT_EQ(RegSetValueExW(key.Get(), L"v", 0, c.type, bytes.data(), static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegValue out;
        ASSERT_TRUE(reg->ReadValue(Hive::CurrentUser, base, "v", RegView::Default, out));
        EXPECT_EQ(std::string(out.data.begin(), out.data.end()), c.expected) << FromWide(c.raw);
    }
}

} // namespace
} // namespace kor
