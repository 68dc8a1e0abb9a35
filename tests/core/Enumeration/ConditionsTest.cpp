// The condition language: keywords, operators, sides, shorthands and configuration errors.
#include "EnumFixture.h"

namespace kortest {
namespace {

// Windows7Sp1 loads a machine profile with these parts: version 6.1.7601 with service pack 1 and
// Media Center, two installed hotfixes (the second written in lower case), and two files, one of
// them without a version. It also has registry values read for .NET, and a GPT disk holding C:
// beside an MBR disk holding D:.
class ConditionsTest : public EnumFixture {
protected:
    void Windows7Sp1() {
        Profile(R"([OS]
Major=6
Minor=1
Build=7601
ServicePackMajor=1
MediaCenter=1
Architecture=9
EditionID=Professional
[Hotfixes]
Installed=KB3125574,kb3020369
[Files]
C:\Windows\System32\drivers\hdaudbus.sys=5.10.1.5013
C:\NoVersion.dll=
[Registry]
HKLM\Software\Microsoft\NET Framework Setup\NDP\v3.5|Install=REG_DWORD:1
HKLM\Software\Microsoft\NET Framework Setup\NDP\v4\Full|Install=REG_DWORD:1
HKLM\Software\Microsoft\NET Framework Setup\NDP\v4\Full|Release=REG_DWORD:378675
[Disk.0]
Name=SSD
Size=256060514304
Style=GPT
[Disk.1]
Name=HDD
Size=1000202043392
Style=MBR
[Drive.C]
Type=Fixed
Disk=0
Partition=1
Style=GPT
Size=256060514304
[Drive.D]
Type=Fixed
Disk=1
Partition=1
Style=MBR
Size=1000202043392
)");
    }
};

// Holds evaluates a list against the profile. An empty list holds, and one false condition makes
// the list fail. An unknown keyword counts as true on its own but not beside a false condition.
// Partition sizes compare in whole GiB: C: has 256060514304 bytes, about 238.47 GiB, so SIZE >=
// 238 holds and SIZE > 238 does not.
TEST_F(ConditionsTest, KeywordTable) {
    Windows7Sp1();
    struct Case {
        const char* list;
        bool holds;
    } cases[] = {
        {"", true},
        {"\"OSSP >= 1\"", true},
        {"\"OSSP = $1\"", true},
        {"\"OSSP = 0x1\"", true},
        {"\"OSSP > 1\"", false},
        {"\"OSSP = one\"", false}, // not a number: 0
        {"\"ossp != 0\"", true},
        {"\"OSSP ~= 1\"", false}, // unknown operator never holds
        {"\"OSSP <= 1\",\"OSMCE = 1\"", true},
        {"OSSP >= 1, OSMCE = 1", false}, // six items, none a whole condition
        {"\"OS64BIT == 1\"", true},
        {"\"GPT = 1\"", true},
        {"\"OSVERSION >= 6.1\"", true},
        {"\"OSVERSION < 6.2\"", true},
        {"\"OSVERSION = 6.1.7601\"", true},
        {"\"OSVERSION = 6.1.7601.17514\"", false}, // build reads as 0
        {"\"OSVERSION > 6.1.7601.17514\"", true},
        {"\"HOTFIX = KB3125574\"", true},
        {"\"HOTFIX != KB3125574\"", false},
        {"\"HOTFIX = KB3020369\"", false}, // the answer must equal the id exactly
        {"\"HOTFIX = KB0000001\"", false},
        {"\"HOTFIX != KB0000001\"", true},
        {"\"EDITIONID = professional\"", true},
        {"\"EDITIONID > Ultimate\"", true}, // written value on the left
        {"\"GOOGLECHROME > 0\"", false},
        {"\"GOOGLECHROME = 0\"", true},
        {"\"GOOGLETOOLBAR = 1\"", false},
        {"\"DOTNET >= 4.5\"", false}, // 4.5.1 reads as 4.5.1.1, below 4.5.5.5
        {"\"DOTNET = 4.5.1\"", true},
        {"\"DOTNET > 3.5\"", true},
        {"\"FILEVERSION C:\\Windows\\System32\\drivers\\hdaudbus.sys >= 5.10.1.5013\"", true},
        {"\"FILEVERSION C:\\Windows\\System32\\drivers\\hdaudbus.sys > 5.10.1.5013\"", false},
        {"\"FILEVERSION C:\\NoVersion.dll != 1.0\"", false}, // no version resource
        {"\"PARTITION 4 TYPE = GPT\"", true},
        {"\"PARTITION 12 TYPE = GPT\"", false}, // D: is MBR
        {"\"PARTITION 8 TYPE = mbr\"", true},
        {"\"PARTITION 16 TYPE = MBR\"", true}, // E: does not exist
        {"\"PARTITION 4 SIZE >= 238\"", true},
        {"\"PARTITION 4 SIZE > 238\"", false},
        {"\"PARTITION 4 COLOUR = RED\"", true},
        {"\"UNKNOWN = 1\"", true},
        {"\"OSSP = 0\",\"UNKNOWN = 1\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Holds(c.list), c.holds) << c.list;
}

// NOITEM sets the result to whether the item is absent, dropping what the conditions before it
// gave. OSSP = 7 fails, yet item 5's uninstall entry is not found, so the list holds. Item 6's
// registry value exists, so NOITEM = 6 fails.
TEST_F(ConditionsTest, NoItemReplacesTheResult) {
    Windows7Sp1();
    Setup("[Item_5]\nDetectVer=UNINSTL,Nothing\n[Item_6]\nDetectVer=REGISTRY,\"HKEY_LOCAL_MACHINE\\Software\\"
          "Microsoft\\NET Framework Setup\\NDP\\v3.5\",Install,REG_DWORD\n");
    EXPECT_TRUE(Holds("\"OSSP = 7\",\"NOITEM = 5\""));
    EXPECT_FALSE(Holds("\"NOITEM = 6\""));
    EXPECT_FALSE(Holds("\"NOITEM x 5\",\"OSSP = 7\"")); // later conditions still count
}

// Item 1 is detected through Ver.ini, whose OSFlag_0 asks NOITEM = 1 again, so the check would
// recurse. The evaluation has to stop and log the depth limit.
TEST_F(ConditionsTest, NoItemLoopThroughVersionResourceEnds) {
    DiscFile("Ver.ini");
    sim.Root().Write("c/Disc/Ver.ini", "[Self]\nDetectVer_0=UNINSTL,x\nOSFlag_0=NOITEM = 1\n");
    Setup("[VerRes]\nPath=Ver.ini\n[Item_1]\nDetectTitle=Self\n");
    LogCapture log;
    Holds("\"NOITEM = 1\"", 1); // must return
    EXPECT_TRUE(log.Contains("nested too deeply"));
}

// A missing value, an empty condition or a bad version is a configuration error. Each counts as
// false, and the log names the item passed as Holds' second argument.
TEST_F(ConditionsTest, ConfigurationErrorsCountFalseAndNameTheItem) {
    Windows7Sp1();
    for (const char* list :
         {"\"OSSP >=\"", "\"\"", "\"FILEVERSION C:\\x.dll =\"", "\"PARTITION 4 TYPE =\"", "\"DOTNET >= 4.x\"",
          "\"FILEVERSION C:\\Windows\\System32\\drivers\\hdaudbus.sys = 5.a\""}) {
        LogCapture log;
        EXPECT_FALSE(Holds(list, 42)) << list;
        EXPECT_TRUE(log.Contains("Item_42")) << list;
    }
}

// RewriteOsFlags rewrites the shorthand and evaluates it against the profile. Lower-case mce
// works, and a bare SP asks for service pack 0xFFFF, which this profile does not have.
TEST_F(ConditionsTest, OsFlagShorthands) {
    Windows7Sp1();
    struct Case {
        const char* flag;
        bool holds;
    } cases[] = {
        {"MCE,SP1", true},
        {"MCE,SP2", false},
        {"\">=SP1\"", true},
        {"\"<SP1\"", false},
        {"SP", false},
        {"mce", true},
        {"\"OSSP >= 1\"", false}, // mangled by the SP rule
        {"\"OSVERSION >= 6.1\"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine().RewriteOsFlags(c.flag, *config), c.holds) << c.flag;
}

// A stray comma leaves an empty entry; it must not turn a list that holds into one that fails.
TEST_F(ConditionsTest, EmptyEntriesOfAListAreSkipped) {
    // An empty list holds, but a list made only of empty entries fails. Filter(1) applies item 1's
    // OSFlag the same way: SP0 and SP2 fail on this SP1 profile, and the only reason recorded is
    // the OS flag.
    Windows7Sp1();
    struct Case {
        const char* list;
        bool holds;
    } cases[] = {
        {"\"OSSP = 1\",", true},
        {"\"OSSP = 1\", ", true},
        {",\"OSSP = 1\"", true},
        {"\"OSSP = 1\",,\"OSMCE = 1\"", true},
        {"\"OSSP = 1\",\"\"", true},
        {"\"OSSP = 2\",", false}, // the real entry still counts
        {",\"OSSP = 2\"", false},
        // No entry at all, or nothing but empty ones: the list keeps its meaning.
        {"", true},
        {"\"\"", false},
        {",", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Holds(c.list), c.holds) << c.list;

    struct FlagCase {
        const char* osFlag;
        bool accepted;
    } flags[] = {{"SP1,", true}, {",MCE", true}, {"SP1,,MCE", true}, {"SP0,", false}, {"SP2,", false}};
    for (const FlagCase& f : flags) {
        SCOPED_TRACE(f.osFlag);
        Setup(std::string("[Item_1]\nOSFlag=") + f.osFlag + "\n");
        EXPECT_EQ(Filter(1), f.accepted);
        if (!f.accepted) {
            EXPECT_EQ(LastReasons(), kor::kReasonOsFlag);
        }
    }
}

TEST(FourPartVersionTest, Forms) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"4.5", true, 0x0004000500050005ull},
        {"4", true, 0x0004000400040004ull},
        {"4.5.1", true, 0x0004000500010001ull},
        {"6.1.7600.16385", true, 0x00060001'1DB04001ull},
        {"4.x", false, 0},
        {"", false, 0},
        {"1..2", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(kor::ParseFourPartVersion(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The OS form puts the major number in bits 32 and up and the minor in bits 16 to 31; the
    // build and revision of a four-part text drop out.
    EXPECT_EQ(kor::ParseOsVersionForm("6.1"), (6ull << 32) + (1 << 16));
    EXPECT_EQ(kor::ParseOsVersionForm("10"), 10ull << 32);
    EXPECT_EQ(kor::ParseOsVersionForm("6.1.7601.17514"), (6ull << 32) + (1 << 16));
}

// Blanks and tabs separate tokens. Quotes group text that contains blanks and are removed, a
// doubled quote inside quotes stands for one quote, and an unclosed quote runs to the end.
TEST(ConditionTokensTest, QuotesHoldBlanks) {
    EXPECT_EQ(kor::SplitConditionTokens("  FILEVERSION \"C:\\Program Files\\a.dll\"\t>=  1.0 "),
              (std::vector<std::string>{"FILEVERSION", "C:\\Program Files\\a.dll", ">=", "1.0"}));
    EXPECT_EQ(kor::SplitConditionTokens("a \"b\"\"c\" \"open"),
              (std::vector<std::string>{"a", "b\"c", "open"}));
}

} // namespace
} // namespace kortest
