// The version retrieval run writes the detected versions of tabbed items into the file; its
// thread is stopped and joined before the engine it works on goes away.
#include <chrono>
#include <memory>
#include <thread>

#include "EnumFixture.h"
#include "Enumeration/Retrieveverthread.h"

namespace kortest {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOneTabbedItem = "[Config]\nItemQuantity=1\n[Item_1]\nTab=1\nHWID=DEV_1502\n";

class RetrieveVersionTest : public EnumFixture {
protected:
    std::string Version() { return kor::TmiFile("C:\\Setup.ini").ReadString("Item_1", "Version", ""); }
};

TEST_F(RetrieveVersionTest, WritesAliasAndPlainKeysForTabbedItemsOnly) {
    Profile(std::string(kTwoDevices) + "[OS]\nMajor=10\nArchitecture=9\n");
    sim.Root().Write("c/Desktop/Setup.ini",
                     "[OSVersion]\nWNT_10.0A=Win10_64=Windows 10\n[Config]\nItemQuantity=3\n"
                     "[Item_1]\nTab=1\nHWID=DEV_1502\n[Item_2]\nTab=0\nHWID=DEV_1502\n"
                     "[Item_3]\nTab=2\nHWID=VEN_10EC\n");
    ASSERT_TRUE(kor::RetrieveVersions(Engine(), "C:\\Desktop\\Setup.ini", "KR7"));
    kor::TmiFile saved("C:\\Desktop\\Setup.ini");
    EXPECT_EQ(saved.ReadString("Item_1", "Win10_64_Version", ""), "12.15.22.6");
    EXPECT_EQ(saved.ReadString("Item_1", "Version", ""), "12.15.22.6");
    EXPECT_FALSE(saved.ValueExists("Item_2", "Version")); // untabbed items are not visited
    EXPECT_FALSE(saved.ValueExists("Item_3", "Version")); // nothing detected
}

TEST_F(RetrieveVersionTest, StoppedRunLeavesTheFileAlone) {
    Profile(kTwoDevices);
    sim.Root().Write("c/Setup.ini", kOneTabbedItem);
    std::atomic<bool> stop{true};
    EXPECT_FALSE(kor::RetrieveVersions(Engine(), "C:\\Setup.ini", "KR7", &stop));
    EXPECT_EQ(Version(), "");

    // The same through the job: stopped before its thread runs, it reports failure and is done.
    kor::MainThreadQueue queue;
    std::atomic<int> done{0};
    int completions = 0;
    kor::RetrieveResult reported = kor::RetrieveResult::Saved;
    kor::TRetrieveVersion run(
        Engine(), "C:\\Setup.ini", "KR7", &done,
        [&](kor::RetrieveResult result) {
            reported = result;
            ++completions;
        },
        &queue);
    run.Terminate();
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(queue.WaitForWork(2s));
    queue.RunPending();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(reported, kor::RetrieveResult::Failed);
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(Version(), "");
}

TEST_F(RetrieveVersionTest, CompletionReachesTheMainThreadAndMayDestroyTheRun) {
    Profile(kTwoDevices);
    sim.Root().Write("c/Setup.ini", kOneTabbedItem);
    for (bool throughQueue : {true, false}) {
        SCOPED_TRACE(throughQueue ? "through the queue" : "on the run's thread");
        kor::MainThreadQueue queue;
        std::atomic<int> done{0};
        std::atomic<bool> destroyed{false};
        std::atomic<kor::RetrieveResult> reported{kor::RetrieveResult::Failed};
        std::thread::id completionThread;
        kor::TRetrieveVersion* run = nullptr;
        run = new kor::TRetrieveVersion(
            Engine(), "C:\\Setup.ini", "KR7", &done,
            [&](kor::RetrieveResult result) {
                reported = result;
                completionThread = std::this_thread::get_id();
                delete run;
                destroyed = true;
            },
            throughQueue ? &queue : nullptr);
        ASSERT_TRUE(run->Start());
        if (throughQueue) {
            ASSERT_TRUE(queue.WaitForWork(2s));
            queue.RunPending();
            EXPECT_EQ(completionThread, std::this_thread::get_id());
        }
        for (int i = 0; i < 400 && !destroyed; ++i)
            std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(reported.load(), kor::RetrieveResult::Saved);
        EXPECT_EQ(done.load(), 1);
    }
    EXPECT_EQ(Version(), "12.15.22.6");
}

TEST_F(RetrieveVersionTest, ReleasingTheSharedEngineEndsTheRunFirst) {
    Profile(kTwoDevices);
    // Enough items that the run is still going when the engine is released.
    std::string many = "[Config]\nItemQuantity=400\n";
    for (int n = 1; n <= 400; ++n)
        many += "[Item_" + std::to_string(n) + "]\nTab=1\nHWID=DEV_1502\n";
    sim.Root().Write("c/Many.ini", many);
    std::atomic<int> done{0};
    ASSERT_TRUE(kor::StartRetrieveVersion("C:\\Many.ini", "KR7", &done));
    kor::ReleaseEnumEngine(); // stops and joins the run before the engine is freed
    EXPECT_EQ(done.load(), 1);

    sim.Root().Write("c/Setup.ini", kOneTabbedItem);

    // Run to its end, the process-wide run saves the file; releasing it twice is harmless.
    done = 0;
    ASSERT_TRUE(kor::StartRetrieveVersion("C:\\Setup.ini", "KR7", &done));
    for (int i = 0; i < 400 && !done; ++i)
        std::this_thread::sleep_for(5ms);
    kor::ReleaseRetrieveVersion();
    kor::ReleaseRetrieveVersion();
    kor::ReleaseEnumEngine();
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(Version(), "12.15.22.6");
}

} // namespace
} // namespace kortest
