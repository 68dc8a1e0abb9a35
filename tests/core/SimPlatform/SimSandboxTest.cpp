// The simulated file system never reaches a host file outside its root and its mounted folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Platform/Sim/SimFileSystem.h"
#include "Platform/Sim/SimMachine.h"
#include "TestSupport.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

bool SamePlace(const std::string& host, const fs::path& expected) {
    return fs::path(host).lexically_normal() == expected.lexically_normal();
}

} // namespace

// Each path form lands inside the machine's own folders or names nothing; none reaches the host's
// own folders, whatever the current folder is.
TEST(SimSandbox, EveryPathFormMapsInsideTheMachine) {
    kortest::TempDir disc;
    SimOptions options;
    options.mounts = {{'D', disc.Path(), true}};
    kortest::ScopedSimMachine sim(options);
    SimFileSystem& files = *SimFileSystemOf(sim.Get());
    const fs::path root = sim.Root().Path();
    const fs::path d = disc.Path();
    fs::create_directories(d / "Sub");
    struct Case {
        const char* current;
        std::string path;
        fs::path where; // empty: the path names nothing
    } cases[] = {
        // Rooted without a drive: the current drive, as on Windows.
        {"C:\\Work\\", "\\tmp\\x\\victim.txt", root / "c/tmp/x/victim.txt"},
        {"C:\\Work\\", "/tmp/x/victim.txt", root / "c/tmp/x/victim.txt"},
        {"D:\\Sub\\", "\\created.log", d / "created.log"},
        {"C:\\Work\\", "D:\\created.log", d / "created.log"},
        // ".." stops at the drive's root.
        {"C:\\Work\\", "..\\..\\..\\..\\etc\\passwd", root / "c/etc/passwd"},
        {"C:\\Work\\", "C:\\..\\..\\x", root / "c/x"},
        {"D:\\", "D:\\..\\..\\escape.log", d / "escape.log"},
        // A drive's own current folder.
        {"C:\\Work\\", "C:rel.txt", root / "c/Work/rel.txt"},
        {"C:\\Work\\", "E:rel.txt", root / "e/rel.txt"},
        // Shares live in the machine's own folder; their server and share are never folded away.
        {"C:\\Work\\", "\\\\srv\\share\\a.log", root / "unc/srv/share/a.log"},
        {"C:\\Work\\", "//srv/share/../../b.log", root / "unc/srv/share/b.log"},
        {"\\\\srv\\share\\dir\\", "\\c.log", root / "unc/srv/share/c.log"},
        {"\\\\srv\\share\\dir\\", "..\\..\\d.log", root / "unc/srv/share/d.log"},
        // Verbatim names drop their prefix.
        {"C:\\Work\\", "\\\\?\\C:\\x", root / "c/x"},
        {"C:\\Work\\", "\\\\?\\UNC\\srv\\share\\e.log", root / "unc/srv/share/e.log"},
        // Devices, volumes, incomplete shares and names no file can have.
        {"C:\\Work\\", "\\\\.\\PhysicalDrive0", {}},
        {"C:\\Work\\", "\\\\.\\C:\\x", {}},
        {"C:\\Work\\", "\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x", {}},
        {"C:\\Work\\", "\\\\srv", {}},
        {"C:\\Work\\", "\\\\srv\\\\x", {}},
        {"C:\\Work\\", "\\\\..\\share\\x", {}},
        {"C:\\Work\\", "C:\\a\\D:\\x", {}},
        {"C:\\Work\\", std::string("C:\\a\0b", 6), {}},
    };
    for (const auto& c : cases) {
        if (!files.FolderExists(c.current)) {
            ASSERT_TRUE(files.CreateFolders(c.current)) << c.current;
        }
        ASSERT_TRUE(files.SetCurrentFolder(c.current)) << c.current;
        std::string host = files.HostPath(c.path);
        if (c.where.empty())
            EXPECT_EQ(host, "") << c.current << " " << c.path;
        else
            EXPECT_TRUE(SamePlace(host, c.where)) << c.current << " " << c.path << " -> " << host;
    }
}

// The current folder is kept in its Windows form, also on a share.
TEST(SimSandbox, CurrentFolderIsAWindowsPath) {
    kortest::ScopedSimMachine sim;
    IFileSystem& files = sim.Get().Files();
    ASSERT_TRUE(files.CreateFolders("\\\\Srv\\Share\\Dir"));
    ASSERT_TRUE(files.SetCurrentFolder("//srv/share/x/../dir"));
    EXPECT_EQ(files.CurrentFolder(), "\\\\srv\\share\\dir\\");
    ASSERT_TRUE(files.WriteFile("\\top.txt", "t"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(sim.Root().Path()) / "unc/Srv/Share/top.txt"));
    EXPECT_FALSE(files.SetCurrentFolder("\\\\.\\C:\\"));
    EXPECT_FALSE(files.DeleteFolderTree("\\\\srv\\share\\")); // a share's root stays, as a drive's
    EXPECT_EQ(files.CurrentFolder(), "\\\\srv\\share\\dir\\");

    SimOptions options;
    options.currentFolder = "/host/folder";
    kortest::ScopedSimMachine rooted(options);
    EXPECT_EQ(rooted.Get().Files().CurrentFolder(), "C:\\host\\folder\\");
}

// A read-only drive refuses every change and says so; reading it works.
TEST(SimSandbox, ReadOnlyDriveRefusesWrites) {
    kortest::TempDir disc;
    disc.Write("Setup.ini", "[Config]\n");
    disc.Write("Drivers/a.txt", "a");
    SimOptions options;
    options.mounts = {{'d', disc.Path(), true}};
    kortest::ScopedSimMachine sim(options);
    IFileSystem& files = sim.Get().Files();
    ASSERT_TRUE(files.WriteFile("C:\\local.txt", "l"));
    const auto before = kortest::FolderSnapshot(disc.Path());
    const struct {
        const char* name;
        std::function<bool()> call;
    } writes[] = {
        {"write", [&] { return files.WriteFile("D:\\Setup.ini", "x"); }},
        {"write new", [&] { return files.WriteFile("D:\\new.txt", "x"); }},
        {"append", [&] { return files.AppendFile("D:\\Setup.ini", "x"); }},
        {"copy to", [&] { return files.CopyFile("C:\\local.txt", "D:\\Setup.ini", false); }},
        {"delete", [&] { return files.DeleteFile("d:\\drivers\\A.TXT"); }},
        {"delete tree", [&] { return files.DeleteFolderTree("D:\\Drivers"); }},
        {"folders", [&] { return files.CreateFolders("D:\\New\\Sub"); }},
        {"stamp",
         [&] {
             return files.SetFileStamp("D:\\Setup.ini", {2001, 2, 3, 4, 5, 6});
         }},
    };
    for (const auto& w : writes) {
        kortest::LogCapture log;
        EXPECT_FALSE(w.call()) << w.name;
        EXPECT_TRUE(log.Contains("read-only")) << w.name;
    }
    EXPECT_EQ(kortest::FolderSnapshot(disc.Path()), before);

    std::string text;
    EXPECT_TRUE(files.ReadFile("D:\\DRIVERS\\a.txt", text));
    EXPECT_EQ(text, "a");
    std::vector<DirEntry> entries;
    EXPECT_TRUE(files.ListFolder("D:\\", entries));
    EXPECT_EQ(entries.size(), 2u);
    FileStamp stamp;
    EXPECT_TRUE(files.GetFileStamp("D:\\Setup.ini", stamp));
    ASSERT_TRUE(files.CopyFile("D:\\Setup.ini", "C:\\Setup.ini", false));
    EXPECT_TRUE(files.ReadFile("C:\\Setup.ini", text));
    EXPECT_EQ(text, "[Config]\n");
}

#ifndef _WIN32
// A mounted folder may hold links; only those that stay inside it are followed.
TEST(SimSandbox, LinksDoNotLeadOutOfADrive) {
    kortest::TempDir outside, drive;
    outside.Write("secret.txt", "s");
    drive.Write("Inner/kept.txt", "k");
    fs::create_directory_symlink(outside.Path(), fs::path(drive.Path()) / "out");
    fs::create_symlink(fs::path(outside.Path()) / "new.txt", fs::path(drive.Path()) / "dangling.txt");
    fs::create_symlink(fs::path(outside.Path()) / "secret.txt", fs::path(drive.Path()) / "secret.txt");
    fs::create_directory_symlink("Inner", fs::path(drive.Path()) / "alias");
    SimOptions options;
    options.mounts = {{'E', drive.Path()}};
    kortest::ScopedSimMachine sim(options);
    IFileSystem& files = sim.Get().Files();
    const auto before = kortest::FolderSnapshot(outside.Path());
    std::string text;
    EXPECT_FALSE(files.ReadFile("E:\\out\\secret.txt", text));
    EXPECT_FALSE(files.ReadFile("E:\\secret.txt", text));
    EXPECT_FALSE(files.WriteFile("E:\\out\\planted.txt", "p"));
    EXPECT_FALSE(files.WriteFile("E:\\dangling.txt", "p"));
    EXPECT_FALSE(files.AppendFile("E:\\secret.txt", "p"));
    EXPECT_FALSE(files.CreateFolders("E:\\OUT\\made"));
    EXPECT_FALSE(files.DeleteFolderTree("E:\\out"));
    EXPECT_EQ(kortest::FolderSnapshot(outside.Path()), before);
    // A link inside the drive is an ordinary name.
    EXPECT_TRUE(files.ReadFile("E:\\alias\\kept.txt", text));
    EXPECT_EQ(text, "k");
    EXPECT_TRUE(files.WriteFile("E:\\ALIAS\\added.txt", "a"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(drive.Path()) / "Inner/added.txt"));
}
#endif
