// The owner of the process-wide objects: dependants go before what they hold, everything goes
// newest first, and the real set can be released and made again on one process (run under ASan
// to see a released object reached through another).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "DiscRun.h"
#include "Enumeration/Scdenumengine.h"
#include "Hardware/Acpibase.h"
#include "Hardware/E820base.h"
#include "Hardware/HardwareSettings.h"
#include "Hardware/Readwrite.h"
#include "Hardware/Variable.h"
#include "Module/Utility/ProcessObjects.h"
#include "Network/Kornetbrowserxml.h"
#include "Profile/SimProfile.h"
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// Keeps the ids of release callbacks in the order they ran. Each callback captures this, so the
// Recorder must outlive every release the owner makes.
struct Recorder {
    std::vector<std::string> released;
    // Returns the closure the owner stores and calls at release time. It appends id and does
    // nothing else.
    std::function<void()> Release(const std::string& id) {
        return [this, id] { released.push_back(id); };
    }
};

// Releasing one object first releases everything that holds it, directly or through another, and
// leaves unrelated objects live in creation order. With a <- b <- d and a <- c, releasing "a"
// gives d, c, b, a: d goes before b because d holds b, and c goes before b because it is newer. An
// unknown id releases nothing.
TEST(ProcessObjectsTest, ReleasesDependantsFirstAndOnlyThem) {
    struct Case {
        const char* release;
        std::vector<std::string> expected; // in release order
        std::vector<std::string> left;     // still live, creation order
    };
    // a <- b <- d, a <- c, e alone; created a b c d e.
    const Case cases[] = {
        {"a", {"d", "c", "b", "a"}, {"e"}},
        {"b", {"d", "b"}, {"a", "c", "e"}},
        {"e", {"e"}, {"a", "b", "c", "d"}},
        {"missing", {}, {"a", "b", "c", "d", "e"}},
    };
    // Each case gets a fresh owner and recorder, so releases from one case cannot show up in the
    // next.
    for (const Case& c : cases) {
        TProcessObjects owner;
        Recorder rec;
        owner.Created("a", {}, rec.Release("a"));
        owner.Created("b", {"a"}, rec.Release("b"));
        owner.Created("c", {"a"}, rec.Release("c"));
        owner.Created("d", {"b"}, rec.Release("d"));
        owner.Created("e", {}, rec.Release("e"));
        // Releasing "b" gives d then b, because only d holds b; a, c and e stay live.
        owner.Release(c.release);
        EXPECT_EQ(rec.released, c.expected) << c.release;
        EXPECT_EQ(owner.Live(), c.left) << c.release;
    }
}

// ReleaseDependants takes only what holds "driver", so acpi goes and driver stays live. The same
// id can then be created again. ReleaseAll then releases from the newest down: the second acpi,
// then driver, then console.
TEST(ProcessObjectsTest, ReleaseAllGoesNewestFirstAndDependantsOnlyKeepsTheObject) {
    TProcessObjects owner;
    Recorder rec;
    owner.Created("console", {}, rec.Release("console"));
    owner.Created("driver", {}, rec.Release("driver"));
    owner.Created("acpi", {"driver"}, rec.Release("acpi"));
    owner.ReleaseDependants("driver");
    EXPECT_EQ(rec.released, std::vector<std::string>({"acpi"}));
    EXPECT_TRUE(owner.IsLive("driver"));
    // This second "acpi" is the newest object, so ReleaseAll starts with it.
    owner.Created("acpi", {"driver"}, rec.Release("acpi"));
    owner.ReleaseAll();
    // The first "acpi" came from ReleaseDependants; the other three came from ReleaseAll, newest
    // first.
    EXPECT_EQ(rec.released, std::vector<std::string>({"acpi", "acpi", "driver", "console"}));
    EXPECT_TRUE(owner.Live().empty());
}

// y's callback calls back into owner.Release("x"). This test hangs if the owner holds a
// non-recursive lock while a callback runs. The expected order shows that x is released from
// inside y's callback, after y has recorded itself.
TEST(ProcessObjectsTest, AReleaseMayReleaseOthersWithoutDeadlock) {
    TProcessObjects owner;
    std::vector<std::string> order;
    owner.Created("x", {}, [&] { order.push_back("x"); });
    owner.Created("y", {}, [&] {
        order.push_back("y");
        owner.Release("x");
    });
    owner.Release("y");
    EXPECT_EQ(order, std::vector<std::string>({"y", "x"}));
}

// Every accessor of the program, from an installed machine with hardware.
void CreateWholeSet(const std::string& configPath) {
    // Built in dependency order: the driver client first, then each object built over *driver,
    // then the config reader and what reads it. An ASSERT_ in this void helper returns only from
    // the helper, so callers check HasFailure() after it.
    GetDebugConsole(false);
    TOsVersion os;
    TReadWrite* driver = GetReadWrite(os.OsKind);
    ASSERT_NE(driver, nullptr);
    // The device must be open before the accessors below read through the driver.
    ASSERT_TRUE(driver->DeviceOpen());
    ASSERT_NE(GetAcpiBase(*driver), nullptr);
    ASSERT_NE(GetVariableService(*driver), nullptr);
    InstallFirmwareServices(*driver);
    GetE820Base(*driver);
    auto config = GetConfigReader(configPath);
    // Takes *config, so the config reader must exist first.
    SelectModelNameSource(*config);
    ASSERT_NE(GetBoardIdentity(), nullptr);
    ASSERT_NE(GetEnumEngine(), nullptr);
    GetBrowserXML("C:\\none.xml");
}

// A simulated machine loaded from a sample profile, plus a small Setup.ini. ok stays false when
// the profile fails to load, and tests assert on it before using the machine.
class ProfiledMachine {
public:
    ProfiledMachine() {
        std::string error;
        const std::string profile =
            std::string(KOR_SOURCE_DIR) + "/samples/profiles/win10-x64-z170-intel-lan.ini";
        ok = LoadProfileInto(sim.Get(), profile, error);
        EXPECT_TRUE(ok) << error;
        configPath = sim.Put("C:\\Disc\\Setup.ini", "[Config]\nItemQuantity=2\n[Item_1]\nTitle=One\nTab=1\n");
    }
    kortest::ScopedSimMachine sim;
    std::string configPath;
    bool ok = false;
};

// ReleaseReadWrite removes the six objects built over the driver client and keeps the five that do
// not hold it. CurrentAcpiBase returning null shows that the accessor hands out no released
// pointer.
TEST(ProcessObjectsTest, ReleasingTheDriverClientTakesEverythingThatHoldsIt) {
    ProfiledMachine m;
    ASSERT_TRUE(m.ok);
    CreateWholeSet(m.configPath);
    ASSERT_NE(CurrentAcpiBase(), nullptr);
    ReleaseReadWrite();
    EXPECT_EQ(CurrentAcpiBase(), nullptr);
    for (auto id : {kObjReadWrite, kObjAcpiBase, kObjVariableService, kObjE820Base, kObjFirmwareServices,
                    kObjEnumEngine})
        EXPECT_FALSE(ProcessObjects().IsLive(id)) << id;
    for (auto id :
         {kObjDebugConsole, kObjHardwareSettings, kObjConfigReader, kObjBoardIdentity, kObjBrowserXML})
        EXPECT_TRUE(ProcessObjects().IsLive(id)) << id;
    // Made again on demand over a new client.
    TReadWrite* again = GetReadWrite(TOsVersion().OsKind);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(GetAcpiBase(*again), nullptr);
    // Leaves the process set empty for the tests that follow.
    ProcessObjects().ReleaseAll();
    EXPECT_TRUE(ProcessObjects().Live().empty());
}

// Each round builds the whole set, releases it and builds it again. It then checks that leaving
// the machine's scope leaves nothing live, and that a full disc run afterwards also ends with
// nothing live.
TEST(ProcessObjectsTest, WholeSetTwiceWithADiscRunBetween) {
    for (int round = 0; round < 2; ++round) {
        {
            ProfiledMachine m;
            ASSERT_TRUE(m.ok);
            CreateWholeSet(m.configPath);
            ASSERT_FALSE(HasFailure());
            // 11 objects: the six released with the driver client in the test above plus the five
            // that survive it.
            EXPECT_EQ(ProcessObjects().Live().size(), 11u);
            ProcessObjects().ReleaseAll();
            EXPECT_TRUE(ProcessObjects().Live().empty());
            CreateWholeSet(m.configPath);
            ASSERT_FALSE(HasFailure());
        } // the machine goes with everything made on it
        EXPECT_TRUE(ProcessObjects().Live().empty());

        DiscRun run;
        std::string error;
        ASSERT_TRUE(RunDisc(std::string(KOR_SOURCE_DIR) + "/samples/disc",
                            std::string(KOR_SOURCE_DIR) + "/samples/profiles/win7-x64-b85-no-lan-driver.ini",
                            "", run, error))
            << error;
        EXPECT_EQ(run.versionString, "WNT_6.1A");
        EXPECT_FALSE(run.tabItems.empty());
        // A disc run leaves no process objects behind.
        EXPECT_TRUE(ProcessObjects().Live().empty());
    }
}

// Disc runs on several threads at once each make and release their objects in a set of their own:
// the process's objects stay as they were, and a set open on a thread hides them until it closes.
TEST(ProcessObjectsTest, ThreadSetsAreApartFromTheProcessAndEachOther) {
    ProfiledMachine m;
    ASSERT_TRUE(m.ok);
    CreateWholeSet(m.configPath);
    TSCDEnumEngine* engine = GetEnumEngine();
    const std::shared_ptr<TmiFile> config = ConfigReader();
    // The ids in creation order, compared again after the threads finish.
    const std::vector<std::string> live = ProcessObjects().Live();
    ASSERT_EQ(live.size(), 11u);

    constexpr int kThreads = 4;
    std::vector<DiscRun> runs(kThreads);
    std::vector<std::string> errors(kThreads);
    // Uses int rather than bool because std::vector<bool> packs its elements into bits, so threads
    // writing neighbouring elements would touch the same word.
    std::vector<int> ok(kThreads, 0);
    std::vector<std::thread> threads;
    // Every vector is sized before the threads start and is never resized. Each thread writes only
    // index t through the captured references.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ok[t] = RunDisc(std::string(KOR_SOURCE_DIR) + "/samples/disc",
                            std::string(KOR_SOURCE_DIR) + "/samples/profiles/win7-x64-b85-no-lan-driver.ini",
                            "", runs[t], errors[t]);
        });
    for (std::thread& t : threads)
        t.join();
    // All runs have the same inputs, so each run must match run 0.
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_TRUE(ok[t]) << errors[t];
        EXPECT_EQ(runs[t].versionString, "WNT_6.1A");
        EXPECT_EQ(runs[t].tabItems, runs[0].tabItems);
        EXPECT_EQ(runs[t].records.size(), runs[0].records.size());
    }
    EXPECT_FALSE(runs[0].tabItems.empty());
    // The process set, the engine pointer and the shared config are all unchanged, so the threads'
    // runs never touched them.
    EXPECT_EQ(ProcessObjects().Live(), live);
    EXPECT_EQ(GetEnumEngine(), engine);
    EXPECT_EQ(ConfigReader(), config);

    {
        // While own lives on this thread, ProcessObjects() is the thread's own set. It starts
        // empty, gets its own config reader, and a second GetConfigReader returns that reader
        // whatever path it is given.
        TThreadObjects own;
        EXPECT_TRUE(ProcessObjects().Live().empty());
        EXPECT_EQ(ConfigReader(), nullptr);
        const std::shared_ptr<TmiFile> mine = GetConfigReader(m.configPath);
        EXPECT_NE(mine, config);
        EXPECT_EQ(GetConfigReader("ignored"), mine);
        EXPECT_EQ(ProcessObjects().Live(), std::vector<std::string>{std::string(kObjConfigReader)});
    }
    // Once own is destroyed, the process set and its original config are visible again.
    EXPECT_EQ(ConfigReader(), config);
    EXPECT_EQ(ProcessObjects().Live(), live);
    ProcessObjects().ReleaseAll();
}

} // namespace
