// The passes on their own: archive items from the disc and from the server, failed downloads and
// the Retry/Ignore/Abort question, the shut-down query during an install, and stored lists a
// damaged registry hands to the next start.
#include "../Core/CoreRig.h"
#include "QueueRig.h"
#include "servers/FaultServer.h"

namespace {

using queuetest::Entry;
using queuetest::QueueRig;

// Two items that a server run has to download before installing.
const char* const kServerRun =
    "[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\nSilent=1\n"
    "Select=1\n"
    "[Item_2]\nTitle=Audio Driver\nSilent=1\nSilentCmd=setup.exe\n"
    "[Item_3]\nTitle=LAN Driver\nSilent=1\nSilentCmd=setup.exe\n";

// Every candidate chosen, from the server.
bool AllFromServer(const std::vector<int32_t>& offered, std::vector<int32_t>& items,
                   std::vector<int32_t>& sources) {
    // Keeps only positive item numbers, so the -1 end marker is not chosen.
    for (int32_t n : offered)
        if (n > 0) {
            items.push_back(n);
            sources.push_back(2);
        }
    return true;
}

TEST(QueuePasses, FailedDownloadsAskRetryIgnoreOrAbort) {
    struct Case {
        const char* name;
        std::vector<int32_t> answers;
        std::vector<std::string> shown;
        // Whether the pending key remains after the run; every case expects it gone.
        bool keyLeft;    // the pending key after the run
        bool terminated; // the install-all run ended normally
    } cases[] = {
        {"abort ends the run with nothing installed", {kor::kAnswerAbort}, {"DLErrorStr"}, false, false},
        {"ignore installs what is there",
         {kor::kAnswerIgnore},
         {"DLErrorStr", "InstallCompleted"},
         false,
         true},
        {"retry downloads the failed items again",
         {kor::kAnswerRetry, kor::kAnswerAbort},
         {"DLErrorStr", "DLErrorStr"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both items are chosen from the server, which serves neither, so every download fails.
        QueueRig rig(kServerRun);
        rig.queue->SetTabsItems({{2, 3}});
        rig.host.choose = AllFromServer;
        for (int32_t a : c.answers)
            rig.Answer(a);
        // The downloads fail: the servers offer neither item. Record what each completion saw.
        std::vector<bool> keepPartial;
        // Records m_bKeepPartial at each completion, so the test can see when the retry started
        // keeping partial files.
        rig.host.onTimerOff = [&] { keepPartial.push_back(rig.core->m_bKeepPartial); };
        std::vector<std::vector<int32_t>> retried;
        rig.queue->Item1Click(1);
        rig.PumpUntil([&] {
            // The first time one box has been shown, this snapshots the failed-download list the
            // question is about.
            if (rig.Shown().size() == 1 && retried.empty()) retried.push_back(rig.Stored(kor::kDLList));
            // Waits until the expected number of boxes has been shown and the rig is idle.
            return rig.Shown().size() == c.shown.size() && rig.Idle();
        });
        rig.Settle();
        EXPECT_EQ(rig.Shown(), c.shown);
        EXPECT_EQ(rig.KeyExists(), c.keyLeft);
        EXPECT_EQ(rig.host.terminated, c.terminated);
        // Keeping partial files lasts only through the retry and is cleared when the run ends.
        EXPECT_FALSE(rig.core->m_bKeepPartial.load());
        EXPECT_TRUE(rig.processes->Tree().Starts().empty());
        if (c.answers[0] == kor::kAnswerRetry) {
            // The failed list was item, item, -2; the retry runs with partial files kept.
            ASSERT_FALSE(retried.empty());
            // The failed list names both items and ends with -2.
            EXPECT_EQ(retried[0], (std::vector<int32_t>{2, 3, -2}));
            ASSERT_GE(keepPartial.size(), 5u);
            EXPECT_FALSE(keepPartial[0]);
            // The first completion ran without partial files kept; by the fifth completion the
            // retry is running with them kept.
            EXPECT_TRUE(keepPartial[4]);
        }
        if (c.answers[0] == kor::kAnswerAbort) {
            // An abort ends with the window enabled again as the last host call.
            EXPECT_EQ(rig.host.calls.back(), "enable");
        }
    }
}

// Item 5 is unpacked from lan.zip, which lies on the disc and is also served.
const char* const kArchiveItem =
    "[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\nSilent=1\n"
    "Select=1\n"
    "[Item_5]\nTitle=LAN Driver\nType=Driver\nSilent=1\nZipFile=lan.zip\n"
    "InstallCmd=setup.exe\nSilentCmd=setup.exe\n";

TEST(QueuePasses, AnArchiveItemIsUnpackedFromTheArchiveBesideTheProgram) {
    for (int32_t source : {1, 2}) {
        SCOPED_TRACE(source == 1 ? "disc run: no download"
                                 : "server run: downloaded, still unpacked from the disc");
        QueueRig rig(kArchiveItem);
        kortest::TempDir scratch;
        rig.machine.Put("C:\\Disc\\lan.zip", kortest::ZipBytes(scratch, {{"setup.exe", "MZ disc"}}));
        kortest::FaultServer server;
        server.Serve("/files/lan.zip", {kortest::ZipBytes(scratch, {{"setup.exe", "MZ server"}})});
        rig.core->SetServerBase(server.Url(""));
        rig.SetTables({{Entry(5, "LAN Driver", "/files/lan.zip")}});
        rig.queue->SetTabsItems({{5}});
        // Chooses item 5 with the loop's source: 1 for the disc, 2 for the server.
        rig.host.choose = [source](const std::vector<int32_t>&, std::vector<int32_t>& items,
                                   std::vector<int32_t>& sources) {
            items = {5};
            sources = {source};
            return true;
        };
        rig.queue->Item1Click(1);
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.terminated; }));
        // A disc run makes no request to the server; a server run makes at least one.
        EXPECT_EQ(server.Requests().empty(), source == 1);
        std::string unpacked;
        EXPECT_TRUE(kor::Files().ReadFile(queuetest::kWork + "\\LAN Driver\\setup.exe", unpacked));
        // Both runs unpack the disc's archive, as the "MZ disc" contents show, even when the
        // server copy was downloaded.
        EXPECT_EQ(unpacked, "MZ disc");
        EXPECT_EQ(rig.Starts().size(), 1u);
    }
}

TEST(QueuePasses, TheShutDownQueryTakesTheRunningItemOffTheLists) {
    QueueRig rig("[Item_2]\nTitle=Audio Driver\nType=Driver\nInstallCmd=Drivers\\setup.exe%%-s\n"
                 "[Item_3]\nTitle=LAN Driver\nType=Driver\nInstallCmd=Drivers\\lan.exe%%-s\n");
    rig.Program("C:\\Disc\\Drivers\\setup.exe");
    rig.Program("C:\\Disc\\Drivers\\lan.exe");
    // The installer runs for a hundred minutes of machine time: long enough that a slow scheduler
    // still finds it running.
    kor::SimProcessSpec longRun;
    longRun.exeName = "setup.exe";
    // 6,000,000 ms of machine time is one hundred minutes.
    longRun.endMs = 6000000;
    rig.processes->Tree().SetProgram("C:\\Disc\\Drivers\\setup.exe", {longRun});
    // While idle the query allows the shutdown and changes nothing.
    EXPECT_TRUE(rig.queue->EndSessionQuery()); // idle: nothing to do
    rig.queue->Item1Click(2);
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.processes->Tree().Starts().size() == 1; }));
    ASSERT_TRUE(rig.core->m_Status.load() & kor::CORE_BUSY);
    EXPECT_EQ(rig.Stored(kor::kDriverList), (std::vector<int32_t>{2, -1}));
    // While the item is installing, the query still allows the shutdown but first ends the run:
    // the lists and pending key are removed and the window is enabled.
    EXPECT_TRUE(rig.queue->EndSessionQuery());
    // The item left the lists before Windows went on; the run ended with it.
    EXPECT_FALSE(rig.KeyExists());
    EXPECT_TRUE(rig.host.buttonsEnabled);
    // The install's own completion, when it comes, changes nothing more.
    rig.Settle(60000);
    EXPECT_FALSE(rig.KeyExists());
    std::string journal;
    kor::Files().ReadFile(queuetest::kWork + "\\InstallJournal.txt", journal);
    size_t first = journal.find("Item_2\tinstall\tsource=1\tDone");
    EXPECT_NE(first, std::string::npos) << journal;
    // A second search from just past the first match shows that the late completion journalled no
    // second Done.
    EXPECT_EQ(journal.find("Item_2\tinstall\tsource=1\tDone", first + 1), std::string::npos) << journal;
}

// Stores each entry as four little-endian bytes: 2 becomes 02 00 00 00 and -1 becomes FF FF FF FF.
void PutList(const char* name, uint32_t type, const std::vector<int32_t>& entries) {
    kor::RegValue value;
    value.type = type;
    for (int32_t e : entries)
        for (int shift = 0; shift < 32; shift += 8)
            value.data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(e) >> shift));
    kor::Registry().WriteValue(kor::Hive::CurrentUser, kor::kPendingKey, name, kor::RegView::Default, value);
}

TEST(QueuePasses, ADamagedStoredRunInstallsEachRealItemOnceAndEnds) {
    // Ten thousand entries, all 2 except item 3 in second place and with no end marker; the log
    // expects only the first 101 to be read.
    std::vector<int32_t> flood(10000, 2);
    flood[1] = 3;
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<int32_t> driverList;
        int starts; // installers started
        const char* logged;
    } cases[] = {
        {"items that do not exist or are negative",
         kor::kRegBinary,
         {-5, 99, 2, 0, 3, -1},
         2,
         "does not exist"},
        {"an item named twice", kor::kRegBinary, {2, 3, 2, -1}, 2, "twice"},
        {"no end marker", kor::kRegBinary, {3, 2}, 2, ""},
        {"ten thousand entries", kor::kRegBinary, flood, 2, "only the first 101 are read"},
        {"a list of the wrong type", kor::kRegSz, {2, 3, -1}, 0, "is not binary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two disc items without %% in their commands; a.exe and b.exe are placed on the disc, so
        // both can start.
        QueueRig rig("[Item_2]\nTitle=Audio\nInstallCmd=a.exe\n[Item_3]\nTitle=LAN\nInstallCmd=b.exe\n");
        rig.Program("C:\\Disc\\a.exe");
        rig.Program("C:\\Disc\\b.exe");
        kortest::LogCapture log;
        PutList(kor::kDriverList, c.type, c.driverList);
        // The source list holds only one entry, whatever the length of the install list.
        PutList(kor::kFileSrcList, kor::kRegBinary, {1});
        rig.queue->ResumePendingRun();
        // The resume has ended when the window is enabled again.
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.buttonsEnabled && rig.host.Count("enable") > 0; }));
        rig.Settle();
        EXPECT_EQ(static_cast<int>(rig.processes->Tree().Starts().size()), c.starts);
        for (const auto& [program, starts] : rig.Starts())
            EXPECT_EQ(starts, 1) << program;
        // An empty expected text skips the log check.
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << ::testing::PrintToString(log.Lines());
        }
        rig.queue->ClearResumeCheck();
    }
}

} // namespace

namespace {

// Writes the bytes unchanged, so entries need not be whole or of the right type.
void PutBytes(const char* name, uint32_t type, const std::vector<uint8_t>& bytes) {
    kor::RegValue value;
    value.type = type;
    value.data = bytes;
    kor::Registry().WriteValue(kor::Hive::CurrentUser, kor::kPendingKey, name, kor::RegView::Default, value);
}

using queuetest::Bytes;

// A stored run damaged outside the program is mended once as the program starts: each problem has
// one log line, whatever runs afterwards installs what it names, and no stored value stays behind.
TEST(QueuePasses, StaleStoredValuesAreMendedOnceAndLeaveNothingBehind) {
    // One mebibyte of pseudo-random bytes from a fixed seed, the same on every run.
    std::vector<uint8_t> noise(1 << 20);
    uint32_t seed = 11;
    for (uint8_t& b : noise) {
        seed = seed * 1103515245 + 12345;
        b = static_cast<uint8_t>(seed >> 16);
    }
    // Three whole entries plus one byte: 13 bytes, not a multiple of four.
    std::vector<uint8_t> odd = Bytes({2, 3, -1});
    odd.push_back(0x55);
    const struct {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> driverList;
        std::vector<int32_t> fileSrcList;
        std::vector<std::string> starts; // programs, in order
        const char* logged;              // the one line the problem gets
    } cases[] = {
        {"a string install list", kor::kRegSz, {'2', ',', '3', 0}, {1}, {}, "is not binary"},
        {"an empty install list", kor::kRegBinary, {}, {1}, {}, "holds no whole entry"},
        {"an odd byte count",
         kor::kRegBinary,
         odd,
         {1, 1, 0},
         {"C:\\Disc\\a.exe", "C:\\Disc\\b.exe"},
         "the broken last entry is dropped"},
        {"no end marker",
         kor::kRegBinary,
         Bytes({3, 2}),
         {1, 1},
         {"C:\\Disc\\b.exe", "C:\\Disc\\a.exe"},
         "has no end marker"},
        {"a megabyte of noise", kor::kRegBinary, noise, {1}, {}, "only the first 101 are read"},
        {"an unknown source is the disc",
         kor::kRegBinary,
         Bytes({2, -1}),
         {7, 0},
         {"C:\\Disc\\a.exe"},
         "unknown sources (7) are taken as the disc"},
    };
    // Each case stores the damaged values, resumes, then checks what started and that the problem
    // was logged once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig("[Item_2]\nTitle=Audio\nInstallCmd=a.exe\n[Item_3]\nTitle=LAN\nInstallCmd=b.exe\n");
        rig.Program("C:\\Disc\\a.exe");
        rig.Program("C:\\Disc\\b.exe");
        PutBytes(kor::kDriverList, c.type, c.driverList);
        PutBytes(kor::kFileSrcList, kor::kRegBinary, Bytes(c.fileSrcList));
        kortest::LogCapture log;
        rig.queue->ResumePendingRun();
        // The resume has ended once the window has been enabled.
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.Count("enable") > 0; }));
        rig.Settle();
        std::vector<std::string> started;
        for (const kor::ShellStartRequest& s : rig.processes->Tree().Starts())
            started.push_back(s.file);
        EXPECT_EQ(started, c.starts);
        const std::vector<std::string> lines = log.Lines();
        // The problem's text must appear in exactly one log line.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }),
                  1)
            << ::testing::PrintToString(lines);
        // After the run none of the four stored values remains under the pending key.
        for (const char* name : {kor::kDriverList, kor::kFileSrcList, kor::kDLList, kor::kExtractList}) {
            kor::RegValue left;
            EXPECT_FALSE(kor::Registry().ReadValue(kor::Hive::CurrentUser, kor::kPendingKey, name,
                                                   kor::RegView::Default, left))
                << name;
        }
    }
}

} // namespace
