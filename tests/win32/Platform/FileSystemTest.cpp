/*
 * Tests the Win32 IFileSystem from MakeWin32FileSystem against real files in a kortest::WinScratch
 * folder that the Win32Files fixture builds for every test. Paths are formed with dir / name, and
 * results are checked through the interface or, where it offers no reader, through raw Win32 calls
 * such as GetFileAttributesExW. The cases cover UTF-8 names, binary contents with embedded NULs,
 * missing paths, trailing separators, read limits, folder creation and deletion, timestamps and
 * attributes, relative paths and the redirection switch. A test that changes process-wide state,
 * such as the current folder, puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "WinTestSupport.h"

namespace kor {
namespace {

// GoogleTest makes a new fixture object for each test, so no two tests share fs or dir.
class Win32Files : public ::testing::Test {
protected:
    std::unique_ptr<IFileSystem> fs = MakeWin32FileSystem();
    // dir / name joins a name onto the scratch folder. Path() gives the folder itself with no
    // trailing separator, which is why the current-folder test appends one before comparing.
    kortest::WinScratch dir;
};

TEST_F(Win32Files, WritesReadsAndAppendsUnicodeNames) {
    // The middle two names are non-ASCII UTF-8 byte sequences, and the last contains a space. Each
    // name has to survive the round trip through the wide-character API unchanged.
    const std::string names[] = {"plain.txt",
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e.ini",
                                 "\xE6\x97\xA5\xE6\x9C\xAC.txt", "with space.txt"};
    for (const auto& name : names) {
        std::string path = dir / name;
        ASSERT_TRUE(fs->WriteFile(path, "first\r\n")) << name;
        // The appended part is built with an explicit length of 7 so that its trailing NUL is
        // kept. The expected total of 14 bytes is "first\r\n" (7) plus "second\0" (7), which also
        // shows that no newline translation takes place.
        ASSERT_TRUE(fs->AppendFile(path, std::string("second\0", 7))) << name;
        std::string back;
        ASSERT_TRUE(fs->ReadFile(path, back)) << name;
        EXPECT_EQ(back, std::string("first\r\nsecond\0", 14)) << name;
        EXPECT_EQ(fs->FileSize(path), 14) << name;
        EXPECT_TRUE(fs->FileExists(path)) << name;
        EXPECT_FALSE(fs->FolderExists(path)) << name;
    }
    std::vector<DirEntry> entries;
    // The listing has to return each name in exactly the UTF-8 form it was written in; a name
    // mangled by the conversion would not be found.
    ASSERT_TRUE(fs->ListFolder(dir.Path(), entries));
    std::vector<std::string> listed;
    for (const auto& e : entries)
        listed.push_back(e.name);
    for (const auto& name : names)
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
}

// A failed ReadFile must leave the out string empty rather than "stale". FileSize reports -1 for
// anything that is not a readable file, and a folder does not count as a file for ReadFile,
// FileSize or FileExists.
TEST_F(Win32Files, MissingFilesAndFoldersInPlaceOfFilesFail) {
    std::string missing = dir / "missing.txt";
    std::string out = "stale";
    EXPECT_FALSE(fs->FileExists(missing));
    EXPECT_FALSE(fs->ReadFile(missing, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(fs->FileSize(missing), -1);
    EXPECT_FALSE(fs->DeleteFile(missing));
    EXPECT_FALSE(fs->CopyFile(missing, dir / "copy.txt", false));
    // A folder where a file is expected.
    EXPECT_FALSE(fs->ReadFile(dir.Path(), out));
    EXPECT_EQ(fs->FileSize(dir.Path()), -1);
    EXPECT_FALSE(fs->FileExists(dir.Path()));
    std::vector<DirEntry> entries;
    EXPECT_FALSE(fs->ListFolder(dir / "nope", entries));
}

// A trailing separator of either kind still names an existing folder, but it makes a file path
// count as missing. Listing the folder with or without the separator gives the same single entry,
// f.txt.
TEST_F(Win32Files, TrailingSeparatorsNameFoldersOnly) {
    ASSERT_TRUE(fs->WriteFile(dir / "f.txt", "x"));
    EXPECT_TRUE(fs->FolderExists(dir.Path() + "\\"));
    EXPECT_TRUE(fs->FolderExists(dir.Path() + "/"));
    EXPECT_FALSE(fs->FileExists(dir / "f.txt\\"));
    std::vector<DirEntry> withSep, without;
    ASSERT_TRUE(fs->ListFolder(dir.Path() + "\\", withSep));
    ASSERT_TRUE(fs->ListFolder(dir.Path(), without));
    EXPECT_EQ(withSep.size(), 1u);
    EXPECT_EQ(without.size(), 1u);
}

TEST_F(Win32Files, ReadFileRespectsTheSizeLimit) {
    ASSERT_TRUE(fs->WriteFile(dir / "ten.bin", "0123456789"));
    std::string out;
    // The limit is inclusive: a 10-byte file reads under a limit of 10 but fails under 9, and an
    // empty file reads under a limit of 0.
    EXPECT_TRUE(fs->ReadFile(dir / "ten.bin", out, 10));
    EXPECT_FALSE(fs->ReadFile(dir / "ten.bin", out, 9));
    ASSERT_TRUE(fs->WriteFile(dir / "empty.bin", ""));
    EXPECT_TRUE(fs->ReadFile(dir / "empty.bin", out, 0));
    EXPECT_TRUE(out.empty());
}

TEST_F(Win32Files, CreateFoldersMakesEveryParent) {
    // The three paths use backslashes, forward slashes with a trailing separator, and a doubled
    // separator. Every missing parent must be created, and a second call on a folder that already
    // exists must succeed too.
    const std::string cases[] = {dir / "a\\b\\c", dir / "d/e/f/", dir / "g\\\\h\\"};
    for (const auto& path : cases) {
        EXPECT_TRUE(fs->CreateFolders(path)) << path;
        EXPECT_TRUE(fs->FolderExists(path)) << path;
        EXPECT_TRUE(fs->CreateFolders(path)) << path << " (again)";
    }
    // A file in the way of a folder.
    ASSERT_TRUE(fs->WriteFile(dir / "file", "x"));
    // Here "file" is a regular file, so no folder can be created beneath it.
    EXPECT_FALSE(fs->CreateFolders(dir / "file\\sub"));
}

TEST_F(Win32Files, ListFolderReportsKindAndSize) {
    ASSERT_TRUE(fs->CreateFolders(dir / "sub"));
    ASSERT_TRUE(fs->WriteFile(dir / "five.txt", "12345"));
    std::vector<DirEntry> entries;
    ASSERT_TRUE(fs->ListFolder(dir.Path(), entries));
    // Exactly two entries, so the listing contains no "." or ".." entries. The test sorts by name
    // because it relies on no particular listing order.
    ASSERT_EQ(entries.size(), 2u);
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
    EXPECT_EQ(entries[0].name, "five.txt");
    EXPECT_FALSE(entries[0].isFolder);
    EXPECT_EQ(entries[0].size, 5u);
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isFolder);
    std::vector<DirEntry> empty;
    EXPECT_TRUE(fs->ListFolder(dir / "sub", empty));
    EXPECT_TRUE(empty.empty());
}

TEST_F(Win32Files, CopyHonoursFailIfExists) {
    ASSERT_TRUE(fs->WriteFile(dir / "src", "new"));
    ASSERT_TRUE(fs->WriteFile(dir / "dst", "old"));
    // With failIfExists set the copy fails and dst keeps "old"; without it the copy overwrites dst
    // with "new".
    EXPECT_FALSE(fs->CopyFile(dir / "src", dir / "dst", true));
    std::string out;
    ASSERT_TRUE(fs->ReadFile(dir / "dst", out));
    EXPECT_EQ(out, "old");
    EXPECT_TRUE(fs->CopyFile(dir / "src", dir / "dst", false));
    ASSERT_TRUE(fs->ReadFile(dir / "dst", out));
    EXPECT_EQ(out, "new");
}

TEST_F(Win32Files, DeleteFolderTreeRemovesContentButNeverARoot) {
    ASSERT_TRUE(fs->CreateFolders(dir / "t\\x\\y"));
    ASSERT_TRUE(fs->WriteFile(dir / "t\\x\\y\\f", "1"));
    ASSERT_TRUE(fs->WriteFile(dir / "t\\g", "2"));
    // The trailing separator is accepted. A second delete of the same tree fails because the tree
    // is already gone, a drive root or an empty path is refused, and C:\windows still existing
    // afterwards shows that nothing outside the scratch folder was touched.
    EXPECT_TRUE(fs->DeleteFolderTree(dir / "t\\"));
    EXPECT_FALSE(fs->FolderExists(dir / "t"));
    EXPECT_FALSE(fs->DeleteFolderTree(dir / "t"));
    EXPECT_FALSE(fs->DeleteFolderTree("C:\\"));
    EXPECT_FALSE(fs->DeleteFolderTree(""));
    EXPECT_TRUE(fs->FolderExists("C:\\windows"));
}

TEST_F(Win32Files, StampSetsLocalTimeAndAttributes) {
    ASSERT_TRUE(fs->WriteFile(dir / "f.txt", "x"));
    ASSERT_TRUE(fs->CreateFolders(dir / "sub"));
    // Wine keeps no read-only bit on folders, so the folder gets another attribute.
    const std::pair<std::string, DWORD> cases[] = {{"f.txt", FILE_ATTRIBUTE_READONLY},
                                                   {"sub", FILE_ATTRIBUTE_HIDDEN}};
    for (const auto& [name, attribute] : cases) {
        // The FileStamp fields run year, month, day, hour, minute, second, attribute. The time is
        // taken as local time, so the check converts the stored UTC write time back to local
        // before comparing it.
        FileStamp stamp{2001, 7, 3, 4, 5, 6, attribute};
        ASSERT_TRUE(fs->SetFileStamp(dir / name, stamp)) << name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExW(ToWide(dir / name).c_str(), GetFileExInfoStandard, &data));
        EXPECT_TRUE(data.dwFileAttributes & attribute) << name;
        SYSTEMTIME utc{}, local{};
        ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &utc));
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
        EXPECT_EQ(local.wYear, 2001) << name;
        EXPECT_EQ(local.wMonth, 7) << name;
        EXPECT_EQ(local.wDay, 3) << name;
        EXPECT_EQ(local.wHour, 4) << name;
        EXPECT_EQ(local.wMinute, 5) << name;
        EXPECT_EQ(local.wSecond, 6) << name;
    }
    // Month 13 is out of range, and a missing path has nothing to stamp; both calls must fail.
    EXPECT_FALSE(fs->SetFileStamp(dir / "f.txt", FileStamp{2001, 13, 1}));
    EXPECT_FALSE(fs->SetFileStamp(dir / "missing", FileStamp{}));
    // Read-only content does not stop the tree from going.
    EXPECT_TRUE(fs->DeleteFolderTree(dir.Path()));
    EXPECT_FALSE(fs->FolderExists(dir.Path()));
}

TEST_F(Win32Files, RelativePathsResolveAgainstTheCurrentFolder) {
    // CurrentFolder always ends in a backslash, while SetCurrentFolder accepts a folder given
    // without one.
    std::string before = fs->CurrentFolder();
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back(), '\\');
    ASSERT_TRUE(fs->SetCurrentFolder(dir.Path()));
    EXPECT_EQ(fs->CurrentFolder(), dir.Path() + "\\");
    // The relative names "rel.txt" and "r1\r2" are expected to land inside the scratch folder.
    EXPECT_TRUE(fs->WriteFile("rel.txt", "r"));
    EXPECT_TRUE(fs->FileExists(dir / "rel.txt"));
    EXPECT_TRUE(fs->CreateFolders("r1\\r2"));
    EXPECT_TRUE(fs->FolderExists(dir / "r1\\r2"));
    EXPECT_FALSE(fs->SetCurrentFolder(dir / "missing"));
    ASSERT_TRUE(fs->SetCurrentFolder(before)); // the scratch folder must be deletable
}

// The test program is 64-bit and never redirected, so the switch always holds; the system folder
// reads as the system folder throughout.
TEST_F(Win32Files, RedirectionSwitchesOffAndBackOn) {
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::string kernel = FromWide(system) + "\\kernel32.dll";
    // Two rounds show that redirection can be switched off again after the previous round's guards
    // are destroyed at the end of the loop body. A nested guard taken while another is active
    // still reports success. A moved-from guard reports false, and ownership passes to the move
    // target.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RedirectionOff off = fs->DisableRedirection();
        EXPECT_TRUE(off);
        RedirectionOff nested = fs->DisableRedirection();
        EXPECT_TRUE(nested);
        RedirectionOff moved = std::move(off);
        EXPECT_FALSE(off);
        EXPECT_TRUE(moved);
        EXPECT_TRUE(fs->FileExists(kernel));
    }
    EXPECT_TRUE(fs->FileExists(kernel));
}

} // namespace
} // namespace kor
