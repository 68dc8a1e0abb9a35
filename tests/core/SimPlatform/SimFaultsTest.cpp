// The failure switches of the simulated parts: which calls they refuse and for how long.
#include <gtest/gtest.h>

#include "Platform/Sim/SimFileSystem.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimRegistry.h"
#include "TestSupport.h"

using kor::SimOp;

#ifdef _WIN32
// When false, the loop below only checks that a ProcessStart switch refuses, and skips the success
// check. A real start needs the host's /bin/true, reached through the B: mount.
constexpr bool kHostStartsPrograms = false; // the Windows build starts programs through Win32
#else
constexpr bool kHostStartsPrograms = true;
#endif

// FailNext(op, 2) arms two refusals for FileRead alone. The FileWrite call neither fails nor uses
// one up, so reads "a" and "b" fail, "c" passes, and Refused() counts the 2 refusals given.
TEST(SimFaults, FailNextCountsCallsOfItsOperationOnly) {
    kor::SimFaults faults;
    faults.FailNext(SimOp::FileRead, 2);
    EXPECT_FALSE(faults.ShouldFail(SimOp::FileWrite, "a"));
    EXPECT_TRUE(faults.ShouldFail(SimOp::FileRead, "a"));
    EXPECT_TRUE(faults.ShouldFail(SimOp::FileRead, "b"));
    EXPECT_FALSE(faults.ShouldFail(SimOp::FileRead, "c"));
    EXPECT_EQ(faults.Refused(), 2);
}

// A FailWhenContains rule is not used up as FailNext is: it refuses every matching call until
// Clear(). The match ignores case ("setuplog" matches "SetupLog") and holds for its own operation
// only, so the RegistryRead of the same path passes.
TEST(SimFaults, PredicatesHoldUntilCleared) {
    kor::SimFaults faults;
    faults.FailWhenContains(SimOp::RegistryWrite, "setuplog");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(faults.ShouldFail(SimOp::RegistryWrite, "Software\\Korvel\\SetupLog\\v"));
    EXPECT_FALSE(faults.ShouldFail(SimOp::RegistryWrite, "Software\\Other\\v"));
    EXPECT_FALSE(faults.ShouldFail(SimOp::RegistryRead, "Software\\Korvel\\SetupLog\\v"));
    faults.Clear();
    EXPECT_FALSE(faults.ShouldFail(SimOp::RegistryWrite, "Software\\Korvel\\SetupLog\\v"));
}

// Each part asks its switches for the calls that change or read something, and for no others.
TEST(SimFaults, EachPartRefusesTheCallsOfItsOperation) {
    kor::SimOptions options;
    options.mounts = {{'B', "/bin", true}}; // the host's programs, for the start case
    kortest::ScopedSimMachine sim(options);
    kor::Machine& m = sim.Get();
    auto& files = m.Files();
    auto& reg = m.Registry();
    // The file and value are made before any switch is armed, so each case's second call has data
    // to act on. A failure there then points to the switch rather than to a missing file.
    ASSERT_TRUE(files.WriteFile("C:\\a.txt", "a"));
    ASSERT_TRUE(kor::RegWriteString(reg, kor::Hive::CurrentUser, "Software\\K", "v", "1"));
    // Each part has its own SimFaults, so arming the file switches leaves registry and process
    // calls alone.
    auto& fileFaults = kor::SimFileSystemOf(m)->Faults();
    auto& regFaults = kor::SimRegistryOf(m)->Faults();
    auto& procFaults = kor::SimProcessesOf(m)->Faults();
    std::string text;
    kor::RegValue value;
    uint32_t code = 0;
    // faults is a reference to the part's own switches, so arming c.faults arms the very part that
    // c.call goes through.
    struct Case {
        const char* name;
        kor::SimFaults& faults;
        SimOp op;
        std::function<bool()> call;
    };
    // The order matters: "delete" comes after every case that needs C:\a.txt, and "reg delete"
    // after the reg cases that use value v, because each case's second call really runs.
    const Case cases[] = {
        {"read", fileFaults, SimOp::FileRead, [&] { return files.ReadFile("C:\\a.txt", text); }},
        {"copy from", fileFaults, SimOp::FileRead,
         [&] { return files.CopyFile("C:\\a.txt", "C:\\b.txt", false); }},
        {"write", fileFaults, SimOp::FileWrite, [&] { return files.WriteFile("C:\\a.txt", "b"); }},
        {"append", fileFaults, SimOp::FileWrite, [&] { return files.AppendFile("C:\\a.txt", "b"); }},
        {"folders", fileFaults, SimOp::FileWrite, [&] { return files.CreateFolders("C:\\New"); }},
        {"stamp", fileFaults, SimOp::FileWrite,
         [&] {
             return files.SetFileStamp("C:\\a.txt", {2001, 1, 1});
         }},
        {"delete", fileFaults, SimOp::FileDelete, [&] { return files.DeleteFile("C:\\a.txt"); }},
        {"reg read", regFaults, SimOp::RegistryRead,
         [&] {
             return reg.ReadValue(kor::Hive::CurrentUser, "Software\\K", "v", kor::RegView::Default, value);
         }},
        {"reg write", regFaults, SimOp::RegistryWrite,
         [&] { return kor::RegWriteString(reg, kor::Hive::CurrentUser, "Software\\K", "v", "2"); }},
        {"reg key", regFaults, SimOp::RegistryWrite,
         [&] { return reg.CreateKey(kor::Hive::CurrentUser, "Software\\K2", kor::RegView::Default, false); }},
        {"reg delete", regFaults, SimOp::RegistryDelete,
         [&] { return reg.DeleteValue(kor::Hive::CurrentUser, "Software\\K", "v", kor::RegView::Default); }},
        {"mutex", procFaults, SimOp::NamedObjectCreate,
         [&] { return m.Processes().CreateMutex("M") != nullptr; }},
        {"semaphore", procFaults, SimOp::NamedObjectCreate,
         [&] { return m.Processes().CreateNamedSemaphore("S", 1, 1) != nullptr; }},
        {"start", procFaults, SimOp::ProcessStart,
         [&] { return m.Processes().RunAndWait("B:\\true", "", "", true, code); }},
    };
    // Each case arms one refusal with the default count, checks the call fails, then repeats the
    // call. The second call succeeding shows that the count was one and that the refusal came only
    // from the switch.
    for (const auto& c : cases) {
        c.faults.FailNext(c.op);
        EXPECT_FALSE(c.call()) << c.name;
        if (c.op == SimOp::ProcessStart && !kHostStartsPrograms) continue;
        EXPECT_TRUE(c.call()) << c.name << " (switch used up)";
    }
    // Queries that change nothing are never refused.
    ASSERT_TRUE(files.WriteFile("C:\\c.txt", "abc"));
    // The rule accepts every path, yet FileExists and FileSize still answer (size 3 for "abc"), so
    // they never consult the FileRead switches.
    fileFaults.FailWhen(SimOp::FileRead, [](const std::string&) { return true; });
    EXPECT_TRUE(files.FileExists("C:\\c.txt"));
    EXPECT_EQ(files.FileSize("C:\\c.txt"), 3);
}
