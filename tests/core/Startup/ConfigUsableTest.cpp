// Which configurations can drive the window: the ones that give only defaults are refused with a
// reason, odd but readable ones are kept.
#include <gtest/gtest.h>

#include <string>

#include "Config/ConfigUsable.h"
#include "TestSupport.h"

namespace {

// Widens ASCII into UTF-16 little-endian without a byte-order mark by appending a zero byte after
// each character. For example, "[A" becomes '[', 0, 'A', 0.
std::string Utf16Le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Bytes of every value, NULs included, in a fixed order.
std::string NoiseBytes(size_t n) {
    // A xorshift generator with a fixed seed produces the same bytes on every run. Its low byte
    // covers every value, including zero.
    std::string out;
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out += static_cast<char>(x & 0xFF);
    }
    return out;
}

// One content case. An empty reason means the file must be judged usable; otherwise the refusal
// must contain that fragment.
struct UsableCase {
    const char* name;
    std::string content; // written to C:\Disc\Setup.ini
    const char* reason;  // fragment of the refusal; empty when usable
};

TEST(ConfigUsable, FileContentTable) {
    const std::string section = "[Config]\r\nItemQuantity=1\r\n";
    // The table accepts LF line ends, keys before the first section, UTF-8 and UTF-16 with either
    // byte-order mark, and 8-bit Windows-1252 text. It refuses unmarked UTF-16, any NUL byte, text
    // without a section and an empty file. Strings with embedded NULs are built with an explicit
    // length so the NUL does not end them.
    const UsableCase cases[] = {
        {"plain", section, ""},
        {"LF line ends, comment and key before the first section", "; disc\nstray=1\n[Item_1]\nTitle=One\n",
         ""},
        {"marked UTF-8", "\xEF\xBB\xBF" + section, ""},
        {"marked UTF-16", "\xFF\xFE" + Utf16Le(section), ""},
        {"marked big-endian UTF-16", std::string("\xFE\xFF\0[\0A\0]", 8), ""},
        {"Windows-1252", "[Item_1]\r\nTitle=Caf\xE9\r\n", ""},
        {"UTF-16 without mark", Utf16Le(section), "UTF-16 text without a byte-order mark"},
        {"random bytes", NoiseBytes(4096), "binary content"},
        {"text with one NUL", std::string("[Config]\r\nA=1\0\r\n", 16), "binary content"},
        {"text without a section", "This is a letter, not a configuration.\r\n", "no section"},
        {"empty file", "", "empty or cannot be read"},
    };
    for (const UsableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh machine, so no file from an earlier case remains.
        kortest::ScopedSimMachine sim;
        const std::string path = sim.Put("C:\\Disc\\Setup.ini", c.content);
        kor::TmiFile config(path);
        const std::string reason = kor::UnusableConfigurationReason(config);
        if (*c.reason == '\0')
            EXPECT_EQ(reason, "");
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// Problems with the path itself are reported before any content is read: an empty name, a missing
// file, a folder, an unreachable network share, and a path over 300 characters long.
TEST(ConfigUsable, PathTable) {
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Disc\\Folder.ini"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {"", "no file named"},
        {"C:\\Disc\\Missing.ini", "file not found"},
        {"C:\\Disc\\Folder.ini", "a folder, not a file"},
        {"\\\\nohost\\noshare\\Setup.ini", "network path cannot be reached"},
        {"C:\\" + std::string(300, 'd') + "\\Setup.ini", "longer than the system allows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40));
        kor::TmiFile config(c.path);
        const std::string reason = kor::UnusableConfigurationReason(config);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

} // namespace
