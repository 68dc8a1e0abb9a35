/*
 * Checks how the simulated machine maps Windows paths and keeps registry state: each drive letter
 * maps to a host folder (C: to the root's "c" folder, or a mounted folder), letter case is
 * ignored, and relative paths follow the current folder. The registry tests cover the 32- and
 * 64-bit views, volatile keys dropped by a simulated restart, and whole-tree deletes. The last
 * test follows the per-thread redirection guards through moves and replacement. Most tests build a
 * ScopedSimMachine first and then go through Files() or a SimRegistry made on the spot.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Platform/Sim/SimFileSystem.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimRegistry.h"
#include "TestSupport.h"

using namespace kor;

// The host file is "c/Disc/Drivers/SETUP.INI". Mixed slashes and case still find it, and "x\.."
// and "." are folded away. A trailing backslash makes the path a folder, so no file matches, and
// D: and the share have nothing there.
TEST(SimFiles, WindowsPathsMapBelowTheRootWithoutRegardToCase) {
    kortest::ScopedSimMachine sim;
    sim.Root().Write("c/Disc/Drivers/SETUP.INI", "[A]\n");
    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"C:\\Disc\\Drivers\\Setup.ini", true},           {"c:/disc/drivers/setup.INI", true},
        {"C:\\Disc\\x\\..\\Drivers\\.\\Setup.ini", true}, {"C:\\Disc\\Drivers\\Setup.ini\\", false},
        {"D:\\Disc\\Drivers\\Setup.ini", false},          {"\\\\server\\share\\Setup.ini", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Files().FileExists(c.path), c.exists) << c.path;
    EXPECT_TRUE(Files().FolderExists("C:\\DISC\\drivers"));
}

// The mount letter is given in lower case yet serves D:, and with current folder "D:\" a bare
// relative path resolves on that drive.
TEST(SimFiles, MountedDrivesReadTheirOwnHostFolder) {
    kortest::TempDir disc;
    disc.Write("Drivers/Setup.ini", "[Config]\n");
    kor::SimOptions options;
    options.mounts = {{'d', disc.Path()}};
    options.currentFolder = "D:\\";
    kortest::ScopedSimMachine sim(options);
    EXPECT_TRUE(Files().FileExists("D:\\drivers\\SETUP.INI"));
    EXPECT_TRUE(Files().FileExists("Drivers\\Setup.ini")); // relative to the mounted drive
    EXPECT_FALSE(Files().FileExists("C:\\Drivers\\Setup.ini"));
    ASSERT_TRUE(Files().WriteFile("D:\\new.txt", "x"));
    // The write lands in the mounted host folder, and no "d" folder appears under the machine's
    // root.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(disc.Path()) / "new.txt"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(sim.Root().Path()) / "d"));
}

// CurrentFolder() keeps a trailing backslash, so "C:\Work" comes back as "C:\Work\". A failed
// SetCurrentFolder leaves it unchanged.
TEST(SimFiles, RelativePathsFollowTheCurrentFolder) {
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(Files().CreateFolders("C:\\Work\\Sub"));
    ASSERT_TRUE(Files().SetCurrentFolder("C:\\Work"));
    EXPECT_EQ(Files().CurrentFolder(), "C:\\Work\\");
    ASSERT_TRUE(Files().WriteFile("Sub\\a.txt", "abc"));
    std::string text;
    ASSERT_TRUE(Files().ReadFile("C:\\work\\SUB\\A.TXT", text));
    EXPECT_EQ(text, "abc");
    EXPECT_FALSE(Files().SetCurrentFolder("C:\\Missing"));
    EXPECT_EQ(Files().CurrentFolder(), "C:\\Work\\");
}

// The third argument to ReadFile is a byte limit, and the limit is inclusive: the 100-byte file is
// refused at 99 and read at 100. A folder and a missing file are both refused, and FileSize gives
// -1 for a missing file.
TEST(SimFiles, ReadRefusesFoldersMissingFilesAndOversizedFiles) {
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(Files().WriteFile("C:\\big.bin", std::string(100, 'x')));
    std::string out;
    EXPECT_FALSE(Files().ReadFile("C:\\big.bin", out, 99));
    EXPECT_TRUE(Files().ReadFile("C:\\big.bin", out, 100));
    EXPECT_FALSE(Files().ReadFile("C:\\", out));
    EXPECT_FALSE(Files().ReadFile("C:\\none.txt", out));
    EXPECT_EQ(Files().FileSize("C:\\none.txt"), -1);
    EXPECT_EQ(Files().FileSize("C:\\big.bin"), 100);
}

// A write with no view lands in both views, while an explicit View32 write is seen only through
// View32, and not through View64 or Default. Key and value names ignore case ("software\TEST",
// "shared").
TEST(SimRegistry, ViewsAreSeparateForExplicitWritesAndSharedForDefaultOnes) {
    SimRegistry reg;
    const std::string key = "SOFTWARE\\Test";
    ASSERT_TRUE(RegWriteString(reg, Hive::LocalMachine, key, "Shared", "both"));
    ASSERT_TRUE(RegWriteString(reg, Hive::LocalMachine, key, "Only32", "x", RegView::View32));
    std::string v;
    EXPECT_TRUE(RegReadString(reg, Hive::LocalMachine, "software\\TEST", "shared", v, RegView::View32));
    EXPECT_EQ(v, "both");
    EXPECT_TRUE(RegReadString(reg, Hive::LocalMachine, key, "Shared", v, RegView::View64));
    EXPECT_TRUE(RegReadString(reg, Hive::LocalMachine, key, "Only32", v, RegView::View32));
    EXPECT_FALSE(RegReadString(reg, Hive::LocalMachine, key, "Only32", v, RegView::View64));
    EXPECT_FALSE(RegReadString(reg, Hive::LocalMachine, key, "Only32", v, RegView::Default));

    // With false there is one view, so a value written through View64 reads back through View32.
    SimRegistry reg32(false); // one view on 32-bit Windows
    ASSERT_TRUE(RegWriteString(reg32, Hive::LocalMachine, key, "Only64", "y", RegView::View64));
    EXPECT_TRUE(RegReadString(reg32, Hive::LocalMachine, key, "Only64", v, RegView::View32));
}

// SimulateRestart removes the volatile key together with its volatile child and value, and keeps
// the ordinary key and its value 7.
TEST(SimRegistry, RestartDropsVolatileKeysOnly) {
    SimRegistry reg;
    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, "Software\\Vol", RegView::Default, true));
    // Below a volatile key only volatile keys can be made.
    ASSERT_TRUE(reg.CreateKey(Hive::CurrentUser, "Software\\Vol\\Child", RegView::Default, true));
    ASSERT_TRUE(RegWriteDword(reg, Hive::CurrentUser, "Software\\Vol\\Child", "n", 5));
    ASSERT_TRUE(RegWriteDword(reg, Hive::CurrentUser, "Software\\Keep", "n", 7));
    reg.SimulateRestart();
    EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "Software\\Vol", RegView::Default));
    uint32_t n = 0;
    EXPECT_TRUE(RegReadDword(reg, Hive::CurrentUser, "Software\\Keep", "n", n));
    EXPECT_EQ(n, 7u);
}

// ValueNames lists only the key's own values, not "A" from its subkey Deep. It keeps the case the
// name was written in, even for an upper-case query.
TEST(SimRegistry, DeleteKeyTreeRemovesChildrenAndListingsKeepNames) {
    SimRegistry reg;
    ASSERT_TRUE(RegWriteString(reg, Hive::CurrentUser, "Software\\Korvel\\Setup\\Deep", "A", "1"));
    ASSERT_TRUE(RegWriteString(reg, Hive::CurrentUser, "Software\\Korvel\\Setup", "DriverList", "1"));
    auto names = reg.ValueNames(Hive::CurrentUser, "SOFTWARE\\KORVEL\\SETUP", RegView::Default);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "DriverList");
    // The tree delete takes the children and keeps the parent Korvel. A second delete finds no key
    // and returns false.
    EXPECT_TRUE(reg.DeleteKeyTree(Hive::CurrentUser, "software\\korvel\\setup", RegView::Default));
    EXPECT_FALSE(reg.KeyExists(Hive::CurrentUser, "Software\\Korvel\\Setup\\Deep", RegView::Default));
    EXPECT_TRUE(reg.KeyExists(Hive::CurrentUser, "Software\\Korvel", RegView::Default));
    EXPECT_FALSE(reg.DeleteKeyTree(Hive::CurrentUser, "Software\\Korvel\\Setup", RegView::Default));
}

// Redirection is per thread and comes back on once the last guard holding it off ends, however
// the guards were handed around.
TEST(SimFiles, RedirectionGuardsRestoreOncePerThread) {
    kortest::ScopedSimMachine sim;
    // The redirection calls exist only on SimFileSystem, hence the cast.
    auto* files = dynamic_cast<SimFileSystem*>(&sim.Get().Files());
    ASSERT_NE(files, nullptr);
    {
        RedirectionOff outer = files->DisableRedirection();
        ASSERT_TRUE(outer);
        EXPECT_TRUE(files->RedirectionDisabled());
        bool otherThreadOff = true;
        // The check runs on another thread, which still sees redirection on, because the guard
        // holds it off only for the thread that made it.
        std::thread([&] { otherThreadOff = files->RedirectionDisabled(); }).join();
        EXPECT_FALSE(otherThreadOff);
        {
            // A moved-from guard tests false, and its end releases nothing; the moved guard's hold
            // ends when it leaves the block.
            RedirectionOff inner = files->DisableRedirection();
            RedirectionOff moved = std::move(inner);
            EXPECT_FALSE(inner);
            EXPECT_TRUE(moved);
        }
        EXPECT_TRUE(files->RedirectionDisabled()); // the outer guard still holds it off
        // Move-assigning outer into replaced ends replaced's own hold, and replaced now carries
        // outer's hold, so redirection stays off.
        RedirectionOff replaced = files->DisableRedirection();
        replaced = std::move(outer); // the replaced guard's hold ends here
        EXPECT_TRUE(files->RedirectionDisabled());
    }
    // Once every guard is gone, redirection is back on.
    EXPECT_FALSE(files->RedirectionDisabled());

    // With SetRedirectionFails(true), DisableRedirection returns a guard that tests false and
    // leaves redirection on.
    files->SetRedirectionFails(true);
    RedirectionOff failed = files->DisableRedirection();
    EXPECT_FALSE(failed);
    EXPECT_FALSE(files->RedirectionDisabled());
}
