// The install-all preparation: which candidates the silent group gives, the selection window, the
// prerequisite order, the download note and network check, the boxes, the logon registration, and
// the dry run that reports all of it without storing anything.
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "QueueRig.h"

namespace {

using queuetest::QueueRig;

// Item_1 is the install-all item; the keys given set its Silent group, Select and Reboot.
std::string InstallAll(const std::string& keys) {
    return "[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\n" + keys;
}

// Each item is titled "Item n", the name that PreItem sections use in Title and Target, and gets a
// silent command "sn.exe".
std::string Item(int n, const std::string& keys) {
    return "[Item_" + std::to_string(n) + "]\nTitle=Item " + std::to_string(n) + "\nSilentCmd=s" +
           std::to_string(n) + ".exe\n" + keys;
}

// Cases are filled by position, so the fields after calls must keep this order: accept, gpt,
// offline, chosenSources.
struct PrepareCase {
    const char* name;
    std::string disc;
    std::vector<std::vector<int32_t>> tabs;
    std::vector<int32_t> stored;          // DriverList afterwards; {} for none
    std::vector<std::string> messages;    // boxes, by key
    std::vector<std::string> calls;       // host calls that must be there, in order
    bool accept = true;                   // the selection window's OK
    bool gpt = false;                     // the system disk uses GPT
    bool offline = false;                 // no Internet connection
    std::vector<int32_t> chosenSources{}; // the selection window's sources; empty: all 1
};

// In pre, the Title item is the prerequisite of the Target item: item 4 comes before item 3, and
// item 5 before item 6. A stored list ends in -1, or in -2 when the install-all itself restarts.
TEST(InstallAllPreparation, CandidatesOrderBoxesAndRegistration) {
    const std::string pre =
        "[Config]\nItemQuantity=20\nPreItemQuantity=2\n"
        "[PreItem_1]\nTitle=Item 4\nTarget=Item 3\n[PreItem_2]\nTitle=Item 5\nTarget=Item 6\n";
    // Several cases trace the ordering. In tabs {4,3,6,5}, 4 already precedes 3 and stays there,
    // while 5 is moved ahead of 6, giving {4,3,5,6,-1}. In the cycle case, item 2 names itself and
    // 3, and item 3 names 2; each item is placed once, giving {3,2,-1}. In the tab {2,0,3}, the 0
    // is not stored.
    const PrepareCase cases[] = {
        {"no candidate: nothing stored, but the restart note and the registration",
         InstallAll("Silent=2\nReboot=1\n") + Item(2, "Silent=1\n"),
         {{2}},
         {},
         {"InsAllRebootMsg"},
         {"logon 1"}},
        {"selection with nothing chosen removes the registration",
         InstallAll("Silent=1\nSelect=1\nReboot=1\n") + Item(2, "Silent=1\n"),
         {{2}},
         {},
         {},
         {"select", "unregister"},
         false},
        {"an item that restarts: the note, and no registration for a run without restart",
         InstallAll("Silent=1\n") + Item(2, "Silent=1\nReboot=1\n") + Item(3, "Silent=1\n"),
         {{2, 0, 3}},
         {2, 3, -1},
         {"RebootAlert"},
         {"unregister"}},
        {"GPT flag 13 on a GPT disk joins silent group 3 whatever its Silent",
         InstallAll("Silent=3\n") + Item(2, "Silent=0\nCheckGPTFlag=13\n") +
             Item(3, "Silent=3\nCheckGPTFlag=12\n"),
         {{2, 3}},
         {2, -1},
         {},
         {},
         true,
         true},
        {"the same item on an MBR disk keeps its Silent",
         InstallAll("Silent=3\n") + Item(2, "Silent=0\nCheckGPTFlag=13\n"),
         {{2}},
         {},
         {},
         {}},
        {"a restart marker for an install-all that restarts",
         InstallAll("Silent=1\nReboot=1\n") + Item(2, "Silent=1\n"),
         {{2}},
         {2, -2},
         {"InsAllRebootMsg"},
         {"logon 1"}},
        {"a prerequisite already before its item stays; the items after it are still examined",
         pre + InstallAll("Silent=1\n") + Item(3, "Silent=1\n") + Item(4, "Silent=1\n") +
             Item(5, "Silent=1\n") + Item(6, "Silent=1\n"),
         {{4, 3, 6, 5}},
         {4, 3, 5, 6, -1},
         {},
         {}},
        {"a prerequisite not chosen is inserted before its item",
         pre + InstallAll("Silent=1\n") + Item(3, "Silent=1\n") + Item(4, "Silent=7\n"),
         {{3, 4}},
         {4, 3, -1},
         {},
         {}},
        {"a PreItemList naming the item itself and a cycle end, each item once",
         InstallAll("Silent=1\n") + Item(2, "Silent=1\nPreItemList=2,3\n") +
             Item(3, "Silent=1\nPreItemList=2\n"),
         {{2, 3}},
         {3, 2, -1},
         {},
         {}},
        {"a missing file from the disc is announced and needs the network",
         InstallAll("Silent=1\nSelect=1\n") + Item(2, "Silent=1\nFromNetwork=1\nInstallCmd=gone.exe\n"),
         {{2}},
         {},
         {"DownloadFromLocalToNetwork", "NetworkWarning"},
         {"select"},
         true,
         false,
         true},
        {"with the network the announced item is stored as a download",
         InstallAll("Silent=1\nSelect=1\n") + Item(2, "Silent=1\nFromNetwork=1\nInstallCmd=gone.exe\n"),
         {{2}},
         {2, -1},
         {"DownloadFromLocalToNetwork"},
         {"select"}},
        {"a server item that cannot be downloaded is dropped by the selection",
         InstallAll("Silent=1\nSelect=1\n") + Item(2, "Silent=1\nSupportUpd=0\n") + Item(3, "Silent=1\n"),
         {{2, 3}},
         {3, -1},
         {},
         {"select"},
         true,
         false,
         false,
         {2, 1}},
    };
    for (const PrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Offline cases add a profile section that marks the network as not connected.
        QueueRig rig(c.disc, c.offline ? "[Network]\nConnected=0\n" : "");
        rig.queue->SetTabsItems(c.tabs);
        rig.host.acceptSelection = c.accept;
        // Offered items are paired with sources by position, stopping at the shorter list. This
        // lets a case pick source 2 for an item, as with the SupportUpd=0 item that is then
        // dropped.
        if (!c.chosenSources.empty())
            rig.host.choose = [&](const std::vector<int32_t>& offered, std::vector<int32_t>& items,
                                  std::vector<int32_t>& sources) {
                for (size_t i = 0; i < offered.size() && i < c.chosenSources.size(); ++i) {
                    items.push_back(offered[i]);
                    sources.push_back(c.chosenSources[i]);
                }
                return true;
            };
        // The GPT flag is set on a shared engine object, so every case sets it and no earlier
        // case's value carries over.
        kor::GetEnumEngine()->SystemDiskIsGpt = c.gpt ? 1 : 0;
        rig.queue->StartInstallAll(1);
        // Stored before any completion ran: the install pass has only posted its first command.
        EXPECT_EQ(rig.Stored(kor::kDriverList), c.stored);
        if (c.stored.empty()) {
            EXPECT_FALSE(rig.KeyExists());
        }
        EXPECT_EQ(rig.queue->MessagesShown(), c.messages);
        // Expected calls must appear in order: each search starts where the previous match was
        // found.
        size_t at = 0;
        for (const std::string& call : c.calls) {
            auto found =
                std::find(rig.host.calls.begin() + static_cast<long>(at), rig.host.calls.end(), call);
            EXPECT_NE(found, rig.host.calls.end())
                << call << " in " << ::testing::PrintToString(rig.host.calls);
            if (found != rig.host.calls.end()) at = static_cast<size_t>(found - rig.host.calls.begin());
        }
        // The posted first command is left to finish before the rig is destroyed.
        rig.Settle();
    }
}

// On 64-bit XP an HD audio item needs the UAA bus driver first: without it the box offers to go
// on without the item (OK) or to stop the run (Cancel).
TEST(InstallAllPreparation, AnHdAudioItemWithoutTheBusDriverIsSkippedOrStopsTheRun) {
    const std::string xp64 =
        "[OS]\nMajor=5\nMinor=2\nBuild=3790\nProductType=1\nArchitecture=9\nLanguageId=0409\n\n";
    const std::string disc =
        InstallAll("Silent=1\n") + Item(2, "Silent=1\nType=HDAudioDriver\n") + Item(3, "Silent=1\n");
    // With OK, item 2 is skipped and item 3 still runs, giving {3,-1}. With Cancel, the run stops
    // and nothing is stored. In both cases exactly one box is shown.
    const struct {
        int32_t answer;
        std::vector<int32_t> stored;
    } cases[] = {{kor::kAnswerOk, {3, -1}}, {kor::kAnswerCancel, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        QueueRig rig(disc, "", xp64);
        rig.queue->SetTabsItems({{2, 3}});
        // The answer is queued before the run starts, so the box finds it waiting.
        rig.Answer(c.answer);
        rig.queue->StartInstallAll(1);
        EXPECT_EQ(rig.Shown(), (std::vector<std::string>{"SkipHDAudioDriver"}));
        EXPECT_EQ(rig.Stored(kor::kDriverList), c.stored);
        rig.Settle();
    }
}

// The logon registration starts the loader from the temporary folder: the start of a run puts a
// fresh copy there, over an old one.
TEST(InstallAllPreparation, TheLoaderIsCopiedToTheTemporaryFolder) {
    // Reboot=1 makes the run register at logon, and that registration is what needs the loader
    // copy.
    QueueRig rig(InstallAll("Silent=1\nReboot=1\n") + Item(2, "Silent=1\n"));
    rig.machine.Put("C:\\Disc\\QuillonLdr.exe", "MZ new loader");
    const std::string target = kor::TempFolder() + "QuillonLdr.exe";
    // An older loader is placed first, so the read below shows it was overwritten.
    rig.machine.Put(target, "MZ old");
    rig.queue->SetTabsItems({{2}});
    rig.queue->StartInstallAll(1);
    std::string copied;
    EXPECT_TRUE(kor::Files().ReadFile(target, copied, 1024)) << target;
    EXPECT_EQ(copied, "MZ new loader");
    rig.Settle();
}

// Items 2 through 106 give 105 candidates across two tabs of 100 and 5. The plan keeps the first
// 100, ending at item 101, and adds the warning box and log line.
TEST(InstallAllPreparation, MoreThanAHundredCandidatesAreCutWithAWarning) {
    std::string disc = InstallAll("Silent=1\n");
    std::vector<int32_t> tab;
    for (int n = 2; n <= 106; ++n) {
        disc += Item(n, "Silent=1\n");
        tab.push_back(n);
    }
    QueueRig rig(disc);
    rig.queue->SetTabsItems({std::vector<int32_t>(tab.begin(), tab.begin() + 100),
                             std::vector<int32_t>(tab.begin() + 100, tab.end())});
    kortest::LogCapture log;
    kor::InstallAllPlan plan = rig.queue->PlanInstallAll(1);
    ASSERT_EQ(plan.items.size(), 100u);
    EXPECT_EQ(plan.items.back(), 101);
    EXPECT_EQ(plan.marker, -1);
    EXPECT_EQ(plan.messages, (std::vector<std::string>{"InsAllTooManyItems"}));
    EXPECT_TRUE(log.Contains("more than 100 candidates"));
    // PlanInstallAll only plans, so the pending key is never created.
    EXPECT_FALSE(rig.KeyExists());
}

// Items 2, 3 and 5 are chosen, with item 5 from the server. Item 4, whose Silent=9 keeps it out of
// the candidates, is the prerequisite of 3 and so is inserted before it.
TEST(InstallAllPreparation, TheDryRunReportsThePlanAndStoresNothing) {
    const std::string disc = "[Config]\nItemQuantity=20\nPreItemQuantity=1\n"
                             "[PreItem_1]\nTitle=Item 4\nTarget=Item 3\n" +
                             InstallAll("Silent=1\nSelect=1\n") + Item(2, "Silent=1\nReboot=1\n") +
                             Item(3, "Silent=1\nZipFile=lan.zip\n") + Item(4, "Silent=9\n") +
                             Item(5, "Silent=1\n");
    QueueRig rig(disc, "[Network]\nConnected=0\n");
    rig.queue->SetTabsItems({{2, 3, 5}});
    rig.host.choose = [](const std::vector<int32_t>& offered, std::vector<int32_t>& items,
                         std::vector<int32_t>& sources) {
        for (int32_t n : offered)
            if (n > 0) {
                items.push_back(n);
                sources.push_back(n == 5 ? 2 : 1);
            }
        return true;
    };
    kor::InstallAllPlan plan = rig.queue->PlanInstallAll(1);
    // Offline, the run would stop at the network warning: the plan says so and lists the box.
    EXPECT_FALSE(plan.runs);
    EXPECT_EQ(plan.messages, (std::vector<std::string>{"NetworkWarning"}));
    // With the simulated network now connected, the plan on the same rig runs. The order is 2, 4,
    // 3, 5; item 2's Reboot gives one restart and a logon registration. Transfers lists 3, the
    // item with a ZipFile, and 5, chosen from the server.
    kor::SimNetworkOf(rig.machine.Get())->SetConnected(true, 0x12);
    plan = rig.queue->PlanInstallAll(1);
    EXPECT_TRUE(plan.runs);
    EXPECT_EQ(kor::PlanJson(plan),
              "{\"item\":1,\"order\":[{\"item\":2,\"source\":1},{\"item\":4,\"source\":1},"
              "{\"item\":3,\"source\":1},{\"item\":5,\"source\":2}],\"marker\":-1,"
              "\"restarts\":1,\"runAtLogon\":true,\"transfers\":[3,5],\"messages\":[]}");
    EXPECT_FALSE(rig.KeyExists());
    // Planning shows no box and makes no logon registration or unregistration.
    EXPECT_TRUE(rig.Shown().empty()); // no box reached the machine
    EXPECT_EQ(rig.host.Count("logon 1"), 0);
    EXPECT_EQ(rig.host.Count("unregister"), 0);
}

} // namespace
