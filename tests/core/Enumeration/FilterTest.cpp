// The item filter: order of the steps, every reason flag, grouping by tab and the rejection log.
#include <algorithm>
#include <thread>

#include "EnumFixture.h"
#include "Hardware/Interpreter.h"
#include "Platform/Sim/SimParts.h"

namespace kortest {
namespace {

using kor::TSCDEnumEngine;

// Each TEST_F gets a fresh simulated machine and an empty Setup.ini. The engine is built lazily on
// the first Engine() call, so a test that loads a profile must do so before that call.
class FilterTest : public EnumFixture {};

TEST_F(FilterTest, TabsGroupAcceptedItemsAndAbsentTabShowsNowhere) {
    // ItemQuantity=5 makes the engine visit items 1 to 5. Item_1 has Tab=3, Item_2 has no Tab key,
    // Item_3 has Tab=0, Item_4 has no section and Item_5 has Tab=1.
    Setup("[Config]\nItemQuantity=5\n[Item_1]\nTab=3\n[Item_2]\nTitle=NoTab\n[Item_3]\nTab=0\n"
          "[Item_5]\nTab=1\n");
    std::vector<std::vector<int>> tabs;
    std::vector<int> untabbed{99}; // the engine appends, it never clears
    Engine().EnumerateItems(config.get(), "KR7", tabs, untabbed);
    // The highest tab used is 3, so there are three slots, and tab n lands at index n-1; tab 2 is
    // used by no item but still gets an empty slot.
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0], std::vector<int>{5});
    EXPECT_TRUE(tabs[1].empty());
    EXPECT_EQ(tabs[2], std::vector<int>{1});
    // Only Item_3's explicit Tab=0 goes to the untabbed list. Item_2 is accepted (log[1]) but has
    // no Tab key, so it lands in no list at all.
    EXPECT_EQ(untabbed, (std::vector<int>{99, 3}));
    // The log holds one record per index visited, accepted or not, in index order, so log[k]
    // describes Item_k+1.
    std::vector<kor::InvalidItem> log = Engine().GetInvalidItems();
    ASSERT_EQ(log.size(), 5u); // the missing Item_4 does not end the loop
    EXPECT_EQ(log[1].Reasons, 0u);
    EXPECT_TRUE(log[1].Accepted);
    // Item_4's record carries the no-section reason alone.
    EXPECT_EQ(log[3].Reasons, kor::kReasonNoSection);
    EXPECT_FALSE(log[3].Accepted);
}

TEST_F(FilterTest, EnumerateWithoutConfigDoesNothing) {
    std::vector<std::vector<int>> tabs;
    std::vector<int> untabbed;
    Engine().EnumerateItems(nullptr, "KR7", tabs, untabbed);
    // With a null config the engine logs no record; the test checks nothing else.
    EXPECT_TRUE(Engine().GetInvalidItems().empty());
}

TEST_F(FilterTest, ModelListQuotingDecidesTheEntries) {
    struct Case {
        const char* model;
        const char* board;
        bool accepted;
    } cases[] = {
        {"KR2M,\"KR7 PRO\"", "kr7 pro", true},
        {"KR2M,KR7 PRO", "kr7 pro", false},
        {"KR2M,KR7 PRO", "PRO", true},
        {"", "anything", true},
    };
    for (const Case& c : cases) {
        Setup(std::string("[Item_1]\nModel=") + c.model + "\n");
        // The board string is passed as the model argument, with an empty title.
        EXPECT_EQ(Filter(1, "", c.board), c.accepted) << c.model << " / " << c.board;
        if (!c.accepted) {
            // A model rejection sets the model flag alone.
            EXPECT_EQ(LastReasons(), kor::kReasonModel);
        }
    }
}

TEST_F(FilterTest, OsVersionMatchesCodeOrAlias) {
    Profile("[OS]\nMajor=6\nMinor=1\nBuild=7601\nArchitecture=9\n");
    // The engine reads the OS when it is built, so it comes after Profile(). Major 6, Minor 1,
    // build 7601 and architecture 9 give the code WNT_6.1A.
    ASSERT_EQ(Engine().m_pOSVersion->VersionString, "WNT_6.1A");
    std::string alias, name;
    // The test needs only a non-empty alias, so that a list naming the alias instead of the code
    // can be tried.
    kor::LookUpOsAlias("WNT_6.1A", kor::OsAliasCaller::ItemFilter, alias, name);
    ASSERT_FALSE(alias.empty());
    // The entries are comma-separated and compared without regard to case. They must equal the
    // code or its alias as a whole, so a shorter WNT_6.1 does not match.
    for (auto [list, accepted] : {std::pair<std::string, bool>{"WNT_6.1A", true},
                                  {"xp,wnt_6.1a", true},
                                  {"XP," + alias, true},
                                  {"XP,WNT_10.0A", false},
                                  {"WNT_6.1", false}}) {
        Setup("[Item_1]\nOSVersion=" + list + "\n");
        EXPECT_EQ(Filter(1), accepted) << list;
        if (!accepted) {
            EXPECT_EQ(LastReasons(), kor::kReasonOsVersion);
        }
    }
}

TEST_F(FilterTest, TitleMustMatchExactly) {
    Setup("[Item_1]\nTitle=LAN Driver\n");
    EXPECT_TRUE(Filter(1, "LAN Driver"));
    // Titles are compared with case, so the lower-case title is rejected.
    EXPECT_FALSE(Filter(1, "lan driver"));
    EXPECT_EQ(LastReasons(), kor::kReasonTitle);
}

TEST_F(FilterTest, LinkChecksMarkButNeverReject) {
    // DiscFile writes under c/Disc, so C:\Disc\Setup.exe and C:\Disc\Manual\readme.txt exist for
    // the cases below.
    DiscFile("Setup.exe");
    DiscFile("Manual/readme.txt");
    struct Case {
        const char* keys;
        uint32_t reasons;
    } cases[] = {
        {"InstallCmd=Setup.exe /s", kor::kReasonInstallCmdMissing},
        {"InstallCmd=Setup.exe%%/s", 0},
        {"InstallCmd=setup.EXE", 0},
        {"InstallCmd=EXPLORER http://example.invalid/x", 0},
        {"InstallCmd=EXPLORER https://example.invalid/x", 0},
        {"InstallCmd=EXPLORER HTTPS://EXAMPLE.INVALID", 0},
        {"InstallCmd=EXPLORER httpx://example.invalid", kor::kReasonInstallCmdMissing},
        {"InstallCmd=EXPLORER .\\Manual", 0},
        {"InstallCmd=EXPLORER .\\Missing", kor::kReasonInstallCmdMissing},
        {"InstallCmd=InstallAll", 0},
        {"InstallCmd=Other.exe", kor::kReasonInstallCmdMissing},
        {"SilentCmd=Other.exe%%/q", kor::kReasonSilentCmdMissing},
        {"SilentCmd=cmd.exe /c Other.exe", 0},
        {"InstallCmd=$(CURRENTDIR)\\Missing.exe", kor::kReasonInstallCmdMissing},
        {"ZipFile=C:\\Disc\\Missing.zip\nInstallCmd=Other.exe", kor::kReasonZipMissing},
        {"ZipFile=C:\\Disc\\Setup.exe\nInstallCmd=Other.exe", 0},
    };
    for (const Case& c : cases) {
        Setup(std::string("[Item_1]\n") + c.keys + "\n");
        // Link checks only set reasons; every case here is still accepted.
        EXPECT_TRUE(Filter(1)) << c.keys;
        // Each case sets at most one flag, and only for its own key.
        EXPECT_EQ(LastReasons(), c.reasons) << c.keys;
    }
}

TEST_F(FilterTest, HardwareIdsAndNotHardwareIds) {
    Profile(kTwoDevices);
    struct Case {
        const char* keys;
        bool accepted;
    } cases[] = {
        {"HWID=PCI\\VEN_8086", true},
        {"HWID=pci\\ven_8086&dev_1502", true},
        {"HWID=PCI\\VEN_1234,VEN_10EC", true},
        {"HWID=PCI\\VEN_1234", false},
        {"HWID=PCI\\CC_0200", false}, // compatible ids never take part
        {"NotHWID=PCI\\VEN_8086", false},
        {"NotHWID=PCI\\VEN_1234", true},
        {"HWID=VEN_10EC\nNotHWID=DEV_1502", false},
    };
    for (const Case& c : cases) {
        Setup(std::string("[Item_1]\n") + c.keys + "\n");
        EXPECT_EQ(Filter(1), c.accepted) << c.keys;
        if (!c.accepted) {
            // Every hardware rejection here carries the hardware flag alone.
            EXPECT_EQ(LastReasons(), kor::kReasonHardware) << c.keys;
        }
    }
}

// The two LAN devices of kTwoDevices plus PCI functions behind the stand-in device: an Intel host
// bridge 3E30 at 00:00.0, a multi-function Intel LPC bridge whose function 3 is audio, and an
// NVIDIA GPU on bus 1. A device-manager id never names them, so only the PCI search can find them.
const std::string kPciMachine = std::string(kTwoDevices) + R"(
[PCI.1]
Address=00:00.0
VendorId=0x8086
DeviceId=0x3E30
ClassCode=060000
[PCI.2]
Address=00:1F.0
VendorId=0x8086
DeviceId=0xA305
ClassCode=060100
HeaderType=0x80
[PCI.3]
Address=00:1F.3
VendorId=0x8086
DeviceId=0xA348
ClassCode=040300
[PCI.4]
Address=01:00.0
VendorId=0x10DE
DeviceId=0x1C82
ClassCode=030000
)";

TEST_F(FilterTest, PciVendorIdSearchesTheProfileHardware) {
    Profile(kPciMachine);
    struct Case {
        uint32_t value;
        bool found;
    } cases[] = {
        {0x3E308086, true},  // device and vendor
        {0xFFFF10DE, true},  // any device of the vendor, behind a bridge on bus 1
        {0xA3488086, true},  // function 3 of a multi-function device
        {0x1C82FFFF, true},  // any vendor with that device id
        {0xFFFF1234, false}, // vendor absent
        {0x15028086, false}, // a device-manager id only: the PCI space does not hold it
        {0xFFFFFFFF, false}, // one half may be wild, not both
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine().FindPciFunction(c.value), c.found) << std::hex << c.value;
}

// A PciVendorID that is found accepts an item whose HWID list matches nothing. A search that fails
// leaves the HWID miss standing. The value may be written with 0x or $ in front for hex, or as a
// plain decimal.
TEST_F(FilterTest, PciVendorIdStandsInForAnAbsentHwid) {
    Profile(kPciMachine);
    struct Case {
        const char* keys;
        bool accepted;
    } cases[] = {
        {"PciVendorID=0xFFFF10DE\nHWID=PCI\\VEN_1234", true}, // found on PCI: the HWID miss is forgiven
        {"PciVendorID=0xFFFF1234\nHWID=PCI\\VEN_1234", false},
        {"PciVendorID=0xFFFF1234", true}, // empty HWID: the search does not matter
        {"PciVendorID=$1C82FFFF\nHWID=VEN_FFFF", true},
        {"PciVendorID=65535\nHWID=PCI\\VEN_1234", false},    // 0xFFFF in decimal: no PCI test at all
        {"PciVendorID=0xFFFF10DE\nNotHWID=VEN_8086", false}, // NotHWID is tested on its own
    };
    for (const Case& c : cases) {
        Setup(std::string("[Item_1]\n") + c.keys + "\n");
        EXPECT_EQ(Filter(1), c.accepted) << c.keys;
        if (!c.accepted) {
            EXPECT_EQ(LastReasons(), kor::kReasonHardware) << c.keys;
        }
    }
}

TEST_F(FilterTest, ConditionScriptsReadThePciSpace) {
    Profile(kPciMachine);
    // Zero when the host bridge at 00:00.0 is the 3E30.
    const std::string isHostBridge = "LOCAL1 = RPCI32(0,0,0,0); XOR LOCAL1 0x3E308086";
    const std::string otherBridge = "LOCAL1 = RPCI32(0,0,0,0); XOR LOCAL1 0x3E318086";
    struct Case {
        std::string keys;
        bool accepted;
    } cases[] = {
        {"ConditionCmd0=" + isHostBridge, true},
        {"ConditionCmd0=" + otherBridge, false},
        {"ConditionCmd1=" + otherBridge, true},
        {"ConditionCmd1=" + isHostBridge, false},
        {"ConditionCmd1=RPCI16(1,0,0,0)", true},  // the GPU's vendor, non-zero
        {"ConditionCmd0=RPCI16(2,0,0,0)", false}, // an empty slot reads all ones
        {"ConditionCmd0=" + isHostBridge + "\nConditionCmd1=" + isHostBridge, false},
    };
    for (const Case& c : cases) {
        Setup("[Item_1]\n" + c.keys + "\n");
        EXPECT_EQ(Filter(1), c.accepted) << c.keys;
        if (!c.accepted) {
            EXPECT_EQ(LastReasons(), kor::kReasonCondition) << c.keys;
        }
    }
}

TEST_F(FilterTest, HardwareReasonComesBeforeTheScripts) {
    Profile(kPciMachine);
    // The PCI search fails and the HWID misses. ConditionCmd1=XOR 0 0 would also fail, since it
    // gives zero.
    Setup("[Item_1]\nPciVendorID=0xFFFF1234\nHWID=VEN_1234\nConditionCmd1=XOR 0 0\n");
    EXPECT_FALSE(Filter(1));
    // Only the hardware flag is set, so the script is not reached once the hardware check has
    // rejected the item.
    EXPECT_EQ(LastReasons(), kor::kReasonHardware);
}

TEST_F(FilterTest, LanguageCodesAndNames) {
    struct Case {
        const char* language;
        uint16_t id;
        const char* osLanguage;
        bool match;
    } cases[] = {
        {"!0411", 0x0411, "Japanese=Language\\Japanese.ini", false},
        {"!0411", 0x0409, "English=", true},
        {"0409,0804", 0x0409, "", true},
        {"0409,0804", 0x0804, "", true},
        {"0409 0804", 0x0804, "", true},
        {"0407", 0x0409, "English=", false},
        {"ENGLISH", 0x0409, "English=", true},
        {"!ENGLISH", 0x0409, "English", false},
        // The stand-in name is compared as written, against an upper-cased value: never a match.
        {"NoLanguageName", 0x0409, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSCDEnumEngine::MatchLanguage(c.language, c.osLanguage, c.id), c.match) << c.language;
}

TEST_F(FilterTest, LanguageKeyReadsTheUserLanguageSection) {
    Profile("[OS]\nLanguageId=0411\n");
    // LanguageId=0411 makes the user's language 0x0411. [OSLanguage] maps that id to an entry
    // whose name part is Japanese, so !0411 and !JAPANESE both reject.
    Setup("[OSLanguage]\n0411=Japanese=Language\\Japanese.ini\n[Item_1]\nLanguage=!0411\n[Item_2]\n"
          "Language=!JAPANESE\n[Item_3]\nLanguage=0409\n[Item_4]\nLanguage=!0409\n");
    EXPECT_FALSE(Filter(1));
    EXPECT_EQ(LastReasons(), kor::kReasonLanguage);
    EXPECT_FALSE(Filter(2));
    // A plain 0409 list rejects because the user's id is 0411; the negated !0409 then accepts.
    EXPECT_FALSE(Filter(3));
    EXPECT_TRUE(Filter(4));
}

TEST_F(FilterTest, OsFlagAndScriptConditions) {
    // ServicePackMajor=1 and MediaCenter=1 give the machine the SP1 and MCE flags used below.
    Profile("[OS]\nServicePackMajor=1\nMediaCenter=1\n");
    struct Case {
        const char* keys;
        uint32_t reasons;
    } cases[] = {
        {"OSFlag=MCE,SP1", 0},
        {"OSFlag=SP2", kor::kReasonOsFlag},
        {"OSFlag=OSVERSION >= 6.0", 0},
        {"ConditionCmd0=ADD 0 0", 0},
        {"ConditionCmd0=ADD 1 1", kor::kReasonCondition},
        {"ConditionCmd1=ADD 1 1", 0},
        {"ConditionCmd1=ADD 0 0", kor::kReasonCondition},
    };
    for (const Case& c : cases) {
        Setup(std::string("[Item_1]\n") + c.keys + "\n");
        // An item is accepted exactly when no flag is set, and accepted items are logged too, with
        // zero reasons.
        EXPECT_EQ(Filter(1), c.reasons == 0) << c.keys;
        EXPECT_EQ(LastReasons(), c.reasons) << c.keys;
    }
}

TEST_F(FilterTest, UaaBusDriverItemHiddenWhenDriverIsNewEnough) {
    struct Case {
        const char* file;
        bool accepted;
    } cases[] = {
        {"C:\\Windows\\System32\\drivers\\hdaudbus.sys=5.10.1.5013", false},
        {"C:\\Windows\\System32\\drivers\\hdaudbus.sys=6.0.0.0", false},
        {"C:\\Windows\\System32\\drivers\\hdaudbus.sys=5.10.1.5012", true},
        {"C:\\Windows\\System32\\drivers\\hdaudbus.sys=5.9.9.9999", true},
        {"C:\\Windows\\System32\\drivers\\hdaudbus.sys=", true},
        {"C:\\Other.sys=9.0.0.0", true},
    };
    for (const Case& c : cases) {
        // Each case builds its own machine and loads its profile before the local engine is built,
        // so the engine sees this case's files.
        ScopedSimMachine machine;
        std::string path = machine.Root().Write("p.ini", std::string("[Files]\n") + c.file + "\n");
        std::string error;
        ASSERT_TRUE(kor::LoadProfileInto(machine.Get(), path, error)) << error;
        TSCDEnumEngine local;
        auto ini = kor::TmiFile::FromText("[Item_1]\nType=uaabusdriver\n");
        EXPECT_EQ(local.FilterItem(1, *ini, "", "KR7"), c.accepted) << c.file;
        if (!c.accepted) {
            EXPECT_EQ(local.GetInvalidItems().back().Reasons, kor::kReasonUaaPresent);
        }
    }
}

TEST_F(FilterTest, FindItemByTitleSkipsMismatchedItems) {
    Setup("[Config]\nItemQuantity=3\n[Item_1]\nTitle=Tool\nModel=OTHER\n[Item_2]\nTitle=Tool\n"
          "Model=KR7\nTab=2\n[Item_3]\nTitle=Only\nModel=OTHER\n");
    std::vector<std::string> lines;
    // Item_1 has the title but fails the model filter and is skipped. Item_2 is returned, and its
    // section lines are copied out as key=value in file order.
    EXPECT_EQ(Engine().FindItemByTitle(config.get(), "Tool", "KR7", &lines), 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"Title=Tool", "Model=KR7", "Tab=2"}));
    // The only item titled Only fails the model filter, so nothing is found.
    EXPECT_EQ(Engine().FindItemByTitle(config.get(), "Only", "KR7", &lines), -1);
    // Without an output vector the search reports -1, even though Item_2 would match.
    EXPECT_EQ(Engine().FindItemByTitle(config.get(), "Tool", "KR7", nullptr), -1);
    EXPECT_EQ(Engine().FindItemByTitle(nullptr, "Tool", "KR7", &lines), -1);
}

TEST(ItemTypeTest, WordsAndCodes) {
    struct Case {
        const char* word;
        int code;
    } cases[] = {{"Driver", 1},        {"application", 2},   {"CONTACT", 3},        {"Document", 4},
                 {"System", 5},        {"PDFReader", 6},     {"UAABusDriver", 7},   {"HDAudioDriver", 8},
                 {"InstallAll", 9},    {"GoogleChrome", 10}, {"GoogleToolbar", 11}, {"Hotfix", 12},
                 {"OptaneDriver", 13}, {"RstDriver", 14},    {" Driver", 0},        {"", 0}};
    // Words are matched without case, with no trimming, so a leading space or an empty word gives
    // 0.
    for (const Case& c : cases)
        EXPECT_EQ(TSCDEnumEngine::GetItemType(7, c.word), c.code) << c.word;
}

TEST_F(FilterTest, ConcurrentFiltersAppendWholeRecords) {
    Setup("[Item_1]\nModel=OTHER\n[Item_2]\n");
    // Engine() creates the engine on first use without a lock, so it is called here before the
    // threads share it.
    Engine();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // i & 1 alternates between items 1 and 2, so each thread logs 100 records of each.
            // Four threads give 800 in all.
            for (int i = 0; i < 200; ++i)
                Filter(1 + (i & 1));
        });
    for (std::thread& th : threads)
        th.join();
    std::vector<kor::InvalidItem> log = Engine().GetInvalidItems();
    ASSERT_EQ(log.size(), 800u);
    for (const kor::InvalidItem& r : log) {
        // Each record must keep its own index and reasons. A torn append would pair an index with
        // the other item's flags.
        if (r.ItemIndex == 1)
            EXPECT_EQ(r.Reasons, kor::kReasonModel);
        else
            EXPECT_EQ(r.Reasons, 0u);
    }
}

} // namespace
} // namespace kortest

namespace kortest {
namespace {

TEST_F(FilterTest, HundredThousandItemsFinish) {
    std::string text = "[Config]\nItemQuantity=100000\n";
    // Each item adds about 30 characters, so reserving three million avoids regrowth while the
    // text is built.
    text.reserve(3'000'000);
    for (int n = 1; n <= 100000; ++n)
        text += "[Item_" + std::to_string(n) + "]\nTab=" + std::to_string(n % 3) + "\nModel=KR7\n";
    Setup(text);
    std::vector<std::vector<int>> tabs;
    std::vector<int> untabbed;
    Engine().EnumerateItems(config.get(), "KR7", tabs, untabbed);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(untabbed.size(), 33333u);
    EXPECT_EQ(tabs[0].size() + tabs[1].size(), 66667u);
    EXPECT_EQ(Engine().GetInvalidItems().size(), 100000u);
}

} // namespace
} // namespace kortest

namespace kortest {
namespace {

// Numbers a disc maker got wrong: the disc still opens, and each wrong number says so once.
TEST_F(FilterTest, TabBeyondTheLastTabPutsTheItemNowhere) {
    struct Case {
        const char* tab;
        size_t tabCount; // tabs made by the accepted item
        bool logged;
    } cases[] = {
        {"100", 100, false},
        {"101", 0, true},
        {"2000000000", 0, true},
        {"2147483647", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        Setup(std::string("[Config]\nItemQuantity=2\n[Item_1]\nTab=") + c.tab + "\n[Item_2]\nTab=0\n");
        // A new engine per case, so no log records or tabs carry over from an earlier case.
        engine.reset();
        // The capture starts after Setup, so it holds only what this enumeration logs.
        LogCapture log;
        std::vector<std::vector<int>> tabs;
        std::vector<int> untabbed;
        Engine().EnumerateItems(config.get(), "KR7", tabs, untabbed);
        ASSERT_EQ(tabs.size(), c.tabCount);
        if (c.tabCount) {
            EXPECT_EQ(tabs.back(), std::vector<int>{1});
        }
        EXPECT_EQ(untabbed, std::vector<int>{2});
        EXPECT_EQ(log.Contains("Tab=" + std::string(c.tab)), c.logged);
    }
}

TEST_F(FilterTest, ItemQuantityIsCutAtOneMillion) {
    struct Case {
        const char* quantity;
        int read;
        bool logged;
    } cases[] = {
        {"3", 3, false},
        {"-5", -5, false}, // reads no item
        {"1000000", 1000000, false},
        {"1000001", 1000000, true},
        {"2147483647", 1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        Setup(std::string("[Config]\nItemQuantity=") + c.quantity + "\n");
        LogCapture log;
        EXPECT_EQ(kor::ReadItemQuantity(*config), c.read);
        EXPECT_EQ(log.Contains("ItemQuantity"), c.logged);
    }
}

TEST_F(FilterTest, LargestItemQuantityEndsAndFindsTheItems) {
    // The quantity is cut to 1,000,000, so Item_1000000 is the last one visited, and Item_1000001
    // is never read.
    Setup("[Config]\nItemQuantity=2147483647\n[Item_1]\nTab=1\nTitle=First\n"
          "[Item_1000000]\nTab=2\nTitle=Last\n[Item_1000001]\nTab=2\nTitle=Beyond\n");
    std::vector<std::vector<int>> tabs;
    std::vector<int> untabbed;
    Engine().EnumerateItems(config.get(), "KR7", tabs, untabbed);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0], std::vector<int>{1});
    EXPECT_EQ(tabs[1], std::vector<int>{1000000});
    // One record for each index from 1 to 1,000,000, whether or not a section exists.
    EXPECT_EQ(Engine().GetInvalidItems().size(), 1000000u);
    std::vector<std::string> lines;
    EXPECT_EQ(Engine().FindItemByTitle(config.get(), "Last", "KR7", &lines), 1000000);
    // FindItemByTitle obeys the same cut, so the item beyond it is not found.
    EXPECT_EQ(Engine().FindItemByTitle(config.get(), "Beyond", "KR7", &lines), -1);
}

} // namespace
} // namespace kortest

namespace kortest {
namespace {

// A condition script that never ends stops once the settings' time has passed (DELAY time
// counts, so a manual clock shows where it stopped without the test waiting for it).
TEST_F(FilterTest, EndlessConditionScriptStopsAtTheSettingsTimeLimit) {
    // With a manual clock, DELAY advances simulated time at once, so the time limit is reached
    // without real waiting.
    kor::SimClockOf(sim.Get())->manual = true;
    // KorSetup.ini beside the program in C:\Disc holds the script time limit.
    sim.Put("C:\\Disc\\KorSetup.ini", "[Config]\nScriptTimeLimit=1\n");
    // LOOP with 0 repeats forever. Item_2 loops three times and ends on its own, with SUB 1 1
    // leaving zero.
    Setup("[Item_1]\nConditionCmd0=LOOP{0, DELAY 100}\n[Item_2]\nConditionCmd0=LOOP{3, SUB 1 1}\n");
    Filter(1);
    const std::vector<std::string>& output = Engine().Interpreter->Output();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), "Script limit reached!");
    // Ten delays of 0x64, or 100 ms, pass before the stop, which fits a limit of 1 read as one
    // second.
    EXPECT_EQ(std::count(output.begin(), output.end(), "Delay 0x64 ms"), 10);
    // A script that ends by itself still passes after a stopped one, so the stop does not stick to
    // later items.
    EXPECT_TRUE(Filter(2));
}

} // namespace
} // namespace kortest
