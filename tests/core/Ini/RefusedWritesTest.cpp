// INI files when the machine refuses a call: a locked file, a registry write that is denied.
#include <gtest/gtest.h>

#include "Config/IniFile.h"
#include "Platform/Sim/SimFileSystem.h"
#include "Platform/Sim/SimRegistry.h"
#include "TestSupport.h"

namespace {

using kor::SimOp;

std::string Disk(const std::string& path) {
    std::string out;
    kor::Files().ReadFile(path, out);
    return out;
}

// A failed save keeps the edits in memory, so saving again once the file is free writes them.
TEST(RefusedWrites, SavingALockedFileKeepsTheMemoryCopy) {
    kortest::ScopedSimMachine sim;
    auto& faults = kor::SimFileSystemOf(sim.Get())->Faults();
    const std::string original = "[Config]\r\nModel=A\r\n";
    ASSERT_TRUE(kor::Files().WriteFile("C:\\Setup.ini", original));
    kor::TmiFile ini("C:\\Setup.ini");
    ini.WriteString("Config", "Model", "B");
    // The pattern is lowercase while the path says "Setup.ini", and the save is expected to fail,
    // so the fault match does not depend on case.
    faults.FailWhenContains(SimOp::FileWrite, "setup.ini");
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(Disk("C:\\Setup.ini"), original);
    EXPECT_EQ(ini.ReadString("Config", "Model", ""), "B");
    faults.Clear();
    // After Clear the same object saves its kept edit, and a fresh TmiFile reading B shows it
    // reached the disk.
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(kor::TmiFile("C:\\Setup.ini").ReadString("Config", "Model", ""), "B");
}

// The disk INI reads and rewrites the file on every call; a refused call changes nothing.
TEST(RefusedWrites, DiskFileCallsOnALockedFileChangeNothing) {
    kortest::ScopedSimMachine sim;
    auto& faults = kor::SimFileSystemOf(sim.Get())->Faults();
    const std::string original = "; kept\r\n[Config]\r\nModel=A\r\n";
    ASSERT_TRUE(kor::Files().WriteFile("C:\\Disk.ini", original));
    kor::TiFile ini("C:\\Disk.ini");
    struct Case {
        const char* name;
        SimOp op;
        std::function<bool()> call;
    };
    const Case cases[] = {
        {"write", SimOp::FileWrite, [&] { return ini.WriteString("Config", "Model", "B"); }},
        {"delete key", SimOp::FileWrite, [&] { return ini.DeleteKey("Config", "Model"); }},
        {"erase section", SimOp::FileWrite, [&] { return ini.EraseSection("Config"); }},
        {"write after a refused read", SimOp::FileRead,
         [&] { return ini.WriteString("Config", "New", "1"); }},
    };
    // Each case refuses only the next operation of its kind. In the last case the refused
    // operation is the read a write needs first, so the write must report false and leave the file
    // unchanged.
    for (const auto& c : cases) {
        faults.FailNext(c.op);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(Disk("C:\\Disk.ini"), original) << c.name;
    }
    // FailNext refuses one read only: the first ReadString falls back to the default, and the
    // second reads A from the untouched file.
    faults.FailNext(SimOp::FileRead);
    EXPECT_EQ(ini.ReadString("Config", "Model", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Config", "Model", "dflt"), "A");
}

TEST(RefusedWrites, RegistryIniReportsRefusedWritesAndReadsDefaults) {
    kortest::ScopedSimMachine sim;
    auto& faults = kor::SimRegistryOf(sim.Get())->Faults();
    kor::TrFile reg(kor::Hive::CurrentUser, "Software\\Korvel\\Test");
    ASSERT_TRUE(reg.WriteString("Paths", "Disc", "D:\\"));
    // Every registry write whose path contains "\Paths\" is refused, so all three writes into
    // Paths report false while Flags succeeds. The earlier Disc value remains, and Count is never
    // created.
    faults.FailWhenContains(SimOp::RegistryWrite, "\\Paths\\");
    EXPECT_FALSE(reg.WriteString("Paths", "Disc", "E:\\"));
    EXPECT_FALSE(reg.WriteInteger("Paths", "Count", 3));
    EXPECT_FALSE(reg.WriteSectionList("Paths", {"a=1"}));
    EXPECT_TRUE(reg.WriteString("Flags", "Debug", "1")); // other keys are not affected
    EXPECT_EQ(reg.ReadString("Paths", "Disc", ""), "D:\\");
    EXPECT_FALSE(reg.ValueExists("Paths", "Count"));

    // With reads into Paths refused as well, ReadString and ReadInteger both return their defaults
    // although Disc exists.
    faults.FailWhenContains(SimOp::RegistryRead, "\\Paths\\");
    EXPECT_EQ(reg.ReadString("Paths", "Disc", "none"), "none");
    EXPECT_EQ(reg.ReadInteger("Paths", "Disc", -1), -1);
    // A refused delete makes EraseSection report false and leaves the Flags section in place.
    faults.FailNext(SimOp::RegistryDelete);
    EXPECT_FALSE(reg.EraseSection("Flags"));
    EXPECT_TRUE(reg.SectionExists("Flags"));
}

} // namespace
