// GetVariable and SetVariable in both modes against the profile firmware.
#include "VariableFixture.h"

#include <cstring>

#include "Hardware/LittleEndian.h"

using namespace kor;
using kortest::HasLine;
using kortest::LineAt;
using kortest::VariableFixture;

namespace {

// One firmware setup per mode: the text sets whether the profile firmware has the lock service,
// and lockMode is what TVariable should pick from it.
struct Mode {
    const char* name;
    const char* firmware;
    bool lockMode;
};
const Mode kModes[] = {{"lock", "VariableLockService=1\n", true},
                       {"buffers", "VariableLockService=0\n", false}};

// Linear search of the model's stored variables by name; null when absent.
const ProfileVariable* Find(const ProfileModel& model, const std::string& name) {
    for (const ProfileVariable& v : model.Variables()) {
        if (v.name == name) return &v;
    }
    return nullptr;
}

// The variable block the firmware saw last: inside the locked region or the allocated buffer.
uint32_t DataAddressSent(VariableFixture& f, const TVariable& v) {
    // In lock mode the variable block lies 256 bytes into the lock region (0x7E000100 in the trace
    // test); otherwise it is the allocated VariableBlock. The data address sits at offset 28 as a
    // little-endian 32-bit value.
    const uint64_t block = v.LockMode ? kSmiLockRegionAddress + 256 : v.VariableBlock.physical;
    uint8_t b[4] = {};
    EXPECT_TRUE(f.model->ReadPhysical(block + 28, b, 4));
    return le::Get32(b);
}

} // namespace

TEST(VariableOperations, SetThenGetGivesTheDataBackInBothModes) {
    for (const Mode& m : kModes) {
        VariableFixture f(m.firmware);
        TVariable v(*f.rw, kortest::kSmiPort);
        ASSERT_EQ(v.LockMode, m.lockMode) << m.name;
        // 300 bytes of the pattern i * 7 + 1, so a shifted or truncated copy shows up.
        std::vector<uint8_t> data(300);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        ASSERT_TRUE(v.SetVariable("KorSetupFlags", kKorvelVariableGuid, data.data(), data.size(), false, 7))
            << m.name;
        const ProfileVariable* stored = Find(*f.model, "KorSetupFlags");
        ASSERT_NE(stored, nullptr) << m.name;
        EXPECT_EQ(stored->data, data) << m.name;

        // The read buffer is larger than the data and pre-filled with 0xEE; size goes in as the
        // buffer's capacity and comes back as the variable's size.
        std::vector<uint8_t> back(512, 0xEE);
        uint64_t size = back.size();
        uint32_t attributes = 0;
        uint8_t status = 0xFF;
        ASSERT_TRUE(
            v.GetVariable("KorSetupFlags", kKorvelVariableGuid, &status, back.data(), size, attributes))
            << m.name;
        EXPECT_EQ(status, 0) << m.name;
        EXPECT_EQ(size, data.size()) << m.name;
        EXPECT_EQ(attributes, 7u) << m.name;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin())) << m.name;
        EXPECT_EQ(back[300], 0xEE) << m.name; // nothing past the variable's size
        // Both modes must leave the lock region unlocked and the semaphore free after a successful
        // set and get.
        EXPECT_FALSE(f.model->Locked()) << m.name;
        EXPECT_TRUE(f.SemaphoreFree()) << m.name;
    }
}

TEST(VariableOperations, RestartFlagReadForItsAttributesThenWritten) {
    for (const Mode& m : kModes) {
        VariableFixture f(m.firmware);
        TVariable v(*f.rw, kortest::kSmiPort);
        uint8_t byte = 0;
        uint64_t size = 1;
        uint32_t attributes = 0;
        // A null status pointer is accepted; the attributes read here are handed straight back to
        // SetVariable.
        ASSERT_TRUE(v.GetVariable("KorRestart", kKorvelVariableGuid, nullptr, &byte, size, attributes))
            << m.name;
        EXPECT_EQ(attributes, 7u);
        const uint8_t one = 1;
        ASSERT_TRUE(v.SetVariable("KorRestart", kKorvelVariableGuid, &one, 1, false, attributes)) << m.name;
        EXPECT_EQ(Find(*f.model, "KorRestart")->data, std::vector<uint8_t>{1}) << m.name;
    }
}

TEST(VariableOperations, LockModeTracesEveryStep) {
    VariableFixture f("VariableLockService=1\n");
    TVariable v(*f.rw, kortest::kSmiPort);
    kortest::LogCapture log;
    uint8_t byte = 0;
    uint64_t size = 1;
    uint32_t attributes = 0;
    ASSERT_TRUE(v.GetVariable("KorRestart", kKorvelVariableGuid, nullptr, &byte, size, attributes));
    const uint8_t one = 1;
    ASSERT_TRUE(v.SetVariable("KorRestart", kKorvelVariableGuid, &one, 1, false, attributes));
    const auto lines = log.Lines();
    // On send, the second byte of EAX carries the operation (0x01 for get, 0x03 for set) and EBX
    // carries the variable block; on receive that byte is the status. ECX 0xC0000002 with EDX at
    // the SMI port 0xB2 is the unlock sent after the operation.
    const std::vector<std::string> expected = {
        "GetVariable:0xD9 Send EAX=0x000000D9 EBX=0x00000000",
        "GetVariable:0xD9 Send EDI=0x00000000 ESI=0x00002300",
        "GetVariable:0xD9 PhysicalAddress=0x000000007E000000",
        "GetVariable:VariableName=KorRestart",
        "GetVariable:0xD9 Send EAX=0x000001EF EBX=0x7E000100",
        "GetVariable:0xD9 Send ECX=0x00000000 EDX=0x000000B2",
        "GetVariable:0xD9 Send EDI=0x00000000 ESI=0x7E000000",
        "GetVariable:0xD9 Receive EAX=0x000000EF EBX=0x7E000100", // status 0 in the second byte
        "GetVariable:0xD9 Send ECX=0xC0000002 EDX=0x000000B2",
        "GetVariable:0xD9 Unlock momory success!",
        "SetVariable:0xD9 PhysicalAddress=0x000000007E000000",
        "SetVariable:0xD9 Send EAX=0x000003EF EBX=0x7E000100",
        "SetVariable:0xD9 Unlock momory success!",
    };
    kortest::ExpectInOrder(lines, expected);
}

TEST(VariableOperations, TooSmallBufferGivesTheNeededSize) {
    for (const Mode& m : kModes) {
        VariableFixture f(m.firmware);
        TVariable v(*f.rw, kortest::kSmiPort);
        kortest::LogCapture log;
        uint8_t buffer[2] = {0xAA, 0xAA};
        uint64_t size = 2;
        uint32_t attributes = 0;
        uint8_t status = 0;
        // A 2-byte buffer is too small for BootOrder: the call fails with status 0x85, size
        // becomes the needed 4, and the buffer is left untouched.
        EXPECT_FALSE(v.GetVariable("BootOrder", kKorvelVariableGuid, &status, buffer, size, attributes))
            << m.name;
        EXPECT_EQ(status, 0x85) << m.name;
        EXPECT_EQ(size, 4u) << m.name;
        EXPECT_EQ(buffer[0], 0xAA) << m.name;
        const auto lines = log.Lines();
        // The raw error code is logged first, then a tagged line naming the variable and the size
        // asked for.
        long eax = LineAt(lines, "GetVariable:Error code EAX=0x000085EF");
        long tagged = LineAt(lines, "GetVariable  ... [Error BootOrder Size (2) => 0x000085EF]");
        EXPECT_GE(eax, 0) << m.name;
        EXPECT_GT(tagged, eax) << m.name;
        EXPECT_FALSE(f.model->Locked()) << m.name;
        EXPECT_TRUE(f.SemaphoreFree()) << m.name;
    }
}

TEST(VariableOperations, MissingVariableFailsWithItsStatus) {
    VariableFixture f("VariableLockService=1\n");
    TVariable v(*f.rw, kortest::kSmiPort);
    uint8_t byte = 0;
    uint64_t size = 1;
    uint32_t attributes = 0;
    uint8_t status = 0;
    VariableGuid other = kKorvelVariableGuid;
    other[0] ^= 1; // same name, another vendor
    // One flipped GUID bit makes the lookup miss with status 0x8E.
    EXPECT_FALSE(v.GetVariable("KorRestart", other, &status, &byte, size, attributes));
    EXPECT_EQ(status, 0x8E);
    EXPECT_EQ(size, 1u); // only a too-small answer changes the size
}

TEST(VariableOperations, DataAddressFollowsSizeAndForceFlag) {
    struct Case {
        uint64_t size;
        bool force;
        bool dataBlock;
    };
    for (const Mode& m : kModes) {
        // The block carries a data address of 0 only when size is 0 and force is false. Force or
        // any nonzero size gives the data block: 768 bytes into the lock region, or
        // DataBlock.physical outside lock mode.
        for (const Case& c : {Case{0, false, false}, Case{0, true, true}, Case{1, false, true}}) {
            VariableFixture f(m.firmware);
            TVariable v(*f.rw, kortest::kSmiPort);
            const uint8_t byte = 5;
            // The result is not checked; only the address the firmware saw matters here.
            v.SetVariable("KorRestart", kKorvelVariableGuid, &byte, c.size, c.force, 7);
            const uint32_t expected = !c.dataBlock ? 0u
                                      : m.lockMode ? static_cast<uint32_t>(kSmiLockRegionAddress + 768)
                                                   : v.DataBlock.physical;
            EXPECT_EQ(DataAddressSent(f, v), expected)
                << m.name << " size " << c.size << " force " << c.force;
        }
    }
}

TEST(VariableOperations, BlocksAreClearedBeforeEachRequest) {
    VariableFixture f("VariableLockService=0\n");
    TVariable v(*f.rw, kortest::kSmiPort);
    std::vector<uint8_t> big(40, 0x5A);
    // Buffer mode reuses the same name and data blocks, so the longer first request leaves bytes
    // behind in them.
    ASSERT_TRUE(v.SetVariable("ALongVariableName", kKorvelVariableGuid, big.data(), big.size(), false, 3));
    ASSERT_TRUE(v.SetVariable("X", kKorvelVariableGuid, big.data(), 2, false, 3));
    // The short name is terminated and followed by zeros, not the rest of the long one.
    uint8_t name[8] = {};
    ASSERT_TRUE(f.model->ReadPhysical(v.NameBlock.physical, name, sizeof name));
    const uint8_t expectedName[8] = {'X', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(name, expectedName, 8), 0);
    uint8_t data[4] = {};
    ASSERT_TRUE(f.model->ReadPhysical(v.DataBlock.physical, data, sizeof data));
    // Only two data bytes were sent the second time; the rest of the block must be zero, not the
    // earlier 0x5A bytes.
    const uint8_t expectedData[4] = {0x5A, 0x5A, 0, 0};
    EXPECT_EQ(std::memcmp(data, expectedData, 4), 0);
}

TEST(VariableOperations, BusyWriteIsSentOnceMore) {
    struct Case {
        const char* busy;
        bool result;
    };
    for (const Mode& m : kModes) {
        for (const Case& c : {Case{"WriteBusyCount=1\n", true}, Case{"WriteBusyCount=2\n", false}}) {
            // WriteBusyCount makes the firmware answer busy, with status 0x87, that many times.
            // SetVariable resends once, so one busy answer still succeeds and two fail.
            VariableFixture f(std::string(m.firmware) + c.busy);
            TVariable v(*f.rw, kortest::kSmiPort);
            kortest::LogCapture log;
            const uint32_t before = f.model->SmiCalls();
            const uint8_t one = 1;
            EXPECT_EQ(v.SetVariable("KorRestart", kKorvelVariableGuid, &one, 1, false, 7), c.result)
                << m.name << " " << c.busy;
            // Two service calls, plus lock and unlock in lock mode.
            EXPECT_EQ(f.model->SmiCalls() - before, m.lockMode ? 4u : 2u) << m.name;
            // The busy answer is logged in both cases, together with a tagged line naming the
            // variable and its size.
            EXPECT_TRUE(log.Contains("SetVariable:Error code EAX = 0x000087EF")) << m.name;
            EXPECT_TRUE(log.Contains("SetVariable  ... [KorRestart Size = 1]")) << m.name;
            EXPECT_FALSE(f.model->Locked()) << m.name;
        }
    }
}

TEST(VariableOperations, PortZeroMakesEveryOperationFail) {
    for (const char* cache : {"True", "False"}) {
        VariableFixture f("VariableLockService=1\n");
        // The cache fixes the mode without a probe, so port 0 is tried in both lock and buffer
        // mode.
        f.SetCache(cache);
        TVariable v(*f.rw, 0);
        uint8_t byte = 0;
        uint64_t size = 1;
        uint32_t attributes = 0;
        uint8_t status = 0;
        EXPECT_FALSE(v.GetVariable("KorRestart", kKorvelVariableGuid, &status, &byte, size, attributes))
            << cache;
        EXPECT_NE(status, 0) << cache;
        const uint8_t one = 1;
        EXPECT_FALSE(v.SetVariable("KorRestart", kKorvelVariableGuid, &one, 1, false, 7)) << cache;
        // The stored KorRestart value stays 1.
        EXPECT_EQ(Find(*f.model, "KorRestart")->data, std::vector<uint8_t>{1}) << cache;
        EXPECT_TRUE(f.SemaphoreFree()) << cache;
    }
}

TEST(VariableOperations, SemaphoreHeldByAnotherProcessTimesOut) {
    VariableFixture f("VariableLockService=1\n");
    f.SetCache("True");
    TVariable v(*f.rw, kortest::kSmiPort);
    auto other = f.HoldSemaphore();
    kortest::LogCapture log;
    uint8_t byte = 0;
    uint64_t size = 1;
    uint32_t attributes = 0;
    EXPECT_FALSE(v.GetVariable("KorRestart", kKorvelVariableGuid, nullptr, &byte, size, attributes));
    const uint8_t one = 1;
    EXPECT_FALSE(v.SetVariable("KorRestart", kKorvelVariableGuid, &one, 1, false, 7));
    EXPECT_EQ(f.model->SmiCalls(), 0u);
    // Each operation waits 10000 ms for the semaphore and gives up without sending an SMI.
    EXPECT_EQ(f.Objects().waitsAsked, (std::vector<uint32_t>{0, 10000, 10000})); // the holder's, then ours
    const auto lines = log.Lines();
    EXPECT_TRUE(HasLine(lines, "GetVariable:WaitForSingleObject 0xD9 TimeOut"));
    EXPECT_TRUE(HasLine(lines, "SetVariable:WaitForSingleObject 0xD9 TimeOut"));
    // Given back, the next operation goes through.
    other->Release();
    EXPECT_TRUE(v.GetVariable("KorRestart", kKorvelVariableGuid, nullptr, &byte, size, attributes));
}

// A semaphore the machine will not make (no rights to the name) stops the operation before
// anything reaches the firmware; the next operation tries again.
TEST(VariableOperations, SemaphoreThatCannotBeMadeSendsNothing) {
    VariableFixture f("VariableLockService=1\n");
    f.SetCache("True");
    TVariable v(*f.rw, kortest::kSmiPort);
    auto& faults = kor::SimProcessesOf(f.sim.Get())->Faults();
    kortest::LogCapture log;
    // The next two semaphore creations fail, one for GetVariable and one for SetVariable; the
    // third GetVariable makes the semaphore and reads the stored 1.
    faults.FailNext(kor::SimOp::NamedObjectCreate, 2);
    uint8_t byte = 0;
    uint64_t size = 1;
    uint32_t attributes = 0;
    EXPECT_FALSE(v.GetVariable("KorRestart", kKorvelVariableGuid, nullptr, &byte, size, attributes));
    const uint8_t two = 2;
    EXPECT_FALSE(v.SetVariable("KorRestart", kKorvelVariableGuid, &two, 1, false, 7));
    EXPECT_EQ(f.model->SmiCalls(), 0u);
    EXPECT_EQ(Find(*f.model, "KorRestart")->data, std::vector<uint8_t>{1});
    EXPECT_TRUE(log.Contains("Variable:CreateSemaphore fail"));
    EXPECT_TRUE(v.GetVariable("KorRestart", kKorvelVariableGuid, nullptr, &byte, size, attributes));
    EXPECT_EQ(byte, 1);
}

TEST(VariableOperations, RefusedLockGivesItsCodeAndReleasesTheSemaphore) {
    VariableFixture f("VariableLockService=1\n");
    f.SetCache("True");
    TVariable v(*f.rw, kortest::kSmiPort);
    kortest::LogCapture log;
    // Another holder locks the region, so the lock request answers error code 3, which GetVariable
    // reports through status.
    f.LockRegionElsewhere();
    uint8_t byte = 0;
    uint64_t size = 1;
    uint32_t attributes = 0;
    uint8_t status = 0;
    EXPECT_FALSE(v.GetVariable("KorRestart", kKorvelVariableGuid, &status, &byte, size, attributes));
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(log.Contains("GetVariable:0xD9 lock momory fail ErrorCode=0x03"));
    f.LockRegionElsewhere(); // the failed operation unlocked on its way out
    const uint8_t one = 1;
    EXPECT_FALSE(v.SetVariable("KorRestart", kKorvelVariableGuid, &one, 1, false, 7));
    // SetVariable has no status argument, so the refused lock's code is kept in LastError.
    EXPECT_EQ(v.LastError, 3);
    EXPECT_TRUE(log.Contains("SetVariable:0xD9 lock memory fail ErrorCode=0x03"));
    EXPECT_TRUE(f.SemaphoreFree());
}

TEST(VariableOperations, NamesAndDataThatDoNotFitTheBlocksAreRefused) {
    VariableFixture f("VariableLockService=0\n");
    TVariable v(*f.rw, kortest::kSmiPort);
    const uint32_t before = f.model->SmiCalls();
    // In buffer mode each accepted SetVariable is one SMI. Data may fill the 8192-byte data block
    // but not exceed it, and a name may have 127 characters but not 128. Refused calls send
    // nothing, so only the two accepted calls are counted.
    std::vector<uint8_t> data(8193, 1);
    EXPECT_FALSE(v.SetVariable("Big", kKorvelVariableGuid, data.data(), data.size(), false, 7));
    EXPECT_TRUE(v.SetVariable("Big", kKorvelVariableGuid, data.data(), 8192, false, 7));
    const std::string longest(127, 'N');
    EXPECT_TRUE(v.SetVariable(longest, kKorvelVariableGuid, data.data(), 1, false, 7));
    EXPECT_FALSE(v.SetVariable(longest + "N", kKorvelVariableGuid, data.data(), 1, false, 7));
    uint64_t size = 1;
    uint32_t attributes = 0;
    EXPECT_FALSE(v.GetVariable(longest + "N", kKorvelVariableGuid, nullptr, data.data(), size, attributes));
    EXPECT_EQ(f.model->SmiCalls() - before, 2u);
}
