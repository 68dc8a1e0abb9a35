// The worker's queue and dispatcher, its status word, the posting helpers and its small texts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Config/ConfigReader.h"
#include "CoreRig.h"
#include "Install/InstallItem.h"
#include "Network/Downloadfilethread.h"
#include "Network/Korzipfileprocthread.h"
#include "servers/FaultServer.h"

using kor::_CMD;
using kor::CORE_BUSY;
using kor::CORE_IDLE;
using kor::CORE_INITIALIZING;
using kortest::CoreRig;

namespace {

// A configuration change to the disc copy: no job, one notice naming the path, then idle.
_CMD LocalConfig(const std::string& path) {
    _CMD cmd;
    cmd.m_nCmd = kor::CMD_CHANGE_CONFIG;
    // Parameter 0 with only a destination, unlike the source-change test's server change, which
    // sets 1 and a source URL.
    cmd.m_nParam = 0;
    cmd.m_szDst = path;
    return cmd;
}

// A version query on a missing file: a job that ends at once and reports through its completion.
_CMD Retrieve(kor::CoreDone done) {
    _CMD cmd;
    cmd.m_nCmd = kor::CMD_RETRIEVE_VERSION;
    cmd.m_szSrc = "C:\\missing\\Setup.ini";
    // The completion is where tests count finished jobs and, when they want the next command to
    // run, call ClearBusy.
    cmd.m_OnDone = std::move(done);
    return cmd;
}

// An entry of the server-side item tables.
kor::_SetupItem ServerEntry(int32_t item, const char* title, const char* url) {
    kor::_SetupItem entry;
    entry.m_nItem = item;
    entry.m_szTitle = title;
    // A path relative to the base given to SetServerBase.
    entry.m_szURL = url;
    return entry;
}

// Posts the item's download and runs completions until it has ended; its result, or -1.
int32_t DownloadResultOf(CoreRig& rig, int32_t item) {
    // -1 marks no result yet. The completion also calls ClearBusy, because the worker holds back
    // the next command until busy is cleared.
    int32_t result = -1;
    rig.Core().PostDownload(item, 0, [&](int32_t r) {
        result = r;
        rig.Core().ClearBusy();
    });
    EXPECT_TRUE(rig.PumpUntil([&] { return result != -1; }));
    return result;
}

// Paths of successful configuration changes in arrival order; failures are left out, so an empty
// list does not tell failure from not-run-yet.
std::vector<std::string> ChangedPaths(const CoreRig& rig) {
    std::vector<std::string> out;
    for (const auto& n : rig.Notices())
        if (n.message == kor::WM_CORE_EVENT && n.code == kor::UIMSG_CHANGE_CONFIG_SUCCESS)
            out.push_back(n.path);
    return out;
}

} // namespace

// Codes 2 and 99 are treated as unknown: they must not block later batches, and the three
// successes must arrive in posting order a, b, a.
TEST(CoreQueue, BatchesRunInPostingOrderAndUnknownCodesAreSkipped) {
    CoreRig rig;
    std::string a = rig.Sim().Put("C:\\A\\Setup.ini", "[Config]\n");
    std::string b = rig.Sim().Put("C:\\B\\Setup.ini", "[Config]\n");
    kor::TKorNetCore& core = rig.Start();
    _CMD unknown[2];
    unknown[0].m_nCmd = 2;
    unknown[1].m_nCmd = 99;
    _CMD first[2] = {LocalConfig(a), LocalConfig(b)};
    core.PostCommands(unknown, 2);
    core.PostCommands(first, 2);
    _CMD last = LocalConfig(a);
    core.PostCommands(&last, 1);
    ASSERT_TRUE(rig.PumpUntil([&] { return ChangedPaths(rig).size() == 3; }));
    EXPECT_EQ(ChangedPaths(rig), (std::vector<std::string>{a, b, a}));
    // After the last batch the status word must settle at exactly CORE_IDLE, with no state code
    // left.
    EXPECT_TRUE(rig.PumpUntil([&] { return core.m_Status.load() == CORE_IDLE; }));
}

TEST(CoreQueue, TheNextCommandOfABatchWaitsForClearBusy) {
    CoreRig rig;
    std::string a = rig.Sim().Put("C:\\A\\Setup.ini", "[Config]\n");
    kor::TKorNetCore& core = rig.Start();
    std::atomic<int> completions{0};
    uint32_t statusInCompletion = 0;
    _CMD batch[2] = {Retrieve([&](int32_t) {
                         statusInCompletion = core.m_Status.load();
                         ++completions;
                     }),
                     LocalConfig(a)};
    core.PostCommands(batch, 2);
    ASSERT_TRUE(rig.PumpUntil([&] { return completions == 1; }));
    // Inside the completion the word holds CORE_BUSY together with the retrieving-version state
    // code.
    EXPECT_EQ(statusInCompletion, CORE_BUSY | kor::kCoreRetrievingVersion);
    // The completion did not clear the bit: the second command must not start.
    rig.PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(ChangedPaths(rig).empty());
    core.ClearBusy();
    EXPECT_EQ(core.m_Status.load(), kor::kCoreRetrievingVersion); // the state code stays visible
    // Only after ClearBusy does the batch's second command run and report its path.
    ASSERT_TRUE(rig.PumpUntil([&] { return ChangedPaths(rig).size() == 1; }));
}

TEST(CoreQueue, TheInitialisingBitIsKeptOrReplacedPerCommand) {
    CoreRig rig;
    std::string a = rig.Sim().Put("C:\\A\\Setup.ini", "[Config]\n");
    kor::TKorNetCore& core = rig.Start();
    // Setting the bit directly shows how each command treats it: the version query keeps it beside
    // BUSY, while the configuration change ends with the word back at CORE_IDLE.
    core.m_Status = CORE_INITIALIZING;
    uint32_t seen = 0;
    _CMD keep = Retrieve([&](int32_t) {
        seen = core.m_Status.load();
        core.ClearBusy();
    });
    core.PostCommands(&keep, 1);
    ASSERT_TRUE(rig.PumpUntil([&] { return seen != 0; }));
    EXPECT_EQ(seen, CORE_BUSY | CORE_INITIALIZING | kor::kCoreRetrievingVersion);
    _CMD replace = LocalConfig(a);
    core.PostCommands(&replace, 1);
    ASSERT_TRUE(rig.PumpUntil([&] { return ChangedPaths(rig).size() == 1; }));
    ASSERT_TRUE(rig.PumpUntil([&] { return core.m_Status.load() == CORE_IDLE; }));
}

TEST(CoreQueue, ConfigChangeToAMissingDiscCopyFails) {
    CoreRig rig;
    kor::TKorNetCore& core = rig.Start();
    _CMD cmd = LocalConfig("C:\\nowhere\\Setup.ini");
    core.PostCommands(&cmd, 1);
    // WaitNotice returns a zero notice on time-out, so the code check below confirms that the
    // failure notice arrived.
    kor::CoreNotice n = rig.WaitNotice(kor::WM_CORE_EVENT, kor::UIMSG_CHANGE_CONFIG_FAIL);
    EXPECT_EQ(n.code, kor::UIMSG_CHANGE_CONFIG_FAIL);
    EXPECT_TRUE(ChangedPaths(rig).empty());
}

TEST(CoreQueue, TenThousandBatchesAllRun) {
    CoreRig rig;
    std::string a = rig.Sim().Put("C:\\A\\Setup.ini", "[Config]\n");
    kor::TKorNetCore& core = rig.Start();
    std::atomic<int> done{0};
    // Unknown codes cost nothing; every hundredth batch is a real command that reports back.
    for (int i = 0; i < 10000; ++i) {
        _CMD cmd;
        // i % 100 == 99 picks i = 99, 199, … 9999: exactly 100 real commands, matching the done ==
        // 100 wait, and 9900 unknown ones.
        cmd.m_nCmd = (i % 100 == 99) ? kor::CMD_RETRIEVE_VERSION : 42;
        cmd.m_szSrc = "C:\\missing.ini";
        cmd.m_OnDone = [&](int32_t) {
            ++done;
            // Without this the worker would hold the next batch back and later commands would
            // never run.
            core.ClearBusy();
        };
        core.PostCommands(&cmd, 1);
    }
    ASSERT_TRUE(rig.PumpUntil([&] { return done == 100; }, 60000));
    // Once all 100 completions have run, no batch may remain queued.
    EXPECT_EQ(core.QueuedBatches(), 0u);
}

TEST(CoreQueue, AWorkerStuckOnBusyStillEndsAtExit) {
    auto rig = std::make_unique<CoreRig>();
    kor::TKorNetCore& core = rig->Start();
    bool ran = false;
    // The first completion never calls ClearBusy, so the second command waits for good.
    _CMD batch[2] = {Retrieve([&](int32_t) { ran = true; }), Retrieve(nullptr)};
    core.PostCommands(batch, 2);
    ASSERT_TRUE(rig->PumpUntil([&] { return ran; }));
    auto start = std::chrono::steady_clock::now();
    rig.reset(); // destroys the core while the second command waits for a ClearBusy that never comes
    // Destruction must finish within two seconds, so shutdown has to end that wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CoreTexts, ProgressTextAndValidFileNames) {
    struct {
        // 500 of 2500 bytes gives 0.500KB/2KB. Amounts below 1000 show three decimals, except 0,
        // which shows 0KB; from 1000 up, whole units truncate (1500 → 1). The last row needs
        // 64-bit counts.
        int64_t downloaded, total;
        const char* text;
    } progress[] = {
        {0, 0, "0KB/0KB"},
        {500, 2500, "0.500KB/2KB"},
        {999, 1500, "0.999KB/1KB"},
        {5000000000LL, 6000000000LL, "5000000KB/6000000KB"},
    };
    for (const auto& c : progress)
        EXPECT_EQ(kor::ProgressText(c.downloaded, c.total), c.text) << c.downloaded;
    // '/' and ':' become '_' while the backslash is kept; in the second call each of * ? " < > |
    // becomes one '_', six in all.
    EXPECT_EQ(kor::MakeValidFileName("A/B:C"), "A_B_C");
    EXPECT_EQ(kor::MakeValidFileName("a\\b*?\"<>|c"), "a\\b______c");
}

TEST(CoreTexts, ItemTitleTakesTheLastTabsMatch) {
    CoreRig rig;
    kor::TKorNetCore& core = rig.Start();
    kor::_SetupItem one, other, again;
    one.m_nItem = 7;
    one.m_szTitle = "First";
    other.m_nItem = 8;
    other.m_szTitle = "Other";
    again.m_nItem = 7;
    again.m_szTitle = "Second";
    // Item 7 is First in tab one and both Second and First in tab three; Second comes back, the
    // first entry for 7 in the last tab holding it. Item 9 is in no tab and gets an empty title.
    core.SetTabsItemsData({{one, other}, {other}, {again, one}});
    EXPECT_EQ(core.GetItemTitle(7), "Second");
    EXPECT_EQ(core.GetItemTitle(8), "Other");
    EXPECT_EQ(core.GetItemTitle(9), "");
}

TEST(CorePosting, AlreadyPresentDownloadsCompleteAtOnce) {
    CoreRig rig;
    kor::TKorNetCore& core = rig.Start();
    int result = -1;
    // With 1 as the second argument, the completion runs before PostDownload returns, its result
    // is stored in m_LastResult, and nothing is queued.
    core.PostDownload(3, 1, [&](int32_t r) { result = r; });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(core.m_LastResult.load(), 1);
    EXPECT_EQ(core.QueuedBatches(), 0u);
}

TEST(CorePosting, DownloadAndExtractPathsFromTheServerTables) {
    CoreRig rig;
    std::string ini = rig.Sim().Put("C:\\Disc\\Setup.ini", "[Item_3]\nTitle=Audio Driver\nType=Driver\n"
                                                           "[Item_4]\nTitle=Manual\nType=Document\n"
                                                           "InstallCmd=Manual\\English\\Board.pdf\n");
    ASSERT_TRUE(kor::GetConfigReader(ini));
    kortest::FaultServer server;
    server.Serve("/files/audio(v6).zip", {"AUDIO"});
    server.Serve("/files/manual.pdf", {"PDF"});
    kor::TKorNetCore& core = rig.Start();
    // Entry URLs are relative to this base.
    core.SetServerBase(server.Url(""));
    core.SetTabsItemsData({{ServerEntry(3, "Audio Driver", "/files/audio(v6).zip"),
                            ServerEntry(4, "Manual", "/files/manual.pdf")}});
    // A partial file from an earlier run is deleted unless partial files are kept.
    std::string zip = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup_\\audio(v6).zip";
    // The zip keeps the URL's last segment, parentheses included, in the KorSetup_ folder.
    rig.Sim().Put(zip, "partial");
    EXPECT_EQ(DownloadResultOf(rig, 3), static_cast<int32_t>(kor::DownloadResult::Success));
    std::string got;
    ASSERT_TRUE(kor::Files().ReadFile(zip, got));
    EXPECT_EQ(got, "AUDIO");
    // The configuration now points at the downloaded file.
    EXPECT_EQ(kor::ConfigReader()->ReadString("Item_3", "URL", ""), zip);

    std::vector<int32_t> results;
    // The completion clears busy itself, as DownloadResultOf does.
    core.PostExtract(3, [&](int32_t r) {
        results.push_back(r);
        core.ClearBusy();
    });
    ASSERT_TRUE(rig.PumpUntil([&] { return results.size() == 1; }));
    // "AUDIO" is no archive: the extraction fails and says so.
    EXPECT_EQ(results[0], static_cast<int32_t>(kor::ExtractState::Failed));
    // The title-named target folder under KorSetup exists even though extraction failed.
    EXPECT_TRUE(kor::Files().FolderExists("C:\\USERS\\USER\\DOWNLOADS\\KorSetup\\Audio Driver"));
}

TEST(CorePosting, TheDownloadDryRunReportsSuccessWithoutTransferAndKeepsPartialFiles) {
    CoreRig rig;
    std::string ini = rig.Sim().Put("C:\\Disc\\Setup.ini", "[Item_3]\nTitle=Audio Driver\nType=Driver\n");
    ASSERT_TRUE(kor::GetConfigReader(ini));
    // PassDownload=1 under the current user's LiveUpdDbg key turns on the download dry run.
    ASSERT_TRUE(kor::RegWriteDword(kor::Registry(), kor::Hive::CurrentUser, "Software\\Korvel\\LiveUpdDbg",
                                   "PassDownload", 1));
    // The server has no such file: only a skipped transfer ends in success.
    kortest::FaultServer server;
    kor::TKorNetCore& core = rig.Start();
    core.SetServerBase(server.Url(""));
    core.SetTabsItemsData({{ServerEntry(3, "Audio Driver", "/files/audio.zip")}});
    std::string zip = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup_\\audio.zip";
    rig.Sim().Put(zip, "partial");
    // Success is reported although the server would answer not-found.
    EXPECT_EQ(DownloadResultOf(rig, 3), static_cast<int32_t>(kor::DownloadResult::Success));
    std::string got;
    ASSERT_TRUE(kor::Files().ReadFile(zip, got));
    // Unlike the previous test, the partial file keeps its content.
    EXPECT_EQ(got, "partial");
}

// A document or the PDF reader is downloaded to where the resolution of downloaded commands
// looks for it, its folders made; the file was not there before, so the resolution alone finds
// nothing to write to.
TEST(CorePosting, DocumentsDownloadWhereTheirCommandResolves) {
    const std::string work = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup";
    struct Case {
        const char* name;
        std::string section;
        std::string url;
        std::string path;
    } cases[] = {
        {"a manual below the disc folder",
         "Title=Board Manual\nType=Document\nWD_Depth=1\n"
         "InstallCmd=$(CURRENTDIR)\\Manual\\board.pdf\n",
         "/files/board.pdf", work + "\\Board Manual\\Manual\\board.pdf"},
        {"the PDF reader", "Title=PDF Reader\nType=PDFReader\nInstallCmd=Reader\\setup.exe%%/q\n",
         "/files/reader.exe", work + "\\PDF Reader\\Reader\\setup.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRig rig;
        std::string ini = rig.Sim().Put("C:\\Disc\\Setup.ini", "[Item_4]\n" + c.section);
        ASSERT_TRUE(kor::GetConfigReader(ini));
        kortest::FaultServer server;
        server.Serve(c.url, {"CONTENT " + c.url});
        kor::TKorNetCore& core = rig.Start();
        core.SetServerBase(server.Url(""));
        // The title comes from the configuration, so the server entry and the folder the download
        // makes share one name.
        const std::string title = kor::ConfigReader()->ReadString("Item_4", "Title", "");
        core.SetTabsItemsData({{ServerEntry(4, title.c_str(), c.url.c_str())}});
        EXPECT_EQ(DownloadResultOf(rig, 4), static_cast<int32_t>(kor::DownloadResult::Success));
        std::string got;
        ASSERT_TRUE(kor::Files().ReadFile(c.path, got));
        EXPECT_EQ(got, "CONTENT " + c.url);
        // Resolving the item's command must now give the very path the download wrote to.
        EXPECT_EQ(kor::ResolveDownloadedCommand(core, *kor::ConfigReader(), 4, false), c.path);
    }
}
