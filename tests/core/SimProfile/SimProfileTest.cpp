/*
 * Tests that an INI-style machine description becomes a SimProfile of OS facts, registry values
 * and files, and that the simulated machine then reports those facts. ParseSimProfile reads text
 * already loaded through TmiFile::FromText. LoadProfileInto reads a profile file from disk and
 * applies it to a simulated machine, after which the OS survey, shell, registry and file system
 * all report the profile's contents. Unknown keys, unknown sections and unreadable lines do not
 * stop parsing. Each one adds a line to the profile's warnings.
 */
#include <gtest/gtest.h>

#include "Config/IniFile.h"
#include "Platform/Sim/SimParts.h"
#include "Profile/SimProfile.h"
#include "Survey/OsVersion.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// Valid entries are mixed with faulty ones: a repeated Build key, the unknown key Bogus, the hive
// prefix HKXX, the unsupported REG_QWORD, binary data with an odd digit count, the version "1.x"
// and the section [Mystery]. Registry lines take the form hive\path|name=TYPE:data, and a name
// suffix @32 limits the value to the 32-bit view. Both HKLM and HKEY_LOCAL_MACHINE are accepted.
// The repeated Build and [Device.1] give no warning, because the six expected warnings are all
// accounted for by the other faults.
const char* const kProfile =
    "; test PC\r\n"
    "[OS]\r\n"
    "Major=6\r\nMinor=1\r\nBuild=7601\r\nServicePackMajor=1\r\nServicePack=Service Pack 1\r\n"
    "ProductType=1\r\nProductInfo=0x30\r\nArchitecture=9\r\nMediaCenter=1\r\n"
    "EditionID=Ultimate\r\nLanguageId=0411\r\nSystemDrive=D:\r\nBogus=1\r\nBuild=1\r\n"
    "[Registry]\r\n"
    "HKLM\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full|Release=REG_DWORD:378389\r\n"
    "HKCU\\Software\\Test|Name@32=REG_SZ:only 32\r\n"
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Bin|Data=REG_BINARY:01 0a FF\r\n"
    "HKLM\\SOFTWARE\\Hex|Mask=REG_DWORD:0x10\r\n"
    "HKXX\\Bad|V=REG_SZ:x\r\n"
    "HKLM\\SOFTWARE\\Bad|V=REG_QWORD:1\r\n"
    "HKLM\\SOFTWARE\\Bad|W=REG_BINARY:123\r\n"
    "[Files]\r\n"
    "C:\\Windows\\System32\\drivers\\hdaudbus.sys=5.10.1.5013\r\n"
    "C:\\Tools\\plain.exe=\r\n"
    "C:\\Tools\\odd.dll=1.x\r\n"
    "[Device.1]\r\nHardwareIds=PCI\\VEN_8086\r\n"
    "[Mystery]\r\nA=1\r\n";

} // namespace

TEST(SimProfile, ReadsOsRegistryAndFiles) {
    auto ini = TmiFile::FromText(kProfile);
    // Both "count" checks below hold only because the good entries are kept: registry has the four
    // valid lines, and files has all three file lines, odd.dll included, even though its version
    // gives a warning.
    const SimProfile p = ParseSimProfile(*ini);
    EXPECT_EQ(p.os.facts.version.major, 6u);
    EXPECT_EQ(p.os.facts.version.build, 7601u); // the first key wins
    // The profile never sets platformId, so the parser supplies this value itself.
    EXPECT_EQ(p.os.facts.version.platformId, 2u);
    // ProductInfo=0x30 is read as hexadecimal, giving 48.
    EXPECT_EQ(p.os.facts.productInfo, 48u);
    EXPECT_TRUE(p.os.facts.is64Bit); // from the architecture
    // LanguageId is read as hexadecimal even without a 0x prefix: "0411" becomes 0x0411.
    EXPECT_EQ(p.os.languageId, 0x0411);
    EXPECT_EQ(p.registry.size(), 4u);
    EXPECT_EQ(p.files.size(), 3u);
    // Unknown key, unknown section and each unreadable line give one warning each.
    EXPECT_EQ(p.warnings.size(), 6u);
    // Matching is by substring, so only these fragments of each warning are fixed, not its full
    // wording.
    for (const char* w : {"Bogus", "[Mystery]", "HKXX", "REG_QWORD", "REG_BINARY:123", "odd.dll"}) {
        bool found = false;
        for (const auto& line : p.warnings)
            found = found || line.find(w) != std::string::npos;
        EXPECT_TRUE(found) << w;
    }
}

// The table shows that Architecture is stored exactly as given (0 is kArchX86, 6 is kArchItanium,
// 9 is kArchX64). Bitness follows from the architecture unless Is64Bit is present, which overrides
// it in both directions. An empty profile means x64 and 64-bit. None of these inputs produce a
// warning.
TEST(SimProfile, DefaultsAndBitness) {
    const struct {
        const char* text;
        bool is64;
        uint16_t arch;
    } cases[] = {
        {"", true, kArchX64},
        {"[OS]\r\nArchitecture=0\r\n", false, kArchX86},
        {"[OS]\r\nArchitecture=6\r\n", true, kArchItanium},
        {"[OS]\r\nArchitecture=0\r\nIs64Bit=1\r\n", true, kArchX86},
        {"[OS]\r\nArchitecture=9\r\nIs64Bit=0\r\n", false, kArchX64},
    };
    for (const auto& c : cases) {
        auto ini = TmiFile::FromText(c.text);
        const SimProfile p = ParseSimProfile(*ini);
        EXPECT_EQ(p.os.facts.is64Bit, c.is64) << c.text;
        EXPECT_EQ(p.os.facts.architecture, c.arch) << c.text;
        EXPECT_TRUE(p.warnings.empty()) << c.text;
    }
    // An empty profile yields defaults for every OS field. Build 19045, product type 1, suite mask
    // 0x100, product info 48 and drive C: all come from the parser, not from the text.
    auto ini = TmiFile::FromText("");
    const SimProfile p = ParseSimProfile(*ini);
    EXPECT_EQ(p.os.facts.version.major, 10u);
    EXPECT_EQ(p.os.facts.version.build, 19045u);
    EXPECT_EQ(p.os.facts.version.productType, 1);
    EXPECT_EQ(p.os.facts.version.suiteMask, 0x100);
    EXPECT_EQ(p.os.facts.productInfo, 48u);
    EXPECT_EQ(p.os.systemDrive, "C:");
}

// A version has one to four dotted 16-bit parts, and missing parts count as zero. ms packs the
// first two parts and ls the last two. For example, 5.10.1.5013 gives ms = 5<<16 | 10 = 0x5000A
// and ls = 1<<16 | 5013 = 0x11395. A fifth part, a part above 65535, an empty part, an empty
// string or non-digits all make the parse fail.
TEST(SimProfile, FileVersions) {
    const struct {
        const char* text;
        bool ok;
        uint32_t ms, ls;
    } cases[] = {{"5.10.1.5013", true, 0x5000A, 0x11395},
                 {"1", true, 0x10000, 0},
                 {"1.2.3", true, 0x10002, 0x30000},
                 {"1.2.3.4.5", false, 0, 0},
                 {"65536.0", false, 0, 0},
                 {"1..2", false, 0, 0},
                 {"", false, 0, 0},
                 {"a.b", false, 0, 0}};
    for (const auto& c : cases) {
        FileVersion v;
        EXPECT_EQ(ParseFileVersion(c.text, v), c.ok) << c.text;
        // The output is checked only on success; the test sets no expectation for it after a
        // failure.
        if (c.ok) {
            EXPECT_EQ(v.ms, c.ms) << c.text;
            EXPECT_EQ(v.ls, c.ls) << c.text;
        }
    }
}

// This load goes through a real file written to a temporary folder, not through in-memory text.
TEST(SimProfile, LoadIntoASimulatedMachine) {
    kortest::TempDir dir;
    const std::string path = dir.Write("pc.ini", kProfile);
    kortest::ScopedSimMachine sim;
    std::string error;
    ASSERT_TRUE(LoadProfileInto(sim.Get(), path, error)) << error;

    // TOsVersion is built after loading, so it surveys the loaded profile. 6.1 with MediaCenter=1
    // on x64 gives the names checked here.
    TOsVersion os;
    EXPECT_EQ(os.VersionString, "WNT_6.1A");
    EXPECT_EQ(os.OsName, "Windows 7 64 MCE");
    EXPECT_EQ(sim.Get().Shell().UserDefaultLanguageId(), 0x0411);
    EXPECT_EQ(sim.Get().Shell().GetEnvironment("SystemDrive"), "D:");

    IRegistry& reg = sim.Get().Registry();
    uint32_t release = 0;
    // A value without @32 can be read in the 64-bit view here and in the 32-bit view below. The
    // second read uses a different letter case for the key and the value name, so lookup ignores
    // case.
    EXPECT_TRUE(RegReadDword(reg, Hive::LocalMachine,
                             "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full", "Release", release,
                             RegView::View64));
    EXPECT_EQ(release, 378389u);
    EXPECT_TRUE(RegReadDword(reg, Hive::LocalMachine,
                             "software\\microsoft\\net framework setup\\ndp\\v4\\full", "RELEASE", release,
                             RegView::View32));
    std::string text;
    EXPECT_TRUE(RegReadString(reg, Hive::CurrentUser, "Software\\Test", "Name", text, RegView::View32));
    EXPECT_EQ(text, "only 32");
    // The @32 suffix keeps the value out of the 64-bit view.
    EXPECT_FALSE(RegReadString(reg, Hive::CurrentUser, "Software\\Test", "Name", text, RegView::View64));
    // EditionID from the [OS] section also appears as a registry value under CurrentVersion.
    EXPECT_TRUE(RegReadString(reg, Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                              "EditionID", text));
    EXPECT_EQ(text, "Ultimate");
    RegValue bin;
    // REG_BINARY data is written as space-separated hex pairs of either case, one byte per pair.
    ASSERT_TRUE(reg.ReadValue(Hive::LocalMachine, "SOFTWARE\\Bin", "Data", RegView::Default, bin));
    EXPECT_EQ(bin.type, kRegBinary);
    EXPECT_EQ(bin.data, (std::vector<uint8_t>{0x01, 0x0A, 0xFF}));

    EXPECT_TRUE(sim.Get().Files().FileExists("C:\\Windows\\System32\\drivers\\hdaudbus.sys"));
    // File lookup ignores case. A file whose version is empty still exists, but GetFileVersion
    // fails for it below.
    EXPECT_TRUE(sim.Get().Files().FileExists("c:\\tools\\PLAIN.exe"));
    FileVersion v;
    EXPECT_TRUE(sim.Get().Shell().GetFileVersion("C:\\Windows\\System32\\drivers\\hdaudbus.sys", v));
    EXPECT_EQ(v.ms, 0x5000Au);
    EXPECT_FALSE(sim.Get().Shell().GetFileVersion("C:\\Tools\\plain.exe", v));
}

// A missing file fails with an error containing "not found". ApplySimProfile also fails on a
// default Machine even when given an empty profile.
TEST(SimProfile, MissingProfileAndForeignMachine) {
    kortest::ScopedSimMachine sim;
    std::string error;
    EXPECT_FALSE(LoadProfileInto(sim.Get(), "/nonexistent/profile.ini", error));
    EXPECT_NE(error.find("not found"), std::string::npos);
    Machine bare;
    SimProfile p;
    EXPECT_FALSE(ApplySimProfile(bare, p, error));
}
