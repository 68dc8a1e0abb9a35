// Copies and removals of the execution engine: the COPYFILE command and its argument counts,
// exclusions, copies into themselves, vanishing sources, and folders that must never be cleared.
#include <gtest/gtest.h>

#include <filesystem>

#include "Install/FileCopy.h"
#include "Platform/Sim/SimFileSystem.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kor::Files;

struct SourceTree {
    explicit SourceTree(kortest::ScopedSimMachine& m) {
        m.Put("D:\\Src\\a.dll", "A");
        m.Put("D:\\Src\\b.txt", "B");
        m.Put("D:\\Src\\Sub\\c.txt", "C");
    }
};

struct CopyCase {
    const char* name;
    const char* arguments;
    bool ok;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

TEST(CopyFileCommand, ArgumentCountsOptionsAndExclusions) {
    const CopyCase cases[] = {
        {"one argument", "D:\\Src", false, {}, {"C:\\Dst\\a.dll"}},
        {"nothing", "", false, {}, {"C:\\Dst\\a.dll"}},
        {"unclosed quote runs to the end", "\"D:\\Src,C:\\Dst", false, {}, {"C:\\Dst\\a.dll"}},
        {"two: files only", "D:\\Src,C:\\Dst", true, {"C:\\Dst\\a.dll", "C:\\Dst\\b.txt"}, {"C:\\Dst\\Sub"}},
        {"three: with sub-folders",
         "D:\\Src,C:\\Dst,/e",
         true,
         {"C:\\Dst\\b.txt", "C:\\Dst\\Sub\\c.txt"},
         {}},
        {"four: exclusion in another case",
         "D:\\Src C:\\Dst /E d:\\src\\A.DLL",
         true,
         {"C:\\Dst\\b.txt"},
         {"C:\\Dst\\a.dll"}},
        {"bare name excludes nothing", "D:\\Src,C:\\Dst,,a.dll", true, {"C:\\Dst\\a.dll"}, {}},
        {"excluded folder", "D:\\Src,C:\\Dst,/E,D:\\Src\\Sub", true, {"C:\\Dst\\a.dll"}, {"C:\\Dst\\Sub"}},
        {"fifth item ignored", "D:\\Src,C:\\Dst,/E,,C:\\Other", true, {"C:\\Dst\\Sub\\c.txt"}, {"C:\\Other"}},
        {"pattern is no filter", "D:\\Src\\*.txt,C:\\Dst", true, {"C:\\Dst\\a.dll", "C:\\Dst\\b.txt"}, {}},
        {"single file into a folder", "D:\\Src\\b.txt,C:\\Windows", true, {"C:\\Windows\\b.txt"}, {}},
        {"single file to a name", "D:\\Src\\b.txt,C:\\New.txt", true, {"C:\\New.txt"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::ScopedSimMachine m;
        SourceTree tree(m);
        m.Put("C:\\Windows\\keep.txt", "");
        EXPECT_EQ(kor::RunCopyFileCommand(c.arguments), c.ok);
        for (auto* p : c.present)
            EXPECT_TRUE(Files().FileExists(p)) << p;
        for (auto* p : c.absent)
            EXPECT_FALSE(Files().FileExists(p) || Files().FolderExists(p)) << p;
    }
}

TEST(CopyFiles, NeverCopiesIntoItself) {
    kortest::ScopedSimMachine m;
    SourceTree tree(m);
    kortest::LogCapture log;
    EXPECT_FALSE(kor::CopyFiles("D:\\Src", "D:\\Src\\Sub\\Copy", "/E", ""));
    EXPECT_FALSE(kor::CopyFiles("D:\\Src\\*.*", "d:\\src", "/E", ""));
    EXPECT_FALSE(kor::CopyOneFile("D:\\Src\\b.txt", "D:\\SRC\\.\\b.txt", ""));
    EXPECT_FALSE(Files().FolderExists("D:\\Src\\Sub\\Copy"));
    std::string b;
    ASSERT_TRUE(Files().ReadFile("D:\\Src\\b.txt", b));
    EXPECT_EQ(b, "B");
    EXPECT_TRUE(log.Contains("lies inside"));
    EXPECT_TRUE(log.Contains("is its own target"));
}

TEST(CopyFiles, ASourceThatCannotBeReadStopsTheCopyWithALogLine) {
    kortest::ScopedSimMachine m;
    SourceTree tree(m);
    kortest::LogCapture log;
    kor::SimFileSystemOf(m.Get())->Faults().FailWhenContains(kor::SimOp::FileRead, "b.txt");
    EXPECT_FALSE(kor::CopyFiles("D:\\Src", "C:\\Dst", "/E", ""));
    EXPECT_TRUE(log.Contains("cannot copy D:\\Src\\b.txt"));
    EXPECT_FALSE(kor::CopyFiles("D:\\Gone\\*.*", "C:\\Dst2", "/E", ""));
}

TEST(ForceFolders, MakesTheChainAndTakesRootsAndEmptyAsDone) {
    kortest::ScopedSimMachine m;
    EXPECT_TRUE(kor::ForceFolders("C:\\A\\B\\C\\"));
    EXPECT_TRUE(Files().FolderExists("C:\\A\\B\\C"));
    EXPECT_TRUE(kor::ForceFolders(""));
    EXPECT_TRUE(kor::ForceFolders("C:\\"));
}

TEST(ClearFolder, RefusesRootsTheWindowsFolderAndTheProfile) {
    kortest::ScopedSimMachine m;
    m.Put("C:\\Windows\\win.ini", "");
    m.Put("C:\\Users\\User\\Desktop\\note.txt", "");
    m.Put("C:\\Work\\x.txt", "");
    kortest::LogCapture log;
    for (const char* folder : {"C:\\", "C:", "C:\\Windows", "c:\\windows\\", "C:\\Users", "C:\\Users\\User",
                               "C:\\Work\\..\\Windows"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(kor::ClearFolder(folder));
        EXPECT_FALSE(kor::RemoveFolder(folder));
    }
    EXPECT_TRUE(Files().FileExists("C:\\Windows\\win.ini"));
    EXPECT_TRUE(Files().FileExists("C:\\Users\\User\\Desktop\\note.txt"));
    EXPECT_TRUE(log.Contains("ClearFolder refused: C:\\"));
    // Folders inside the profile are the user's own to clear.
    EXPECT_TRUE(kor::RemoveFolder("C:\\Work"));
    EXPECT_FALSE(Files().FolderExists("C:\\Work"));
}

TEST(ClearFolder, RemovesALinkInsideWithoutFollowingIt) {
    kortest::ScopedSimMachine m;
    m.Put("C:\\Outside\\precious.txt", "keep");
    m.Put("C:\\Temp\\Copy\\setup.exe", "");
    std::error_code ec;
    fs::create_directory_symlink(m.Host("C:\\Outside"), fs::path(m.Host("C:\\Temp\\Copy")) / "link", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    EXPECT_TRUE(kor::RemoveFolder("C:\\Temp\\Copy"));
    EXPECT_FALSE(Files().FolderExists("C:\\Temp\\Copy"));
    EXPECT_TRUE(Files().FileExists("C:\\Outside\\precious.txt"));
    // A folder that is itself a link is not cleared through.
    fs::create_directory_symlink(m.Host("C:\\Outside"), m.Host("C:\\Temp\\Alias"), ec);
    ASSERT_FALSE(ec);
    EXPECT_FALSE(kor::ClearFolder("C:\\Temp\\Alias"));
    EXPECT_TRUE(Files().FileExists("C:\\Outside\\precious.txt"));
}

TEST(FullPathOf, ResolvesDotsSeparatorsAndTheCurrentFolder) {
    kortest::ScopedSimMachine m;
    EXPECT_EQ(kor::FullPathOf("C:\\a\\.\\b\\..\\c\\"), "C:\\a\\c");
    EXPECT_EQ(kor::FullPathOf("D:/x/y"), "D:\\x\\y");
    EXPECT_EQ(kor::FullPathOf("C:\\..\\.."), "C:\\");
    EXPECT_EQ(kor::FullPathOf("sub\\f.txt"), "C:\\sub\\f.txt");
    EXPECT_TRUE(kor::IsInsideFolder("c:\\A\\B", "C:\\a"));
    EXPECT_FALSE(kor::IsInsideFolder("C:\\AB", "C:\\A"));
}

} // namespace
