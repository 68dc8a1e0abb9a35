// Construction: the support cache, the lock-service probe and the blocks outside lock mode.
#include "VariableFixture.h"

#include <chrono>
#include <thread>

#include "Platform/Sim/SimRegistry.h"

using namespace kor;
using kortest::HasLine;
using kortest::LineAt;
using kortest::VariableFixture;

// Without a cache entry, the constructor waits up to 10000 ms for the semaphore, sends a lock
// request (ECX 0xC0000001), takes the successful answer as support, unlocks (ECX 0xC0000002) and
// stores "True".
TEST(VariableProbe, LockServiceAnswersSoLockModeIsCachedUntilRestart) {
    VariableFixture f("VariableLockService=1\n");
    kortest::LogCapture log;
    TVariable v(*f.rw, kortest::kSmiPort);
    EXPECT_TRUE(v.LockMode);
    EXPECT_EQ(v.LastError, 0);
    EXPECT_EQ(f.Cache(), "True");
    EXPECT_EQ(f.model->SmiCalls(), 2u); // lock and unlock
    EXPECT_FALSE(f.model->Locked());
    EXPECT_EQ(f.Objects().waitsAsked, std::vector<uint32_t>{10000});
    EXPECT_TRUE(f.SemaphoreFree());
    const auto lines = log.Lines();
    const std::vector<std::string> expected = {
        "Variable:DeviceIoControl SmiPort=0x00B2",
        "Variable:Try 0xD9 Send EAX=0x000000D9 EBX=0x00000000",
        "Variable:Try 0xD9 Send ECX=0xC0000001 EDX=0x000000B2",
        "Variable:Try 0xD9 Send EDI=0x00000000 ESI=0x00000001",
        "Variable:Try 0xD9 Receive EAX=0x000000D9 EBX=0x00000000",
        "Variable:Try 0xD9 Receive ECX=0x00000000 EDX=0x000000B2",
        "Variable:Try 0xD9 Receive EDI=0x00000000 ESI=0x7E100000",
        "Variable:0xD9 PhysicalAddress=0x000000007E000000",
        "Variable:0xD9 lock momory success",
        "Variable:0xD9 Support",
        "Variable:Try 0xD9 Send ECX=0xC0000002 EDX=0x000000B2",
        "Variable:0xD9 Unlock momory success",
    };
    kortest::ExpectInOrder(lines, expected);
    // Lock mode allocates nothing.
    EXPECT_FALSE(log.Contains("Variable:RegBlockPhysical="));

    // The cache key is volatile: a restart forgets the answer.
    SimRegistryOf(f.sim.Get())->SimulateRestart();
    EXPECT_EQ(f.Cache(), "");
}

TEST(VariableProbe, NoLockServiceCachesFalseAndAllocatesTheBlocks) {
    // Without the service, the answer comes back with ECX unchanged at 0xC0000001; this is read as
    // unsupported, and "False" is cached.
    VariableFixture f("VariableLockService=0\n");
    kortest::LogCapture log;
    TVariable v(*f.rw, kortest::kSmiPort);
    EXPECT_FALSE(v.LockMode);
    EXPECT_EQ(v.LastError, 0);
    EXPECT_EQ(f.Cache(), "False");
    const auto lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, "Variable:Try 0xD9 Receive ECX=0xC0000001 EDX=0x000000B2"));
    EXPECT_TRUE(HasLine(lines, "Variable:0xD9 UnSupport"));
    // The firmware has no unlock either; the answer is traced as it comes.
    EXPECT_TRUE(HasLine(lines, "Variable:0xD9 Unlock momory fail ErrorCode=0x02"));
    // Outside lock mode, four blocks are placed on consecutive 4 KiB pages from 0x20000000:
    // register, variable, name and data. The data block has 8192 bytes, and the zero buffer has
    // the same length.
    EXPECT_TRUE(HasLine(lines, "Variable:RegBlockPhysical=0x20000000"));
    EXPECT_TRUE(HasLine(lines, "Variable:VariableBlockPhysical=0x20001000"));
    EXPECT_TRUE(HasLine(lines, "Variable:VariableNamePhysical=0x20002000"));
    EXPECT_TRUE(HasLine(lines, "Variable:VariableDataPhysical=0x20003000"));
    EXPECT_EQ(v.DataBlock.physical, 0x20003000u);
    EXPECT_EQ(v.DataBlock.size, 8192u);
    EXPECT_EQ(v.ZeroBuffer.size(), 8192u);
}

TEST(VariableProbe, LockRefusedStillMeansTheServiceExists) {
    VariableFixture f("VariableLockService=1\n");
    f.LockRegionElsewhere(); // the lock answers error 3
    kortest::LogCapture log;
    TVariable v(*f.rw, kortest::kSmiPort);
    // An error answer still shows the service exists, so lock mode is chosen and "True" is cached,
    // while LastError keeps the refusal's code 3.
    EXPECT_TRUE(v.LockMode);
    EXPECT_EQ(v.LastError, 3);
    EXPECT_EQ(f.Cache(), "True");
    EXPECT_TRUE(log.Contains("Variable:0xD9 lock momory fail ErrorCode=0x03"));
    EXPECT_TRUE(log.Contains("Variable:0xD9 Support"));
}

TEST(VariableProbe, SecondRunReadsTheCacheAndSendsNoSmi) {
    struct Case {
        const char* cached;
        bool lockMode;
        const char* line;
    };
    // A cached answer is used as it stands: "True" and "T" both mean lock mode, and "False" means
    // buffer mode. There is no semaphore wait, no SMI and no pending probe.
    for (const Case& c :
         {Case{"True", true, "Variable:0xD9 Support"}, Case{"False", false, "Variable:0xD9 UnSupport"},
          Case{"T", true, "Variable:0xD9 Support"}}) {
        VariableFixture f("VariableLockService=1\n");
        f.SetCache(c.cached);
        kortest::LogCapture log;
        TVariable v(*f.rw, kortest::kSmiPort);
        EXPECT_EQ(v.LockMode, c.lockMode) << c.cached;
        EXPECT_FALSE(v.ProbePending) << c.cached;
        EXPECT_EQ(f.model->SmiCalls(), 0u) << c.cached;
        EXPECT_TRUE(f.Objects().waitsAsked.empty()) << c.cached;
        EXPECT_TRUE(log.Contains(c.line)) << c.cached;
    }
}

TEST(VariableProbe, AFirstRunLeavesTheCacheForTheNext) {
    VariableFixture f("VariableLockService=1\n");
    { TVariable first(*f.rw, kortest::kSmiPort); }
    // The first instance, already destroyed, probed and cached the answer; the second reads it and
    // sends no further SMI.
    const uint32_t probeSmis = f.model->SmiCalls();
    TVariable second(*f.rw, kortest::kSmiPort);
    EXPECT_TRUE(second.LockMode);
    EXPECT_EQ(f.model->SmiCalls(), probeSmis);
}

TEST(VariableProbe, UnknownCacheTextProbesAgain) {
    VariableFixture f("VariableLockService=1\n");
    // Text that is neither accepted form is ignored: the probe runs again (two SMIs) and
    // overwrites it with "True".
    f.SetCache("maybe");
    TVariable v(*f.rw, kortest::kSmiPort);
    EXPECT_TRUE(v.LockMode);
    EXPECT_EQ(f.Cache(), "True");
    EXPECT_EQ(f.model->SmiCalls(), 2u);
}

TEST(VariableProbe, PortZeroGetsNoAnswerSoFalseIsCached) {
    VariableFixture f("VariableLockService=1\n");
    kortest::LogCapture log;
    // Port 0 brings no answer, which counts as unsupported and is cached as "False"; the lock
    // region is not left held.
    TVariable v(*f.rw, 0);
    EXPECT_FALSE(v.LockMode);
    EXPECT_EQ(f.Cache(), "False");
    EXPECT_TRUE(log.Contains("Variable:0xD9 UnSupport"));
    EXPECT_FALSE(f.model->Locked());
}

TEST(VariableProbe, SemaphoreHeldTwiceSkipsTheProbe) {
    VariableFixture f("VariableLockService=1\n");
    // Another process holds the semaphore through both waits. The first timeout is logged as a
    // retry, and the second ends the probe.
    auto other = f.HoldSemaphore();
    kortest::LogCapture log;
    TVariable v(*f.rw, kortest::kSmiPort);
    EXPECT_FALSE(v.LockMode);
    // With the probe skipped, nothing is cached and ProbePending stays set; LockMode is false, so
    // the blocks are allocated.
    EXPECT_TRUE(v.ProbePending);
    EXPECT_EQ(f.Cache(), ""); // nothing cached: the next run asks again
    EXPECT_EQ(f.model->SmiCalls(), 0u);
    EXPECT_EQ(f.Objects().waitsAsked, (std::vector<uint32_t>{0, 10000, 10000})); // the holder's, then ours
    const auto lines = log.Lines();
    long retry = LineAt(lines, "Variable:WaitForSingleObject 0xD9 TimeOut Retry Again");
    long gaveUp = LineAt(lines, "Variable:WaitForSingleObject 0xD9 TimeOut");
    EXPECT_GE(retry, 0);
    EXPECT_GT(gaveUp, retry);
    // Without lock mode the blocks are allocated as usual.
    EXPECT_TRUE(HasLine(lines, "Variable:RegBlockPhysical=0x20000000"));
}

TEST(VariableProbe, SemaphoreFreedDuringTheFirstWaitLetsTheProbeRun) {
    VariableFixture f("VariableLockService=1\n");
    // With waitCapMs at 10000, the first wait outlasts the 50 ms sleep, so the release lands
    // inside it and no timeout is logged.
    f.Objects().waitCapMs = 10000;
    auto other = f.HoldSemaphore();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        other->Release();
    });
    kortest::LogCapture log;
    TVariable v(*f.rw, kortest::kSmiPort);
    releaser.join();
    EXPECT_TRUE(v.LockMode);
    EXPECT_FALSE(log.Contains("TimeOut"));
    EXPECT_EQ(f.Cache(), "True");
}

TEST(VariableProbe, FailedAllocationSetsLastErrorAndOperationsFail) {
    // Room below the top of low memory for the first block only.
    VariableFixture f("VariableLockService=0\nTopOfLowMemory=0x20000400\n");
    kortest::LogCapture log;
    TVariable v(*f.rw, kortest::kSmiPort);
    EXPECT_FALSE(v.LockMode);
    // The failed allocation sets LastError to 1, and later operations refuse without sending an
    // SMI.
    EXPECT_EQ(v.LastError, 1);
    EXPECT_TRUE(log.Contains("Variable:RegBlockPhysical=0x20000000"));
    const uint32_t smis = f.model->SmiCalls();
    uint8_t byte = 0;
    uint64_t size = 1;
    uint32_t attributes = 0;
    EXPECT_FALSE(v.GetVariable("KorRestart", kKorvelVariableGuid, nullptr, &byte, size, attributes));
    EXPECT_FALSE(v.SetVariable("KorRestart", kKorvelVariableGuid, &byte, 1, false, 7));
    EXPECT_EQ(f.model->SmiCalls(), smis);
}

TEST(VariableService, OneSharedInstanceUntilReleased) {
    VariableFixture f("VariableLockService=1\n");
    // GetVariableService hands out one shared instance, probed only on the first call.
    TVariable* first = GetVariableService(*f.rw);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetVariableService(*f.rw), first);
    EXPECT_EQ(f.model->SmiCalls(), 2u); // probed once
    // The instance is released and the shared hardware settings are reset, so later tests start
    // without them.
    ReleaseVariableService();
    ResetSharedHardwareSettings();
}

TEST(VariableProbe, DriverThatCannotBeReachedCachesNothing) {
    VariableFixture f("VariableLockService=1\n");
    // A client with another key: the device cannot read any request.
    HardwareSettings settings;
    settings.sharedKey = "FEDCBA9876543210FEDCBA9876543210";
    TReadWrite wrongKey(3, settings, f.transport.get(), f.crypto.get());
    kortest::LogCapture log;
    TVariable v(wrongKey, kortest::kSmiPort);
    // Requests the device cannot read fail at DeviceIoControl: nothing is cached, no SMI is sent,
    // LastError is 1 because no blocks are allocated, and the semaphore is given back.
    EXPECT_FALSE(v.LockMode);
    EXPECT_EQ(f.Cache(), "");
    EXPECT_TRUE(log.Contains("Variable:DeviceIoControl Error"));
    EXPECT_EQ(v.LastError, 1); // no blocks either
    EXPECT_EQ(f.model->SmiCalls(), 0u);
    EXPECT_TRUE(f.SemaphoreFree());
}
