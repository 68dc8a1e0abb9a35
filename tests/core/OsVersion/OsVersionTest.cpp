/*
 * Tests how operating-system facts become an identity, and how identity codes become aliases.
 * GatherOsFacts asks an IOsInfo a sequence of questions and fills an OsFacts. IdentifyOs turns
 * those facts into a version code, a display name, a kind class, bitness and Media Center.
 * LookUpOsAlias checks the loaded configuration's [OSVersion] section before BuiltInOsValue, and
 * SplitOsAliasValue decides per caller what a value yields. TOsVersion runs the whole chain
 * against the sim machine's osInfo and writes trace lines. The alias tests share a global config
 * reader, so each one must load and release it around its checks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "Platform/Sim/SimOsInfo.h"
#include "Survey/OsVersion.h"
#include "TestSupport.h"

using namespace kor;

namespace {

constexpr uint8_t WS = 1;  // workstation
constexpr uint8_t SRV = 3; // server
constexpr uint8_t DC = 2;  // domain controller

// One naming case: the fields through r2 are the facts fed in; code, name and kind are the
// expected identity. is64 is both an input and the expected Is64Bit.
struct NamingCase {
    uint32_t platform, major, minor;
    uint8_t productType;
    uint16_t arch;
    bool is64;
    uint32_t product;
    bool mce, r2;
    const char* code;
    const char* name;
    int kind;
};

// versionOk is forced true so every row takes the naming path rather than the failed-query path.
// Fields the case does not carry, such as the service pack, keep their OsFacts defaults.
OsFacts FactsOf(const NamingCase& c) {
    OsFacts f;
    f.versionOk = true;
    f.version.platformId = c.platform;
    f.version.major = c.major;
    f.version.minor = c.minor;
    f.version.productType = c.productType;
    f.architecture = c.arch;
    f.is64Bit = c.is64;
    f.productInfo = c.product;
    f.mediaCenter = c.mce;
    f.serverR2 = c.r2;
    return f;
}

// Kind follows processor and bitness. On NT 6 and later, x64 gives 6, Itanium 5 and x86 4; on NT 5
// the same three give 3, 2 and 1. The 5.2 workstation x64 row with is64 false keeps the "A" code
// but drops to kind 1, so the code follows the architecture while the kind follows bitness.
// Unnamed minors such as 10.1 give an empty base name, yet still take the " 64" suffix. The last
// row shows the full unsigned major printed without wrapping.
const NamingCase kNaming[] = {
    // Every row of the NT naming table, both bitnesses where the row takes the 64-bit suffix.
    {2, 10, 0, WS, kArchX64, true, 48, false, false, "WNT_10.0A", "Windows 10 64", 6},
    {2, 10, 0, WS, kArchX86, false, 48, false, false, "WNT_10.0", "Windows 10", 4},
    {2, 10, 0, WS, kArchItanium, true, 0, false, false, "WNT_10.0A", "Windows 10 64", 5},
    {2, 10, 0, SRV, kArchX64, true, 0, false, false, "WNT_10.0SA", "Windows Server 2016 64", 6},
    {2, 10, 0, DC, kArchX86, false, 0, false, false, "WNT_10.0S", "Windows Server 2016", 4},
    {2, 10, 1, WS, kArchX64, true, 0, false, false, "WNT_10.1A", " 64", 6},
    {2, 10, 1, SRV, kArchX86, false, 0, false, false, "WNT_10.1", "", 4},
    {2, 6, 3, WS, kArchX64, true, 0, false, false, "WNT_6.3A", "Windows 8.1 64", 6},
    {2, 6, 3, WS, kArchX86, false, 0, false, false, "WNT_6.3", "Windows 8.1", 4},
    {2, 6, 3, SRV, kArchX64, true, 0, false, false, "WNT_6.3SA", "Windows Server 2012 R2 64", 6},
    {2, 6, 3, SRV, kArchX86, false, 0, false, false, "WNT_6.3S", "Windows Server 2012 R2", 4},
    {2, 6, 2, WS, kArchX64, true, 0, false, false, "WNT_6.2A", "Windows 8 64", 6},
    {2, 6, 2, WS, kArchX86, false, 0, false, false, "WNT_6.2", "Windows 8", 4},
    {2, 6, 2, SRV, kArchX64, true, 0, false, false, "WNT_6.2SA", "Windows Server 2012 64", 6},
    {2, 6, 2, SRV, kArchX86, false, 0, false, false, "WNT_6.2S", "Windows Server 2012", 4},
    {2, 6, 1, WS, kArchX64, true, 0, false, false, "WNT_6.1A", "Windows 7 64", 6},
    {2, 6, 1, WS, kArchX86, false, 0, false, false, "WNT_6.1", "Windows 7", 4},
    {2, 6, 1, SRV, kArchItanium, true, 0, false, false, "WNT_6.1SA", "Windows Server 2008 R2 64", 5},
    {2, 6, 1, SRV, kArchX86, false, 0, false, false, "WNT_6.1S", "Windows Server 2008 R2", 4},
    {2, 6, 0, WS, kArchX64, true, 0, false, false, "WNT_6.0A", "Windows Vista64", 6},
    {2, 6, 0, WS, kArchX86, false, 0, false, false, "WNT_6.0", "Windows Vista", 4},
    {2, 6, 0, SRV, kArchX64, true, 0, false, false, "WNT_6.0SA", "Windows Server 2008 64", 6},
    {2, 6, 0, SRV, kArchX86, false, 0, false, false, "WNT_6.0S", "Windows Server 2008", 4},
    {2, 6, 4, WS, kArchX64, true, 0, false, false, "WNT_6.4", "", 6},
    {2, 6, 4, WS, kArchX86, false, 0, false, false, "WNT_6.4", "", 4},
    {2, 5, 2, WS, kArchX64, true, 0, false, false, "WNT_5.2A", "Windows XP64", 3},
    {2, 5, 2, WS, kArchX64, false, 0, false, false, "WNT_5.2A", "Windows XP64", 1},
    {2, 5, 2, WS, kArchX86, false, 0, false, false, "WNT_5.2S", "Windows Server 2003", 1},
    {2, 5, 2, SRV, kArchX86, false, 0, false, false, "WNT_5.2S", "Windows Server 2003", 1},
    {2, 5, 2, SRV, kArchX64, true, 0, false, false, "WNT_5.2SA", "Windows Server 2003 64", 3},
    {2, 5, 2, SRV, kArchItanium, true, 0, false, false, "WNT_5.2SA", "Windows Server 2003 64", 2},
    {2, 5, 2, SRV, kArchX86, false, 0, false, true, "WNT_5.2SR2", "Windows Server 2003 R2", 1},
    {2, 5, 2, SRV, kArchX64, true, 0, false, true, "WNT_5.2SR2A", "Windows Server 2003 R2 64", 3},
    {2, 5, 1, WS, kArchX86, false, 0, false, false, "WNT_5.1", "Windows XP", 1},
    {2, 5, 1, WS, kArchX64, true, 0, false, false, "WNT_5.1", "Windows XP", 3},
    {2, 5, 0, SRV, kArchX86, false, 0, false, false, "WNT_5.0", "Windows 2000", 1},
    {2, 5, 0, WS, kArchItanium, true, 0, false, false, "WNT_5.0", "Windows 2000", 2},
    {2, 5, 3, WS, kArchX86, false, 0, false, false, "WNT_5.3", "", 1},
    // Any other major: "Unknown", no suffix, the class ignores the processor.
    {2, 4, 0, WS, kArchX86, false, 0, false, false, "WNT_4.0", "Unknown", 4},
    {2, 3, 51, SRV, kArchX86, false, 0, false, false, "WNT_3.51", "Unknown", 4},
    {2, 11, 0, WS, kArchItanium, true, 0, false, false, "WNT_11.0", "Unknown", 6},
    // Product rule: rebuilt code, " 64"/"A" by bitness, only above major 5.
    {2, 6, 1, SRV, kArchX64, true, 34, false, false, "WNT_6.1HS2011A", "Windows Home Server 2011 64", 6},
    {2, 6, 1, SRV, kArchX86, false, 34, false, false, "WNT_6.1HS2011", "Windows Home Server 2011", 4},
    {2, 6, 1, SRV, kArchX64, true, 19, false, false, "WNT_6.1SS2008A", "Windows Storage Server 2008 R2 64",
     6},
    {2, 6, 0, SRV, kArchX86, false, 19, false, false, "WNT_6.0SS2008", "Windows Storage Server 2008 R2", 4},
    {2, 6, 4, SRV, kArchX64, true, 34, false, false, "WNT_6.4HS2011A", "Windows Home Server 2011 64", 6},
    {2, 10, 0, WS, kArchX64, true, 19, false, false, "WNT_10.0SS2008A", "Windows Storage Server 2008 R2 64",
     6},
    {2, 5, 2, SRV, kArchX86, false, 34, false, false, "WNT_5.2S", "Windows Server 2003", 1},
    {2, 6, 1, SRV, kArchX64, true, 48, false, false, "WNT_6.1SA", "Windows Server 2008 R2 64", 6},
    // Media Center: " MCE" last, the code untouched.
    {2, 6, 1, WS, kArchX64, true, 0, true, false, "WNT_6.1A", "Windows 7 64 MCE", 6},
    {2, 6, 1, SRV, kArchX64, true, 34, true, false, "WNT_6.1HS2011A", "Windows Home Server 2011 64 MCE", 6},
    {2, 5, 1, WS, kArchX86, false, 0, true, false, "WNT_5.1", "Windows XP MCE", 1},
    // The 9x family: class 0, no suffixes, no MCE.
    {1, 4, 0, 0, kArchX86, false, 0, false, false, "WIN_4.0", "Windows 95", 0},
    {1, 4, 3, 0, kArchX86, false, 0, false, false, "WIN_4.3", "Windows 95", 0},
    {1, 4, 10, 0, kArchX86, false, 0, false, false, "WIN_4.10", "Windows 98", 0},
    {1, 4, 11, 0, kArchX86, false, 0, false, false, "WIN_4.11", "Windows 98", 0},
    {1, 4, 90, 0, kArchX86, false, 0, true, false, "WIN_4.90", "Windows ME", 0},
    {1, 4, 1, 0, kArchX86, false, 0, false, false, "WIN_4.1", "", 0},
    {1, 5, 0, 0, kArchX86, false, 0, false, false, "WIN_5.0", "", 0},
    {0, 3, 10, 0, kArchX86, false, 0, false, false, "WIN_3.10", "", 0},
    {1, 4294967295u, 7, 0, kArchX86, false, 0, false, false, "WIN_4294967295.7", "", 0},
};

} // namespace

// The Media Center flag is expected only on platform 2. The Windows ME row sets mce but must
// report IsMediaCenter false, and its name gets no " MCE".
TEST(OsNaming, EveryRowOfTheNamingRules) {
    for (const NamingCase& c : kNaming) {
        SCOPED_TRACE(std::string(c.code) + " / " + c.name);
        const OsIdentity id = IdentifyOs(FactsOf(c));
        EXPECT_EQ(id.VersionString, c.code);
        EXPECT_EQ(id.OsName, c.name);
        EXPECT_EQ(id.OsKind, c.kind);
        EXPECT_EQ(id.Is64Bit, c.is64);
        EXPECT_EQ(id.IsMediaCenter, c.mce && c.platform == 2);
    }
}

// With a failed query every other fact is ignored. The 64-bit and Media Center facts are set to
// true, yet both must come out false, with the code "Unknown" and an empty name.
TEST(OsNaming, FailedVersionQuery) {
    OsFacts f;
    f.versionOk = false;
    f.is64Bit = true;
    f.mediaCenter = true;
    const OsIdentity id = IdentifyOs(f);
    EXPECT_EQ(id.VersionString, "Unknown");
    EXPECT_EQ(id.OsName, "");
    EXPECT_EQ(id.OsKind, 0);
    EXPECT_FALSE(id.Is64Bit);
    EXPECT_FALSE(id.IsMediaCenter);
}

// ServicePackMajor is copied from the version record only when the platform is 2; the same record
// on platform 1 reports 0.
TEST(OsNaming, ServicePackMajorComesFromTheRecordOnNtOnly) {
    OsFacts f = FactsOf({2, 6, 1, WS, kArchX64, true, 0, false, false, "", "", 0});
    f.version.servicePackMajor = 1;
    EXPECT_EQ(IdentifyOs(f).ServicePackMajor, 1);
    f.version.platformId = 1;
    EXPECT_EQ(IdentifyOs(f).ServicePackMajor, 0);
}

// The list covers every NT code from 5.0 through 10.0A. The nested loops add the Home Server and
// Storage Server codes for minors 0 to 2 only, which is why the 6.3 Home Server code below has no
// alias.
TEST(OsNaming, EveryReferenceCodeHasABuiltInAliasExceptWindows10Servers) {
    const char* codes[] = {"WNT_5.0",    "WNT_5.1",     "WNT_5.2",  "WNT_5.2A",  "WNT_5.2S", "WNT_5.2SA",
                           "WNT_5.2SR2", "WNT_5.2SR2A", "WNT_6.0",  "WNT_6.0A",  "WNT_6.0S", "WNT_6.0SA",
                           "WNT_6.1",    "WNT_6.1A",    "WNT_6.1S", "WNT_6.1SA", "WNT_6.2",  "WNT_6.2A",
                           "WNT_6.2S",   "WNT_6.2SA",   "WNT_6.3",  "WNT_6.3A",  "WNT_6.3S", "WNT_6.3SA",
                           "WNT_10.0",   "WNT_10.0A"};
    for (const char* code : codes)
        EXPECT_FALSE(BuiltInOsValue(code).empty()) << code;
    // Builds codes such as "WNT_6.0HS2011" and "WNT_6.2SS2008A" by appending each product tag to
    // the minor.
    for (int minor = 0; minor <= 2; ++minor) {
        for (const char* p : {"HS2011", "HS2011A", "SS2008", "SS2008A"}) {
            const std::string code = "WNT_6." + std::to_string(minor) + p;
            EXPECT_FALSE(BuiltInOsValue(code).empty()) << code;
        }
    }
    // Windows 10 server codes are produced by IdentifyOs, as the naming table shows, but have no
    // built-in alias row.
    EXPECT_TRUE(BuiltInOsValue("WNT_10.0S").empty());
    EXPECT_TRUE(BuiltInOsValue("WNT_10.0SA").empty());
    EXPECT_TRUE(BuiltInOsValue("WNT_6.3HS2011").empty());
    EXPECT_TRUE(BuiltInOsValue("wnt_10.0a").empty()); // exact, case-sensitive
    // The 9x codes carry no leading zero, so the "WIN_4.00" and "WIN_4.03" rows never match.
    EXPECT_TRUE(BuiltInOsValue("WIN_4.0").empty());
    EXPECT_EQ(BuiltInOsValue("WIN_4.90"), "WinME=Windows ME");
}

// Lookup takes the first row whose code matches, so the pairwise loop below keeps a duplicate code
// from silently shadowing a later row.
TEST(OsNaming, BuiltInTableRowsAndSharedAliases) {
    EXPECT_EQ(BuiltInOsTable.front().code, "WIN_4.00");
    EXPECT_EQ(BuiltInOsTable.back().value, "Win10_64=Windows10 64");
    // The 8.1 codes map to the "Win8" alias family, so one alias covers both 6.2 and 6.3.
    EXPECT_EQ(BuiltInOsValue("WNT_6.3"), "Win8=Windows8.1");
    EXPECT_EQ(BuiltInOsValue("WNT_6.3A"), "Win8_64=Windows8.1 64");
    EXPECT_EQ(BuiltInOsValue("WNT_6.3SA"), "Srv2K12_64=Windows Server 2012 R2 64");
    EXPECT_EQ(BuiltInOsValue("WNT_6.0A"), "WinVista64=Windows Vista64");
    EXPECT_EQ(BuiltInOsValue("WNT_5.2"), "WinXP=Windows XP");
    // No code appears twice: the first-row rule would hide the later one.
    for (size_t i = 0; i < BuiltInOsTable.size(); ++i)
        for (size_t j = i + 1; j < BuiltInOsTable.size(); ++j)
            EXPECT_NE(BuiltInOsTable[i].code, BuiltInOsTable[j].code);
}

// With no '=' in the value, what each caller receives differs: MainWindow gets the whole value as
// both alias and display, VersionRetrieval gets only the alias, and the other callers get nothing.
// The outputs are preset to "x" to prove they are overwritten rather than left alone.
TEST(OsAlias, ValueWithoutEqualsByCaller) {
    struct {
        OsAliasCaller caller;
        const char* alias;
        const char* display;
    } cases[] = {
        {OsAliasCaller::ItemFilter, "", ""},
        {OsAliasCaller::MainWindow, "Win10", "Win10"},
        {OsAliasCaller::FileSource, "", ""},
        {OsAliasCaller::InstallAll, "", ""},
        {OsAliasCaller::VersionRetrieval, "Win10", ""},
    };
    for (const auto& c : cases) {
        std::string alias = "x", display = "x";
        SplitOsAliasValue("Win10", c.caller, alias, display);
        EXPECT_EQ(alias, c.alias) << static_cast<int>(c.caller);
        EXPECT_EQ(display, c.display) << static_cast<int>(c.caller);
    }
    std::string alias, display;
    // A value with '=' splits at the first '=' only, so "A=B=C" gives alias "A" and display "B=C";
    // a leading '=' gives an empty alias.
    SplitOsAliasValue("A=B=C", OsAliasCaller::ItemFilter, alias, display);
    EXPECT_EQ(alias, "A");
    EXPECT_EQ(display, "B=C");
    SplitOsAliasValue("=Name", OsAliasCaller::MainWindow, alias, display);
    EXPECT_EQ(alias, "");
    EXPECT_EQ(display, "Name");
}

// Fixture for lookups that depend on the global config reader. Load releases any earlier reader,
// writes Setup.ini into the sim file system, and opens it. TearDown releases the reader so the
// next test does not inherit it.
class OsAliasConfig : public ::testing::Test {
protected:
    void Load(const std::string& text) {
        ReleaseConfigReader();
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Disc"));
        ASSERT_TRUE(sim.Get().Files().WriteFile("C:\\Disc\\Setup.ini", text));
        ASSERT_TRUE(GetConfigReader("C:\\Disc\\Setup.ini"));
    }
    void TearDown() override { ReleaseConfigReader(); }
    // The "x" presets make an untouched output show up as a failed comparison instead of passing
    // by accident.
    std::pair<std::string, std::string> Look(const std::string& code, OsAliasCaller caller) {
        std::string alias = "x", display = "x";
        LookUpOsAlias(code, caller, alias, display);
        return {alias, display};
    }
    kortest::ScopedSimMachine sim;
};

// Without an [OSVersion] section, only ItemFilter and MainWindow fall back to the built-in table.
// WNT_10.0SA has no built-in row, so even MainWindow gets empty strings.
TEST_F(OsAliasConfig, BuiltInTableOnlyForTheCallersThatUseIt) {
    Load("[Config]\r\nItemQuantity=1\r\n");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::ItemFilter), P("Win10_64", "Windows10 64"));
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::MainWindow), P("Win10_64", "Windows10 64"));
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::FileSource), P("", ""));
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::InstallAll), P("", ""));
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::VersionRetrieval), P("", ""));
    EXPECT_EQ(Look("WNT_10.0SA", OsAliasCaller::MainWindow), P("", ""));
}

// A section value is used instead of the built-in row, and its form is split per caller just as
// SplitOsAliasValue does. The bare "Win10" therefore gives ItemFilter nothing, even though the
// built-in row would have answered it.
TEST_F(OsAliasConfig, SectionValueWinsAndItsFormDecidesPerCaller) {
    Load("[OSVersion]\r\nWNT_10.0A=Win10\r\nwnt_6.1a=Seven=Windows Seven\r\nWNT_6.2A=\r\n");
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::ItemFilter), P("", ""));
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::MainWindow), P("Win10", "Win10"));
    EXPECT_EQ(Look("WNT_10.0A", OsAliasCaller::VersionRetrieval), P("Win10", ""));
    // Keys compare without regard to case.
    EXPECT_EQ(Look("WNT_6.1A", OsAliasCaller::FileSource), P("Seven", "Windows Seven"));
    // A present, empty value falls back to the built-in table.
    EXPECT_EQ(Look("WNT_6.2A", OsAliasCaller::ItemFilter), P("Win8_64", "Windows8 64"));
    // The empty value fell back to the built-in table, which InstallAll never consults, so
    // InstallAll ends with nothing.
    EXPECT_EQ(Look("WNT_6.2A", OsAliasCaller::InstallAll), P("", ""));
}

// With no reader loaded at all, lookups behave as with a config that lacks the section: the
// built-in table for ItemFilter, nothing for FileSource.
TEST_F(OsAliasConfig, NoConfigurationLoaded) {
    ReleaseConfigReader();
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(Look("WNT_6.1A", OsAliasCaller::ItemFilter), P("Win7_64", "Windows7 64"));
    EXPECT_EQ(Look("WNT_6.1A", OsAliasCaller::FileSource), P("", ""));
}

namespace {

// Records which questions the gathering asks.
class FakeOsInfo : public IOsInfo {
public:
    // Logs each question in call order. A failing query returns false without touching the record.
    bool GetVersion(OsVersionRecord& out) override {
        calls.push_back("version");
        if (!ok) return false;
        out = record;
        return true;
    }
    uint16_t NativeArchitecture() override {
        calls.push_back("arch");
        return kArchX64;
    }
    bool Is64BitOs() override {
        calls.push_back("64");
        return true;
    }
    // Records the exact version and service pack arguments so tests can check what was asked, and
    // always answers product 34.
    uint32_t ProductInfo(uint32_t major, uint32_t minor, uint32_t spMajor, uint32_t spMinor) override {
        calls.push_back("product " + std::to_string(major) + "." + std::to_string(minor) + " " +
                        std::to_string(spMajor) + "." + std::to_string(spMinor));
        return 34;
    }
    // Answers 1 for both the Media Center and the R2 metric, so any flag left false shows that the
    // metric was never queried.
    int SystemMetric(OsMetric metric) override {
        calls.push_back(metric == OsMetric::MediaCenter ? "mce" : "r2");
        return 1;
    }
    bool ok = true;
    OsVersionRecord record;
    std::vector<std::string> calls;
};

bool Asked(const FakeOsInfo& f, const std::string& call) {
    return std::find(f.calls.begin(), f.calls.end(), call) != f.calls.end();
}

} // namespace

// The product query is made with service pack 0.0, even though this record carries service pack 1.
TEST(OsGathering, AsksOnlyWhatTheVersionCalls) {
    FakeOsInfo nt6;
    nt6.record = {6, 1, 7601, 2, "Service Pack 1", 1, 0, 0, 1};
    OsFacts f = GatherOsFacts(nt6);
    EXPECT_TRUE(f.versionOk);
    EXPECT_EQ(f.productInfo, 34u);
    EXPECT_TRUE(Asked(nt6, "product 6.1 0.0")); // service pack 0.0, whatever is installed
    EXPECT_TRUE(f.mediaCenter);
    EXPECT_TRUE(f.is64Bit);

    // A 5.2 record gets no product query, so productInfo stays 0, but it does get the R2 metric,
    // which sets serverR2.
    FakeOsInfo nt5;
    nt5.record = {5, 2, 3790, 2, "", 0, 0, 0, 3};
    f = GatherOsFacts(nt5);
    EXPECT_EQ(f.productInfo, 0u);
    EXPECT_FALSE(Asked(nt5, "product 5.2 0.0"));
    EXPECT_TRUE(f.serverR2);

    // A record on platform 1 never triggers the Media Center query, so the fake's answer of 1
    // cannot leak into the facts.
    FakeOsInfo nine;
    nine.record = {4, 10, 2222, 1, "", 0, 0, 0, 0};
    f = GatherOsFacts(nine);
    EXPECT_FALSE(Asked(nine, "mce"));
    EXPECT_FALSE(f.mediaCenter);

    // The architecture is asked before the version, and a failed version query ends the gathering
    // with no further calls.
    FakeOsInfo failing;
    failing.ok = false;
    f = GatherOsFacts(failing);
    EXPECT_FALSE(f.versionOk);
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"arch", "version"}));
}

// Use swaps the sim machine's OS source for one built from the given facts. Each TOsVersion
// constructed afterwards detects from that source, and Trace reads back whatever detection wrote
// to the trace file.
class OsDetect : public ::testing::Test {
protected:
    void Use(const SimOsFacts& facts) { sim.Get().osInfo = std::make_unique<SimOsInfo>(facts); }
    std::string Trace() {
        std::string text;
        sim.Get().Files().ReadFile("C:\\trace.txt", text);
        return text;
    }
    kortest::ScopedSimMachine sim;
};

// Detection runs inside the constructor, so the object is built between opening and closing the
// trace. The trace holds two lines: the raw version with the 64-bit flag, then the code, name and
// kind joined by commas.
TEST_F(OsDetect, FillsEveryFieldAndWritesTheTwoTraceLines) {
    SimOsFacts facts;
    facts.version = {6, 1, 7601, 2, "Service Pack 1", 1, 0, 0x100, 1};
    facts.architecture = kArchX64;
    facts.is64Bit = true;
    facts.mediaCenter = 1;
    Use(facts);
    ASSERT_TRUE(OpenTraceFile("C:\\trace.txt"));
    TOsVersion os;
    CloseTraceFile();
    EXPECT_EQ(os.VersionString, "WNT_6.1A");
    EXPECT_EQ(os.OsName, "Windows 7 64 MCE");
    EXPECT_EQ(os.OsKind, 6);
    EXPECT_EQ(os.Is64Bit, 1);
    EXPECT_EQ(os.IsMediaCenter, 1);
    EXPECT_EQ(os.ServicePackMajor, 1);
    EXPECT_EQ(os.VersionInfo.build, 7601u);
    EXPECT_EQ(os.VersionInfo.servicePack, "Service Pack 1");
    EXPECT_EQ(os.NativeSystemInfo.processorArchitecture, kArchX64);
    EXPECT_EQ(Trace(), "OS=6.1.7601, 64bit=1\r\nWNT_6.1A,Windows 7 64 MCE,6\r\n");
}

// Default SimOsFacts identify as Windows 10 64-bit. A repeated Detect must give the same name, not
// "MCE" twice, and after the facts change it must clear both flags.
TEST_F(OsDetect, AgainOverwritesInsteadOfAppending) {
    SimOsFacts facts;
    facts.mediaCenter = 1;
    Use(facts);
    TOsVersion os;
    EXPECT_EQ(os.OsName, "Windows 10 64 MCE");
    os.Detect();
    EXPECT_EQ(os.OsName, "Windows 10 64 MCE");
    EXPECT_EQ(os.VersionString, "WNT_10.0A");
    facts.is64Bit = false;
    facts.mediaCenter = 0;
    Use(facts);
    os.Detect();
    EXPECT_EQ(os.OsName, "Windows 10");
    EXPECT_EQ(os.Is64Bit, 0);
    EXPECT_EQ(os.IsMediaCenter, 0);
}

// A failed query writes only the identity line, with an empty name and kind 0. Removing the OS
// source entirely still leaves the identity as "Unknown".
TEST_F(OsDetect, FailedQueryAndMissingFacts) {
    SimOsFacts facts;
    facts.versionOk = false;
    Use(facts);
    ASSERT_TRUE(OpenTraceFile("C:\\trace.txt"));
    TOsVersion os;
    CloseTraceFile();
    EXPECT_EQ(os.VersionString, "Unknown");
    EXPECT_EQ(os.OsName, "");
    EXPECT_EQ(os.OsKind, 0);
    EXPECT_EQ(os.Is64Bit, 0);
    EXPECT_EQ(Trace(), "Unknown,,0\r\n");

    sim.Get().osInfo.reset();
    os.Detect();
    EXPECT_EQ(os.VersionString, "Unknown");
}

// Only workstations count: type 1 at 6.2 or later, or at any major above 6. Servers and domain
// controllers are false even at 10.0, and 6.1 or 5.2 workstations are false.
TEST_F(OsDetect, Win8OrLaterClient) {
    struct {
        uint32_t major, minor;
        uint8_t type;
        bool expected;
    } cases[] = {{6, 1, 1, false}, {6, 2, 1, true},   {6, 3, 1, true}, {6, 2, 3, false},
                 {10, 0, 1, true}, {10, 0, 2, false}, {7, 0, 1, true}, {5, 2, 1, false}};
    for (const auto& c : cases) {
        SimOsFacts facts;
        facts.version.major = c.major;
        facts.version.minor = c.minor;
        facts.version.productType = c.type;
        Use(facts);
        TOsVersion os;
        EXPECT_EQ(os.IsWin8OrLaterClient(), c.expected)
            << c.major << "." << c.minor << " type " << int(c.type);
    }
}
