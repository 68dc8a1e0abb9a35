// The file seam: Windows path semantics, sizes, folders, copies, stamps and attributes.
#include <gtest/gtest.h>

#include <algorithm>

#include "ContractSides.h"
#include "Platform/Files.h"

namespace kortest {
namespace {

using kor::DirEntry;
using kor::FileStamp;

// Windows attribute bits: read-only, hidden and directory.
constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kFolder = 0x10;

// Bytes that differ from their neighbours, so a piece from the wrong offset shows.
std::string Pattern(size_t size) {
    // The char cast keeps i * 7 modulo 256, so the bytes run 0, 7, 14 and so on; i = 37 gives 259,
    // stored as 3.
    std::string out;
    for (size_t i = 0; i < size; ++i)
        out += static_cast<char>(i * 7);
    return out;
}

// Each test gets its own SideMachine, and so a fresh scratch folder that is deleted with the
// fixture.
class FilesContract : public ::testing::TestWithParam<Side> {
protected:
    SideMachine dir{GetParam()};
    kor::IFileSystem& fs = dir.Get().Files();
};

TEST_P(FilesContract, WritesReadsAndAppendsUnicodeNames) {
    // Besides plain names, these are UTF-8 names with multi-byte characters and a name with a
    // space. The literal is split so that the "e" is not read as part of the preceding hex escape.
    const std::string names[] = {"plain.txt",
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e.ini",
                                 "\xE6\x97\xA5\xE6\x9C\xAC.txt", "with space.txt"};
    for (const auto& name : names) {
        std::string path = dir / name;
        ASSERT_TRUE(fs.WriteFile(path, "first\r\n")) << name;
        // The length 7 keeps the embedded NUL: 7 bytes written plus 7 appended gives the 14
        // checked below.
        ASSERT_TRUE(fs.AppendFile(path, std::string("second\0", 7))) << name;
        std::string back;
        ASSERT_TRUE(fs.ReadFile(path, back)) << name;
        EXPECT_EQ(back, std::string("first\r\nsecond\0", 14)) << name;
        EXPECT_EQ(fs.FileSize(path), 14) << name;
        EXPECT_TRUE(fs.FileExists(path)) << name;
        EXPECT_FALSE(fs.FolderExists(path)) << name;
    }
    std::vector<DirEntry> entries;
    ASSERT_TRUE(fs.ListFolder(dir.Scratch(), entries));
    std::vector<std::string> listed;
    for (const auto& e : entries)
        listed.push_back(e.name);
    for (const auto& name : names)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
    // Names match without regard to case; a write replaces the whole content.
    std::string back;
    // Writing under an upper-case name must replace the file stored in lower case.
    ASSERT_TRUE(fs.WriteFile(dir / "PLAIN.TXT", "new"));
    ASSERT_TRUE(fs.ReadFile(dir / "plain.txt", back));
    EXPECT_EQ(back, "new");
}

TEST_P(FilesContract, MissingFilesAndFoldersInPlaceOfFilesFail) {
    std::string missing = dir / "missing.txt";
    std::string out = "stale";
    EXPECT_FALSE(fs.FileExists(missing));
    EXPECT_FALSE(fs.ReadFile(missing, out));
    EXPECT_EQ(fs.FileSize(missing), -1);
    EXPECT_FALSE(fs.DeleteFile(missing));
    EXPECT_FALSE(fs.CopyFile(missing, dir / "copy.txt", false));
    EXPECT_FALSE(fs.FileExists(dir / "copy.txt"));
    // A folder where a file is expected.
    EXPECT_FALSE(fs.ReadFile(dir.Scratch(), out));
    EXPECT_EQ(fs.FileSize(dir.Scratch()), -1);
    EXPECT_FALSE(fs.FileExists(dir.Scratch()));
    EXPECT_FALSE(fs.DeleteFile(dir.Scratch()));
    std::vector<DirEntry> entries;
    EXPECT_FALSE(fs.ListFolder(dir / "nope", entries));
    EXPECT_FALSE(fs.WriteFile(dir / "nope\\file.txt", "x")); // no folder is made on the way
}

TEST_P(FilesContract, TrailingSeparatorsNameFoldersOnly) {
    ASSERT_TRUE(fs.WriteFile(dir / "f.txt", "x"));
    // Both backslash and slash are accepted as a trailing separator on a folder.
    EXPECT_TRUE(fs.FolderExists(dir.Scratch() + "\\"));
    EXPECT_TRUE(fs.FolderExists(dir.Scratch() + "/"));
    EXPECT_FALSE(fs.FileExists(dir / "f.txt\\"));
    std::vector<DirEntry> withSep, without;
    ASSERT_TRUE(fs.ListFolder(dir.Scratch() + "\\", withSep));
    ASSERT_TRUE(fs.ListFolder(dir.Scratch(), without));
    // The folder holds only f.txt, listed the same way with or without the separator.
    EXPECT_EQ(withSep.size(), 1u);
    EXPECT_EQ(without.size(), 1u);
}

TEST_P(FilesContract, ReadFileRespectsTheSizeLimit) {
    ASSERT_TRUE(fs.WriteFile(dir / "ten.bin", "0123456789"));
    std::string out;
    // The limit is inclusive: ten bytes read under a limit of 10 but fail under 9, and an empty
    // file reads under a limit of 0.
    EXPECT_TRUE(fs.ReadFile(dir / "ten.bin", out, 10));
    EXPECT_EQ(out, "0123456789");
    EXPECT_FALSE(fs.ReadFile(dir / "ten.bin", out, 9));
    ASSERT_TRUE(fs.WriteFile(dir / "empty.bin", ""));
    EXPECT_TRUE(fs.ReadFile(dir / "empty.bin", out, 0));
    EXPECT_TRUE(out.empty());
}

TEST_P(FilesContract, ReaderGivesTheFileInPiecesThenItsEnd) {
    const std::string content = Pattern(5000);
    ASSERT_TRUE(fs.WriteFile(dir / "pieces.bin", content));
    auto reader = fs.OpenRead(dir / "pieces.bin");
    ASSERT_TRUE(reader);
    std::string back;
    char piece[1024];
    int64_t n = 0;
    // 5000 bytes in 1024-byte pieces arrive as four full pieces and one of 904, then Read returns
    // 0 to mark the end.
    while ((n = reader->Read(piece, sizeof piece)) > 0) {
        EXPECT_LE(n, static_cast<int64_t>(sizeof piece));
        back.append(piece, static_cast<size_t>(n));
    }
    EXPECT_EQ(n, 0);
    EXPECT_EQ(back, content);
    EXPECT_EQ(reader->Read(piece, sizeof piece), 0); // stays at the end
    // A missing file and a folder both give no reader.
    EXPECT_FALSE(fs.OpenRead(dir / "missing.bin"));
    ASSERT_TRUE(fs.CreateFolders(dir / "folder"));
    EXPECT_FALSE(fs.OpenRead(dir / "folder"));
}

TEST_P(FilesContract, ReaderSeeksAnywhereAndKnowsTheSize) {
    const std::string content = Pattern(5000);
    ASSERT_TRUE(fs.WriteFile(dir / "seek.bin", content));
    auto reader = fs.OpenRead(dir / "seek.bin");
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Size(), 5000);
    char piece[16];
    // The seeks go forward, back to 0, then to the middle; 4990 + 10 reads exactly to the last
    // byte.
    for (uint64_t at : {4990u, 0u, 2500u}) {
        ASSERT_TRUE(reader->Seek(at)) << at;
        ASSERT_EQ(reader->Read(piece, 10), 10) << at;
        EXPECT_EQ(std::string(piece, 10), content.substr(at, 10)) << at;
    }
    // After the end: reads give nothing, and a seek back still works.
    ASSERT_TRUE(reader->Seek(4995));
    // Only 5 bytes remain after offset 4995, so the 16-byte request returns 5.
    EXPECT_EQ(reader->Read(piece, sizeof piece), 5);
    EXPECT_EQ(reader->Read(piece, sizeof piece), 0);
    ASSERT_TRUE(reader->Seek(1));
    ASSERT_EQ(reader->Read(piece, 1), 1);
    EXPECT_EQ(piece[0], content[1]);
}

TEST_P(FilesContract, WriterWritesInPiecesReplacesOrAppends) {
    const std::string path = dir / "w.bin";
    // Old content longer than the new content proves that opening without append truncates the
    // file.
    ASSERT_TRUE(fs.WriteFile(path, "old content, longer than the new"));
    auto writer = fs.OpenWrite(path, false);
    ASSERT_TRUE(writer);
    std::string expected;
    // 300 pieces of 1000 to 1299 bytes, each with a letter cycling from a to z, total 300000 +
    // 44850 = 344850 bytes.
    for (int i = 0; i < 300; ++i) {
        std::string piece(1000 + i, static_cast<char>('a' + i % 26));
        ASSERT_TRUE(writer->Write(piece.data(), piece.size())) << i;
        expected += piece;
    }
    EXPECT_TRUE(writer->Close());
    EXPECT_FALSE(writer->Write("x", 1)); // closed
    std::string back;
    ASSERT_TRUE(fs.ReadFile(path, back));
    EXPECT_TRUE(back == expected) << back.size() << " bytes";

    auto appender = fs.OpenWrite(path, true);
    ASSERT_TRUE(appender);
    ASSERT_TRUE(appender->Write("tail", 4));
    EXPECT_TRUE(appender->Close());
    // Appending "tail" grows the file by exactly 4 bytes past the pieces.
    EXPECT_EQ(fs.FileSize(path), static_cast<int64_t>(expected.size() + 4));

    auto fresh = fs.OpenWrite(dir / "new.bin", true); // append makes a missing file
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->Close());
    EXPECT_EQ(fs.FileSize(dir / "new.bin"), 0);
    EXPECT_FALSE(fs.OpenWrite(dir / "nope\\f.bin", false)); // no folder is made on the way
    ASSERT_TRUE(fs.CreateFolders(dir / "folder"));
    EXPECT_FALSE(fs.OpenWrite(dir / "folder", false));
}

// Windows refuses to write into a read-only file and to create anew over a hidden or system one;
// clearing the bits lets every write through.
TEST_P(FilesContract, BlockingAttributesRefuseWritesUntilCleared) {
    // Windows system attribute bit.
    constexpr uint32_t kSystem = 0x4;
    struct Case {
        const char* name;
        uint32_t attributes;
        bool replaceRefused, appendRefused;
    };
    // Read-only refuses both replacing and appending; hidden and system refuse only replacement,
    // so opening them for append still works.
    const Case cases[] = {
        {"ro.txt", kReadOnly, true, true},
        {"hidden.txt", kHidden, true, false},
        {"system.txt", kSystem, true, false},
        {"all.txt", kReadOnly | kHidden | kSystem, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        ASSERT_TRUE(fs.WriteFile(path, "keep"));
        // The FileStamp fields run year, month, day, hour, minute, second, attributes, matching
        // the comparison in the stamp test.
        ASSERT_TRUE(fs.SetFileStamp(path, {2001, 7, 3, 4, 5, 6, c.attributes}));
        // Wine, run as root here, refuses neither: root writes read-only files, and the hidden bit
        // is not checked on create. So the refusals are checked on the simulated side only.
        if (!dir.IsReal()) {
            EXPECT_EQ(fs.WriteFile(path, "new"), !c.replaceRefused);
            EXPECT_EQ(fs.OpenWrite(path, false) != nullptr, !c.replaceRefused);
            EXPECT_EQ(fs.OpenWrite(path, true) != nullptr, !c.appendRefused);
        }

        // After clearing, none of the three bits may remain, and a replace followed by an append
        // must give "new" + "er".
        EXPECT_TRUE(fs.ClearBlockingAttributes(path));
        FileStamp got;
        ASSERT_TRUE(fs.GetFileStamp(path, got));
        EXPECT_EQ(got.attributes & (kReadOnly | kHidden | kSystem), 0u);
        EXPECT_TRUE(fs.WriteFile(path, "new"));
        auto writer = fs.OpenWrite(path, true);
        ASSERT_TRUE(writer);
        EXPECT_TRUE(writer->Write("er", 2));
        EXPECT_TRUE(writer->Close());
        std::string back;
        ASSERT_TRUE(fs.ReadFile(path, back));
        EXPECT_EQ(back, "newer");
    }
    // Clearing attributes on a missing file still reports success.
    EXPECT_TRUE(fs.ClearBlockingAttributes(dir / "missing.txt"));
}

TEST_P(FilesContract, CreateFoldersMakesEveryParent) {
    // Backslashes, slashes with a trailing separator, and a doubled separator must all resolve to
    // nested folders.
    const std::string cases[] = {dir / "a\\b\\c", dir / "d/e/f/", dir / "g\\\\h\\"};
    for (const auto& path : cases) {
        EXPECT_TRUE(fs.CreateFolders(path)) << path;
        EXPECT_TRUE(fs.FolderExists(path)) << path;
        // Creating folders that already exist also succeeds.
        EXPECT_TRUE(fs.CreateFolders(path)) << path << " (again)";
    }
    // A file in the way of a folder.
    ASSERT_TRUE(fs.WriteFile(dir / "file", "x"));
    // A file standing where a folder or a parent folder should be makes CreateFolders fail.
    EXPECT_FALSE(fs.CreateFolders(dir / "file\\sub"));
    EXPECT_FALSE(fs.CreateFolders(dir / "file"));
}

TEST_P(FilesContract, ListFolderReportsKindAndSize) {
    ASSERT_TRUE(fs.CreateFolders(dir / "sub"));
    ASSERT_TRUE(fs.WriteFile(dir / "five.txt", "12345"));
    std::vector<DirEntry> entries;
    ASSERT_TRUE(fs.ListFolder(dir.Scratch(), entries));
    ASSERT_EQ(entries.size(), 2u);
    // Sorted by name, because the listing order is not part of what is checked.
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    EXPECT_EQ(entries[0].name, "five.txt");
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isFolder);
    std::vector<DirEntry> empty;
    EXPECT_TRUE(fs.ListFolder(dir / "sub", empty));
    EXPECT_TRUE(empty.empty());
}

TEST_P(FilesContract, CopyHonoursFailIfExists) {
    ASSERT_TRUE(fs.WriteFile(dir / "src", "new"));
    ASSERT_TRUE(fs.WriteFile(dir / "dst", "old"));
    EXPECT_FALSE(fs.CopyFile(dir / "src", dir / "dst", true));
    std::string out;
    ASSERT_TRUE(fs.ReadFile(dir / "dst", out));
    EXPECT_EQ(out, "old");
    EXPECT_TRUE(fs.CopyFile(dir / "src", dir / "dst", false));
    ASSERT_TRUE(fs.ReadFile(dir / "dst", out));
    EXPECT_EQ(out, "new");
    EXPECT_TRUE(fs.CopyFile(dir / "src", dir / "fresh", true));
    EXPECT_EQ(fs.FileSize(dir / "fresh"), 3);
}

TEST_P(FilesContract, DeleteFolderTreeRemovesContentButNeverARoot) {
    ASSERT_TRUE(fs.CreateFolders(dir / "t\\x\\y"));
    ASSERT_TRUE(fs.WriteFile(dir / "t\\x\\y\\f", "1"));
    ASSERT_TRUE(fs.WriteFile(dir / "t\\g", "2"));
    // A trailing separator is accepted; deleting the folder again fails because it is gone.
    EXPECT_TRUE(fs.DeleteFolderTree(dir / "t\\"));
    EXPECT_FALSE(fs.FolderExists(dir / "t"));
    EXPECT_FALSE(fs.DeleteFolderTree(dir / "t"));
    EXPECT_FALSE(fs.DeleteFolderTree("C:\\"));
    EXPECT_FALSE(fs.DeleteFolderTree(""));
    ASSERT_TRUE(fs.SetCurrentFolder("C:\\"));
    EXPECT_FALSE(fs.DeleteFolderTree("."));
    EXPECT_TRUE(fs.FolderExists(dir.Scratch()));
    EXPECT_TRUE(fs.FolderExists("C:\\"));
    // A file is no folder tree.
    ASSERT_TRUE(fs.WriteFile(dir / "f", "1"));
    EXPECT_FALSE(fs.DeleteFolderTree(dir / "f"));
    EXPECT_TRUE(fs.FileExists(dir / "f"));
}

TEST_P(FilesContract, StampSetsLocalTimeAndAttributes) {
    ASSERT_TRUE(fs.WriteFile(dir / "f.txt", "x"));
    ASSERT_TRUE(fs.CreateFolders(dir / "sub"));
    // Wine keeps no read-only bit on folders, so the folder gets another attribute.
    struct Case {
        const char* name;
        FileStamp stamp;
        bool folder;
    };
    const Case cases[] = {
        {"f.txt", {2001, 7, 3, 4, 5, 6, kReadOnly}, false},
        {"sub", {2001, 7, 3, 4, 5, 6, kHidden}, true},
        {"f.txt", {1999, 12, 31, 23, 59, 58, kHidden}, false}, // winter time, new bits
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fs.SetFileStamp(dir / c.name, c.stamp)) << c.name;
        FileStamp got;
        ASSERT_TRUE(fs.GetFileStamp(dir / c.name, got)) << c.name;
        // Only the requested bits are checked, so a side may keep further bits set; the folder bit
        // must match the kind.
        EXPECT_EQ(got.attributes & c.stamp.attributes, c.stamp.attributes) << c.name;
        EXPECT_EQ((got.attributes & kFolder) != 0, c.folder) << c.name;
        // All six time fields are compared in one vector, so a mismatch prints all of them
        // together.
        EXPECT_EQ(std::vector<int>({got.year, got.month, got.day, got.hour, got.minute, got.second}),
                  std::vector<int>({c.stamp.year, c.stamp.month, c.stamp.day, c.stamp.hour, c.stamp.minute,
                                    c.stamp.second}))
            << c.name;
    }
    FileStamp none;
    // Month 13 is invalid, and a missing path cannot be stamped or read.
    EXPECT_FALSE(fs.SetFileStamp(dir / "f.txt", FileStamp{2001, 13, 1}));
    EXPECT_FALSE(fs.SetFileStamp(dir / "missing", FileStamp{}));
    EXPECT_FALSE(fs.GetFileStamp(dir / "missing", none));
    // Read-only content does not stop the tree from going.
    ASSERT_TRUE(fs.SetFileStamp(dir / "f.txt", {2001, 7, 3, 4, 5, 6, kReadOnly}));
    // A read-only file inside the tree must not block deleting the whole scratch folder.
    EXPECT_TRUE(fs.DeleteFolderTree(dir.Scratch()));
    EXPECT_FALSE(fs.FolderExists(dir.Scratch()));
}

TEST_P(FilesContract, RelativePathsResolveAgainstTheCurrentFolder) {
    std::string before = fs.CurrentFolder();
    ASSERT_FALSE(before.empty());
    // The current folder is reported with a trailing backslash.
    EXPECT_EQ(before.back(), '\\');
    ASSERT_TRUE(fs.SetCurrentFolder(dir.Scratch()));
    EXPECT_EQ(fs.CurrentFolder(), dir.Scratch() + "\\");
    EXPECT_TRUE(fs.WriteFile("rel.txt", "r"));
    EXPECT_TRUE(fs.FileExists(dir / "rel.txt"));
    EXPECT_TRUE(fs.CreateFolders("r1\\r2"));
    EXPECT_TRUE(fs.FolderExists(dir / "r1\\r2"));
    // ".." is resolved, so the path leads back to the scratch folder.
    EXPECT_TRUE(fs.FileExists("r1\\..\\rel.txt"));
    EXPECT_FALSE(fs.SetCurrentFolder(dir / "missing"));
    // A failed change leaves the current folder where it was.
    EXPECT_EQ(fs.CurrentFolder(), dir.Scratch() + "\\");
    ASSERT_TRUE(fs.SetCurrentFolder(before)); // the scratch folder must be deletable
}

// One instantiation per file side, named by SideName.
INSTANTIATE_TEST_SUITE_P(Machines, FilesContract, ::testing::ValuesIn(FileSides()),
                         [](const auto& info) { return SideName(info.param); });

} // namespace
} // namespace kortest
