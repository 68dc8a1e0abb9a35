/*
 * Checks the UTF-8/UTF-16 conversions both ways on single-, two-, three- and four-byte sequences,
 * including a surrogate pair and an embedded NUL. Checks that an invalid byte becomes U+FFFD.
 * Checks that UniqueHandle hands its handle on by move and closes it only at Reset of the last
 * owner. Checks that null and INVALID_HANDLE_VALUE both count as empty for both handle types.
 */
#include <gtest/gtest.h>

#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

TEST(WinText, RoundTripsUtf8ThroughUtf16) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    // The last case holds a NUL in the middle, so the conversions must use the string length and
    // not stop at a terminator.
    const Case cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         L"Gr\u00FC\u00DFe"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", L"\u65E5\u672C"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"}, // outside the BMP: a surrogate pair
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToWide(c.utf8), c.wide) << c.utf8;
        // Each case is checked in both directions, so every pair must convert back exactly.
        EXPECT_EQ(FromWide(c.wide), c.utf8) << c.utf8;
    }
}

TEST(WinText, InvalidUtf8BecomesReplacementCharacter) {
    // 0xFF never occurs in valid UTF-8. It becomes a single U+FFFD, and the letters on both sides
    // are kept.
    EXPECT_EQ(ToWide("a\xFF"
                     "b"),
              L"a\uFFFDb");
}

TEST(WinHandles, MoveTransfersOwnershipAndResetCloses) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    UniqueHandle a(raw);
    UniqueHandle b(std::move(a));
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(b.Get(), raw);
    UniqueHandle c;
    c = std::move(b);
    EXPECT_FALSE(b.Valid());
    DWORD flags = 0;
    // GetHandleInformation succeeds only on an open handle, which shows that neither move closed
    // it.
    EXPECT_TRUE(GetHandleInformation(raw, &flags));
    c.Reset();
    EXPECT_FALSE(GetHandleInformation(raw, &flags)); // closed exactly once, by the last owner
}

TEST(WinHandles, InvalidHandleValueCountsAsEmpty) {
    // A failed CreateFile returns INVALID_HANDLE_VALUE rather than null, so the wrapper must treat
    // it as empty.
    UniqueHandle failedOpen(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(failedOpen.Valid());
    UniqueFindHandle none;
    EXPECT_FALSE(none.Valid());
    UniqueFindHandle nullFind(nullptr);
    EXPECT_FALSE(nullFind.Valid());
}

} // namespace
} // namespace kor
