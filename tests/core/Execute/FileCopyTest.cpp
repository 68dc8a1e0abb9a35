// Copies and removals of the execution engine: the COPYFILE command and its argument counts,
// exclusions, copies into themselves, vanishing sources, and folders that must never be cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Install/FileCopy.h"
#include "Module/Utility/Text.h"
#include "Platform/Sim/SimFileSystem.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kor::Files;

// Puts three files on drive D of the given machine: two at the top of D:\Src and one in its Sub
// folder. A copy with sub-folders therefore gives a different result from one without. It keeps no
// state of its own once built.
struct SourceTree {
    explicit SourceTree(kortest::ScopedSimMachine& m) {
        m.Put("D:\\Src\\a.dll", "A");
        m.Put("D:\\Src\\b.txt", "B");
        m.Put("D:\\Src\\Sub\\c.txt", "C");
    }
};

// One row of the COPYFILE table: the raw argument text, the expected result, the paths that must
// exist afterwards, and the paths that must be neither a file nor a folder.
struct CopyCase {
    const char* name;
    const char* arguments;
    bool ok;
    std::vector<const char*> present;
    std::vector<const char*> absent;
};

// Items may be separated by commas or by spaces, as the four-item row shows. An empty third item
// still fills the option slot, so in the bare-name row a.dll is the fourth item. Because it is not
// a full source path, it excludes nothing. Items past the fourth are ignored. A wildcard source
// still copies every file.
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
        // Each row gets a fresh machine. C:\Windows already exists as a folder, so the single-file
        // row copies b.txt into it instead of creating a file named Windows.
        kortest::ScopedSimMachine m;
        SourceTree tree(m);
        m.Put("C:\\Windows\\keep.txt", "");
        EXPECT_EQ(kor::RunCopyFileCommand(c.arguments), c.ok);
        for (auto* p : c.present)
            EXPECT_TRUE(Files().FileExists(p)) << p;
        // An absent path must be neither a file nor a folder, so a left-over C:\Dst\Sub folder
        // with nothing in it still fails the check.
        for (auto* p : c.absent)
            EXPECT_FALSE(Files().FileExists(p) || Files().FolderExists(p)) << p;
    }
}

// Three ways a copy could land on its own source: a destination below the source, a wildcard
// source whose folder equals the destination in another case, and a single file whose target
// resolves through "." and case back to itself. Each must return false and leave b.txt as it was.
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
    // From here on, every file read whose path contains b.txt fails. The copy of the whole tree
    // must then return false and log the file it could not copy.
    kor::SimFileSystemOf(m.Get())->Faults().FailWhenContains(kor::SimOp::FileRead, "b.txt");
    EXPECT_FALSE(kor::CopyFiles("D:\\Src", "C:\\Dst", "/E", ""));
    EXPECT_TRUE(log.Contains("cannot copy D:\\Src\\b.txt"));
    // A source folder that does not exist also fails.
    EXPECT_FALSE(kor::CopyFiles("D:\\Gone\\*.*", "C:\\Dst2", "/E", ""));
}

// Everything below a host folder but the entries under the named top-level ones.
std::map<std::string, std::string> SnapshotWithout(const std::string& folder, const std::string& left) {
    // The snapshot is keyed by paths relative to the folder, with / separators.
    auto entries = kortest::FolderSnapshot(folder);
    // The "/" suffix keeps siblings that only share a prefix. For example, with left "Dst" the
    // entries "Dst" and "Dst/Sub/c.txt" go, but "DstOld" stays.
    std::erase_if(entries, [&](const auto& e) { return e.first == left || e.first.starts_with(left + "/"); });
    return entries;
}

struct VanishCase {
    const char* name;
    kor::SimOp op;        // the call at which the source goes
    const char* at;       // ... on this path
    const char* vanishes; // what goes
    bool ok;              // a sub-folder's result is not the copy's
    const char* logged;
};

// The source changes under the copy: a file or folder disappears between the listing that named
// it and its own copy. The copy ends with a log line and writes nowhere but the destination.
TEST(CopyFiles, ASourceThatVanishesMidCopy) {
    // An empty at matches the first read of any path. In the third row, the hook fires on the
    // write that makes C:\Dst\Sub, so the source sub-folder is gone when it is listed. The copy
    // still returns true, because that sub-folder's failure does not decide the result.
    const VanishCase cases[] = {
        {"a file, as its copy begins", kor::SimOp::FileRead, "D:\\Src\\b.txt", "D:\\Src\\b.txt", false,
         "CopyFiles: cannot copy D:\\Src\\b.txt -> C:\\Dst\\b.txt"},
        {"the whole source, at its first file", kor::SimOp::FileRead, "", "D:\\Src", false,
         "CopyFiles: cannot copy"},
        {"a sub-folder, before it is entered", kor::SimOp::FileWrite, "C:\\Dst\\Sub", "D:\\Src\\Sub", true,
         "CopyFiles: cannot list D:\\Src\\Sub\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::ScopedSimMachine m;
        SourceTree tree(m);
        m.Put("C:\\Keep\\k.txt", "k");
        // Both expected states are taken before the copy runs. outside is drive C without Dst.
        // source is drive D with the vanishing part already removed. For example, "D:\Src\Sub"
        // gives rel "Src/Sub", which drops both "Src/Sub" and "Src/Sub/c.txt".
        const std::string gone = m.Host(c.vanishes);
        const auto outside = SnapshotWithout(m.Host("C:\\"), "Dst");
        auto source = kortest::FolderSnapshot(m.Host("D:\\"));
        std::erase_if(source, [&](const auto& e) {
            std::string rel = fs::relative(gone, m.Host("D:\\")).generic_string();
            return e.first == rel || e.first.starts_with(rel + "/");
        });
        bool fired = false;
        std::string at = c.at;
        // The hook never fails the operation, since it returns false. The first time a matching
        // operation is seen (compared without case), it deletes the source on the host. The copy
        // then meets the disappearance as a real race. fired keeps the deletion to one time.
        kor::SimFileSystemOf(m.Get())->Faults().FailWhen(c.op, [&](const std::string& subject) {
            if (!fired && (at.empty() || kor::EqualsNoCase(subject, at))) {
                fired = true;
                std::error_code ec;
                fs::remove_all(gone, ec);
            }
            return false;
        });
        kortest::LogCapture log;
        EXPECT_EQ(kor::CopyFiles("D:\\Src", "C:\\Dst", "/E", ""), c.ok);
        // If fired were false, no operation matched and the row would test nothing.
        EXPECT_TRUE(fired);
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        // Nothing outside C:\Dst may be written, and the source may lose only what the hook
        // removed.
        EXPECT_EQ(SnapshotWithout(m.Host("C:\\"), "Dst"), outside);
        EXPECT_EQ(kortest::FolderSnapshot(m.Host("D:\\")), source);
    }
}

// Links inside a copied tree are left out: two links back to the tree's own top would make the
// copy run on for ever (each level doubles), and one to a folder elsewhere is not the tree's.
TEST(CopyFiles, LinksInsideTheTreeAreNotFollowed) {
    kortest::ScopedSimMachine m;
    SourceTree tree(m);
    m.Put("D:\\Elsewhere\\other.txt", "o");
    const fs::path src = m.Host("D:\\Src");
    std::error_code ec;
    fs::create_directory_symlink(src, src / "loop1", ec);
    // Hosts that cannot make symbolic links skip the test instead of failing it.
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    fs::create_directory_symlink(src, src / "Sub" / "loop2", ec);
    fs::create_directory_symlink(m.Host("D:\\Elsewhere"), src / "away", ec);
    ASSERT_FALSE(ec);
    // A runaway copy is cut off: past this many writes the links go, so the test ends either way.
    int writes = 0;
    // The 200-write cap only makes sure the test ends. A copy that honours the rule writes just
    // the three tree files, which the bound of 20 below checks.
    kor::SimFileSystemOf(m.Get())->Faults().FailWhen(kor::SimOp::FileWrite, [&](const std::string&) {
        if (++writes == 200) {
            std::error_code ignored;
            fs::remove(src / "loop1", ignored);
            fs::remove(src / "Sub" / "loop2", ignored);
        }
        return false;
    });
    kortest::LogCapture log;
    EXPECT_TRUE(kor::CopyFiles("D:\\Src", "C:\\Dst", "/E", ""));
    EXPECT_LT(writes, 20);
    EXPECT_TRUE(Files().FileExists("C:\\Dst\\Sub\\c.txt"));
    for (const char* left : {"C:\\Dst\\loop1", "C:\\Dst\\Sub\\loop2", "C:\\Dst\\away"})
        EXPECT_FALSE(Files().FolderExists(left)) << left;
    // The link to a folder outside the tree is logged, and nothing is created for it in the copy.
    EXPECT_TRUE(log.Contains("CopyFiles: D:\\Src\\away is a link, not followed"));
}

// A trailing separator is accepted. An empty path and a drive root return true with nothing to
// create.
TEST(ForceFolders, MakesTheChainAndTakesRootsAndEmptyAsDone) {
    kortest::ScopedSimMachine m;
    EXPECT_TRUE(kor::ForceFolders("C:\\A\\B\\C\\"));
    EXPECT_TRUE(Files().FolderExists("C:\\A\\B\\C"));
    EXPECT_TRUE(kor::ForceFolders(""));
    EXPECT_TRUE(kor::ForceFolders("C:\\"));
}

// Every spelling is refused by both calls, including a bare drive, a different case with a
// trailing separator, and a path that resolves through ".." to the Windows folder. The files
// inside must survive.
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
    // A folder link to a full folder, one to an empty folder (which must stay as well) and a file link.
    for (bool clearOnly : {false, true}) {
        SCOPED_TRACE(clearOnly ? "ClearFolder" : "RemoveFolder");
        kortest::ScopedSimMachine m;
        m.Put("C:\\Outside\\precious.txt", "keep");
        ASSERT_TRUE(Files().CreateFolders("C:\\Empty"));
        m.Put("C:\\Temp\\Copy\\setup.exe", "");
        const fs::path copy = m.Host("C:\\Temp\\Copy");
        std::error_code ec;
        fs::create_directory_symlink(m.Host("C:\\Outside"), copy / "link", ec);
        if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
        fs::create_directory_symlink(m.Host("C:\\Empty"), copy / "empty", ec);
        fs::create_symlink(m.Host("C:\\Outside\\precious.txt"), copy / "file.txt", ec);
        ASSERT_FALSE(ec);
        EXPECT_TRUE(clearOnly ? kor::ClearFolder("C:\\Temp\\Copy") : kor::RemoveFolder("C:\\Temp\\Copy"));
        // ClearFolder keeps the folder itself; RemoveFolder deletes it.
        EXPECT_EQ(Files().FolderExists("C:\\Temp\\Copy"), clearOnly);
        EXPECT_TRUE(kortest::FolderSnapshot(copy.string()).empty());
        std::string kept;
        // The link was removed, not followed, so its target's content is untouched.
        ASSERT_TRUE(Files().ReadFile("C:\\Outside\\precious.txt", kept));
        EXPECT_EQ(kept, "keep");
        // The empty folder behind the second link must remain too, which shows the link was not
        // cleared through.
        EXPECT_TRUE(Files().FolderExists("C:\\Empty"));
    }
    kortest::ScopedSimMachine m;
    m.Put("C:\\Outside\\precious.txt", "keep");
    ASSERT_TRUE(Files().CreateFolders("C:\\Temp"));
    std::error_code ec;
    // A folder that is itself a link is not cleared through.
    fs::create_directory_symlink(m.Host("C:\\Outside"), m.Host("C:\\Temp\\Alias"), ec);
    ASSERT_FALSE(ec);
    // When the named folder is itself a link, it is refused, so the target's file stays.
    EXPECT_FALSE(kor::ClearFolder("C:\\Temp\\Alias"));
    EXPECT_TRUE(Files().FileExists("C:\\Outside\\precious.txt"));
}

// Dots are resolved, forward slashes become backslashes, and the trailing separator is dropped.
// ".." above a root stops at the root, and a relative path is joined to the simulated current
// folder, C:\. IsInsideFolder ignores case and compares whole path parts, so C:\AB is not inside
// C:\A.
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
