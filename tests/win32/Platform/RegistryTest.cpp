#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "WinTestSupport.h"

namespace kor {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Every test works below HKCU\Software\KorvelTest\<unique> and removes it afterwards.
class Win32Reg : public ::testing::Test {
protected:
    void TearDown() override {
        for (RegView v : {RegView::View32, RegView::View64})
            reg->DeleteKeyTree(Hive::CurrentUser, base, v);
        reg->DeleteKeyTree(Hive::LocalMachine, "Software\\" + leaf, RegView::View32);
        // Remove the shared parent when no other run uses it.
        if (reg->SubKeys(Hive::CurrentUser, "Software\\KorvelTest", RegView::Default).empty())
            reg->DeleteKeyTree(Hive::CurrentUser, "Software\\KorvelTest", RegView::Default);
    }
    std::unique_ptr<IRegistry> reg = MakeWin32Registry();
    std::string leaf = kortest::UniqueName("KorvelTest");
    std::string base = "Software\\KorvelTest\\" + leaf;
};

TEST_F(Win32Reg, ValuesRoundTripInBothViews) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"Sz", kRegSz,
         Bytes("Gr\xC3\xBC\xC3\x9F"
               "e \xE6\x97\xA5\xE6\x9C\xAC")},
        {"EmptySz", kRegSz, {}},
        {"Expand", kRegExpandSz, Bytes("%SystemRoot%\\system32")},
        {"Multi", kRegMultiSz, Bytes(std::string("one\0zw\xC3\xB6lf\0", 11))},
        {"Dword", kRegDword, {0x78, 0x56, 0x34, 0x12}},
        {"Qword", kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Binary", kRegBinary, {0, 0xFF, 0, 0x10}},
        {"", kRegSz, Bytes("default value")},
        {"\xC3\x84nderung", kRegSz, Bytes("unicode name")},
    };
    for (RegView view : {RegView::View32, RegView::View64}) {
        for (const auto& c : cases) {
            RegValue in{c.type, c.data};
            ASSERT_TRUE(reg->WriteValue(Hive::CurrentUser, base, c.name, view, in)) << c.name;
            RegValue out;
            ASSERT_TRUE(reg->ReadValue(Hive::CurrentUser, base, c.name, view, out)) << c.name;
            EXPECT_EQ(out.type, c.type) << c.name;
            EXPECT_EQ(out.data, c.data) << c.name;
        }
        auto names = reg->ValueNames(Hive::CurrentUser, base, view);
        EXPECT_EQ(names.size(), std::size(cases));
        EXPECT_NE(std::find(names.begin(), names.end(), "\xC3\x84nderung"), names.end());
    }
}

TEST_F(Win32Reg, TextTypedHelpersReadWhatTheAdapterWrote) {
    ASSERT_TRUE(RegWriteString(*reg, Hive::CurrentUser, base, "S", "caf\xC3\xA9"));
    ASSERT_TRUE(RegWriteDword(*reg, Hive::CurrentUser, base, "D", 0xDEADBEEF));
    std::string s;
    uint32_t d = 0;
    EXPECT_TRUE(RegReadString(*reg, Hive::CurrentUser, base, "S", s));
    EXPECT_EQ(s, "caf\xC3\xA9");
    EXPECT_TRUE(RegReadDword(*reg, Hive::CurrentUser, base, "D", d));
    EXPECT_EQ(d, 0xDEADBEEFu);
}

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

TEST_F(Win32Reg, KeysAreCreatedListedAndDeletedAsTrees) {
    for (const char* sub : {"A\\X", "A\\Y", "B"})
        ASSERT_TRUE(reg->CreateKey(Hive::CurrentUser, base + "\\" + sub, RegView::Default, false)) << sub;
    ASSERT_TRUE(RegWriteString(*reg, Hive::CurrentUser, base + "\\A\\X", "v", "1"));
    auto subs = reg->SubKeys(Hive::CurrentUser, base, RegView::Default);
    std::sort(subs.begin(), subs.end());
    EXPECT_EQ(subs, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(reg->Flush(Hive::CurrentUser, base, RegView::Default));

    EXPECT_TRUE(reg->DeleteValue(Hive::CurrentUser, base + "\\A\\X", "v", RegView::Default));
    EXPECT_FALSE(reg->DeleteValue(Hive::CurrentUser, base + "\\A\\X", "v", RegView::Default));
    EXPECT_TRUE(reg->DeleteKeyTree(Hive::CurrentUser, base + "\\A", RegView::Default));
    EXPECT_FALSE(reg->KeyExists(Hive::CurrentUser, base + "\\A", RegView::Default));
    EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, base + "\\B", RegView::Default));
    EXPECT_FALSE(reg->DeleteKeyTree(Hive::CurrentUser, base + "\\A", RegView::Default));
    // A missing key reads as nothing.
    RegValue out;
    EXPECT_FALSE(reg->ReadValue(Hive::CurrentUser, base + "\\A", "v", RegView::Default, out));
    EXPECT_TRUE(reg->SubKeys(Hive::CurrentUser, base + "\\A", RegView::Default).empty());
    EXPECT_FALSE(reg->Flush(Hive::CurrentUser, base + "\\A", RegView::Default));
}

TEST_F(Win32Reg, RefusesToDeleteAWholeHive) {
    EXPECT_FALSE(reg->DeleteKeyTree(Hive::CurrentUser, "", RegView::Default));
    EXPECT_FALSE(reg->DeleteKeyTree(Hive::CurrentUser, "\\", RegView::Default));
    EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, "Software", RegView::Default));
}

TEST_F(Win32Reg, VolatileKeysTakeOnlyVolatileChildren) {
    ASSERT_TRUE(reg->CreateKey(Hive::CurrentUser, base + "\\Vol", RegView::Default, true));
    EXPECT_TRUE(reg->KeyExists(Hive::CurrentUser, base + "\\Vol", RegView::Default));
    // The registry refuses a lasting key below a volatile one; that shows the key is volatile.
    EXPECT_FALSE(reg->CreateKey(Hive::CurrentUser, base + "\\Vol\\Lasting", RegView::Default, false));
    EXPECT_TRUE(reg->CreateKey(Hive::CurrentUser, base + "\\Vol\\AlsoVolatile", RegView::Default, true));
    EXPECT_TRUE(RegWriteString(*reg, Hive::CurrentUser, base + "\\Vol", "RegisterMessage", "1"));
}

// HKLM\Software is split between the views: a 32-bit key lives under Wow6432Node of the 64-bit view.
TEST_F(Win32Reg, ViewsSelectTheSplitMachineHive) {
    std::string key = "Software\\" + leaf;
    if (!reg->CreateKey(Hive::LocalMachine, key, RegView::View32, false))
        GTEST_SKIP() << "HKLM is not writable for this user";
    EXPECT_TRUE(reg->KeyExists(Hive::LocalMachine, key, RegView::View32));
    EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, key, RegView::View64));
    EXPECT_TRUE(reg->KeyExists(Hive::LocalMachine, "Software\\Wow6432Node\\" + leaf, RegView::View64));
    EXPECT_TRUE(reg->DeleteKeyTree(Hive::LocalMachine, key, RegView::View32));
    EXPECT_FALSE(reg->KeyExists(Hive::LocalMachine, "Software\\Wow6432Node\\" + leaf, RegView::View64));
}

} // namespace
} // namespace kor
