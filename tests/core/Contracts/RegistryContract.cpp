// The registry seam: values, keys, volatile keys and the 32/64-bit views.
#include <gtest/gtest.h>

#include <algorithm>

#include "ContractSides.h"
#include "Module/Utility/Text.h"
#include "Platform/Registry.h"

namespace kortest {
namespace {

using kor::Hive;
using kor::RegValue;
using kor::RegView;

// Copies each char as one byte. Embedded NULs survive only when the string was built with an
// explicit length.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Every test works below HKCU\Software\KorvelTest\<unique> and removes it afterwards.
class RegistryContract : public ::testing::TestWithParam<Side> {
protected:
    // Tests write to both views, and the views test adds a 32-bit HKLM key, so every place is
    // cleared. The shared parent is deleted only when it has no subkeys left, so a concurrent
    // run's key is kept.
    void TearDown() override {
        for (RegView v : {RegView::View32, RegView::View64})
            reg.DeleteKeyTree(Hive::CurrentUser, base, v);
        reg.DeleteKeyTree(Hive::LocalMachine, "Software\\" + leaf, RegView::View32);
        // Remove the shared parent when no other run uses it.
        if (reg.SubKeys(Hive::CurrentUser, "Software\\KorvelTest", RegView::Default).empty())
            reg.DeleteKeyTree(Hive::CurrentUser, "Software\\KorvelTest", RegView::Default);
    }
    // Declaration order matters: `reg` and `leaf` come from `machine`, and `base` is built from
    // `leaf`.
    SideMachine machine{GetParam()};
    kor::IRegistry& reg = machine.Get().Registry();
    std::string leaf = machine.Unique("KorvelTest");
    std::string base = "Software\\KorvelTest\\" + leaf;
};

TEST_P(RegistryContract, ValuesRoundTripInBothViews) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
    };
    // The cases cover every value type; empty data; a multi-string whose explicit length of 11
    // keeps both embedded NULs; DWORD bytes in little-endian order; the empty name, which is the
    // key's default value; and a non-ASCII UTF-8 name.
    const Case cases[] = {
        {"Sz", kor::kRegSz,
         Bytes("Gr\xC3\xBC\xC3\x9F"
               "e \xE6\x97\xA5\xE6\x9C\xAC")},
        {"EmptySz", kor::kRegSz, {}},
        {"Expand", kor::kRegExpandSz, Bytes("%SystemRoot%\\system32")},
        {"Multi", kor::kRegMultiSz, Bytes(std::string("one\0zw\xC3\xB6lf\0", 11))},
        {"Dword", kor::kRegDword, {0x78, 0x56, 0x34, 0x12}},
        {"Qword", kor::kRegQword, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"Binary", kor::kRegBinary, {0, 0xFF, 0, 0x10}},
        {"", kor::kRegSz, Bytes("default value")},
        {"\xC3\x84nderung", kor::kRegSz, Bytes("unicode name")},
    };
    // Each view must return exactly the type and bytes written. ValueNames must list all 9 names,
    // including the empty one, and must find the UTF-8 name.
    for (RegView view : {RegView::View32, RegView::View64}) {
        for (const auto& c : cases) {
            RegValue in{c.type, c.data};
            ASSERT_TRUE(reg.WriteValue(Hive::CurrentUser, base, c.name, view, in)) << c.name;
            RegValue out;
            ASSERT_TRUE(reg.ReadValue(Hive::CurrentUser, base, c.name, view, out)) << c.name;
            EXPECT_EQ(out.type, c.type) << c.name;
            EXPECT_EQ(out.data, c.data) << c.name;
        }
        auto names = reg.ValueNames(Hive::CurrentUser, base, view);
        EXPECT_EQ(names.size(), std::size(cases));
        EXPECT_NE(std::find(names.begin(), names.end(), "\xC3\x84nderung"), names.end());
    }
    // Names match without regard to case.
    RegValue out;
    // The name is written "EmptySz" and read as "EMPTYSZ"; the key path is then checked fully
    // upper-cased.
    EXPECT_TRUE(reg.ReadValue(Hive::CurrentUser, base, "EMPTYSZ", RegView::View64, out));
    EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, kor::UpperCase(base), RegView::View64));
}

TEST_P(RegistryContract, TextTypedHelpersReadWhatTheAdapterWrote) {
    ASSERT_TRUE(kor::RegWriteString(reg, Hive::CurrentUser, base, "S", "caf\xC3\xA9"));
    ASSERT_TRUE(kor::RegWriteDword(reg, Hive::CurrentUser, base, "D", 0xDEADBEEF));
    std::string s;
    uint32_t d = 0;
    EXPECT_TRUE(kor::RegReadString(reg, Hive::CurrentUser, base, "S", s));
    EXPECT_EQ(s, "caf\xC3\xA9");
    EXPECT_TRUE(kor::RegReadDword(reg, Hive::CurrentUser, base, "D", d));
    EXPECT_EQ(d, 0xDEADBEEFu);
    // The wrong type is no answer.
    EXPECT_FALSE(kor::RegReadDword(reg, Hive::CurrentUser, base, "S", d));
}

TEST_P(RegistryContract, KeysAreCreatedListedAndDeletedAsTrees) {
    // Creating A\X also creates A. SubKeys lists only direct children, A and B, and is sorted
    // because the contract sets no order.
    for (const char* sub : {"A\\X", "A\\Y", "B"})
        ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, base + "\\" + sub, RegView::Default, false)) << sub;
    ASSERT_TRUE(kor::RegWriteString(reg, Hive::CurrentUser, base + "\\A\\X", "v", "1"));
    auto subs = reg.SubKeys(Hive::CurrentUser, base, RegView::Default);
    std::sort(subs.begin(), subs.end());
    EXPECT_EQ(subs, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(reg.Flush(Hive::CurrentUser, base, RegView::Default));

    EXPECT_TRUE(reg.DeleteValue(Hive::CurrentUser, base + "\\A\\X", "v", RegView::Default));
    // Deleting a value that is already gone fails, and so does deleting a tree that no longer
    // exists.
    EXPECT_FALSE(reg.DeleteValue(Hive::CurrentUser, base + "\\A\\X", "v", RegView::Default));
    // DeleteKeyTree removes A together with its children X and Y, and leaves its sibling B.
    EXPECT_TRUE(reg.DeleteKeyTree(Hive::CurrentUser, base + "\\A", RegView::Default));
    EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, base + "\\A", RegView::Default));
    EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, base + "\\B", RegView::Default));
    EXPECT_FALSE(reg.DeleteKeyTree(Hive::CurrentUser, base + "\\A", RegView::Default));
    // A missing key reads as nothing.
    RegValue out;
    // Every call on the deleted key answers empty or false rather than recreating it.
    EXPECT_FALSE(reg.ReadValue(Hive::CurrentUser, base + "\\A", "v", RegView::Default, out));
    EXPECT_TRUE(reg.SubKeys(Hive::CurrentUser, base + "\\A", RegView::Default).empty());
    EXPECT_TRUE(reg.ValueNames(Hive::CurrentUser, base + "\\A", RegView::Default).empty());
    EXPECT_FALSE(reg.Flush(Hive::CurrentUser, base + "\\A", RegView::Default));
}

TEST_P(RegistryContract, RefusesToDeleteAWholeHive) {
    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, base, RegView::Default, false));
    // Both an empty path and a bare backslash would name the whole hive, so both are refused and
    // `base` survives.
    EXPECT_FALSE(reg.DeleteKeyTree(Hive::CurrentUser, "", RegView::Default));
    EXPECT_FALSE(reg.DeleteKeyTree(Hive::CurrentUser, "\\", RegView::Default));
    EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, base, RegView::Default));
}

// The last CreateKey argument asks for a volatile key.
TEST_P(RegistryContract, VolatileKeysTakeOnlyVolatileChildren) {
    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, base + "\\Vol", RegView::Default, true));
    EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, base + "\\Vol", RegView::Default));
    // The registry refuses a lasting key below a volatile one; that shows the key is volatile.
    EXPECT_FALSE(reg.CreateKey(Hive::CurrentUser, base + "\\Vol\\Lasting", RegView::Default, false));
    EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, base + "\\Vol\\Lasting", RegView::Default));
    EXPECT_TRUE(reg.CreateKey(Hive::CurrentUser, base + "\\Vol\\AlsoVolatile", RegView::Default, true));
    EXPECT_TRUE(kor::RegWriteString(reg, Hive::CurrentUser, base + "\\Vol", "RegisterMessage", "1"));
    // A value below a missing key would need a lasting key there.
    EXPECT_FALSE(kor::RegWriteString(reg, Hive::CurrentUser, base + "\\Vol\\New", "v", "1"));
    // Opening the existing volatile key again succeeds whatever is asked.
    EXPECT_TRUE(reg.CreateKey(Hive::CurrentUser, base + "\\Vol", RegView::Default, false));
}

// HKLM\Software is split between the views: a 32-bit key lives under Wow6432Node of the 64-bit view.
TEST_P(RegistryContract, ViewsSelectTheSplitMachineHive) {
    std::string key = "Software\\" + leaf;
    // When the user cannot write to HKLM, the test is skipped instead of failing.
    if (!reg.CreateKey(Hive::LocalMachine, key, RegView::View32, false))
        GTEST_SKIP() << "HKLM is not writable for this user";
    EXPECT_TRUE(reg.KeyExists(Hive::LocalMachine, key, RegView::View32));
    EXPECT_FALSE(reg.KeyExists(Hive::LocalMachine, key, RegView::View64));
    EXPECT_TRUE(reg.KeyExists(Hive::LocalMachine, "Software\\Wow6432Node\\" + leaf, RegView::View64));
    ASSERT_TRUE(kor::RegWriteString(reg, Hive::LocalMachine, key, "v", "32", RegView::View32));
    std::string seen;
    EXPECT_TRUE(kor::RegReadString(reg, Hive::LocalMachine, "Software\\Wow6432Node\\" + leaf, "v", seen,
                                   RegView::View64));
    EXPECT_EQ(seen, "32");
    // Deleting through the 32-bit view also removes the key seen under Wow6432Node in the 64-bit
    // view.
    EXPECT_TRUE(reg.DeleteKeyTree(Hive::LocalMachine, key, RegView::View32));
    EXPECT_FALSE(reg.KeyExists(Hive::LocalMachine, "Software\\Wow6432Node\\" + leaf, RegView::View64));
}

// The suite runs once for each machine side, named by SideName.
INSTANTIATE_TEST_SUITE_P(Machines, RegistryContract, ::testing::ValuesIn(MachineSides()),
                         [](const auto& info) { return SideName(info.param); });

} // namespace
} // namespace kortest
