// ZIP extraction: entry names kept inside the destination, overwrites, folder entries, and the
// process's current folder left alone.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "Network/Korzipfileprocthread.h"
#include "TestSupport.h"

namespace {

TEST(SafeEntryName, KeepsEveryEntryInsideTheDestination) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\x.dll", "x.dll"},
        {"a\\b\\..\\c.txt", "c.txt"},
        {"..\\..\\Windows\\x.dll", "Windows\\x.dll"},
        {"\\\\server\\share\\x.dll", "server\\share\\x.dll"},
        {"/etc/passwd", "etc\\passwd"},
        {"a/b\\../c", "c"},
        {"a\\b/..\\c", "c"},
        {"..", ""},
        {"../x", "x"},
        {"x/..", "x"},
        {"..\\C:\\x.dll", "x.dll"},
        {"C:D:\\y", "y"},
        {"a/.../b", "a\\b"},
        {"dir/", "dir"},
        {"plain.txt", "plain.txt"},
        {"CON", ""},
        {"sub\\nul.txt", ""},
        {"COM1.log", ""},
        {"console.txt", "console.txt"},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(kor::SafeEntryName(raw), expected) << raw;
}

std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void MakeZip(const std::string& hostPath, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile zip = zipOpen64(hostPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        info.tmz_date = {0, 30, 12, 15, 5, 2021};  // 2021-06-15 12:30:00
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

kor::ExtractState Extract(const std::string& src, const std::string& dst, std::atomic<int32_t>& result) {
    kor::CompressFileStruct job;
    job.sSrcFile = src;
    job.sDstFolder = dst;
    job.pnResult = &result;
    kor::ZipFileProc proc(job, nullptr);
    proc.Start();
    proc.WaitFor();
    return proc.State();
}

TEST(ZipFileProc, ExtractsSafelyAndOverwrites) {
    kortest::ScopedSimMachine sim;
    auto& files = sim.Get().Files();
    files.CreateFolders("C:\\Work\\Out");
    files.WriteFile("C:\\Work\\Out\\c.txt", "old content that is longer");
    MakeZip(sim.Host("C:\\Work\\pack.zip"), {{"C:\\x.dll", "X"},
                                            {"a\\b\\..\\c.txt", "new"},
                                            {"..\\..\\Windows\\x.dll", "W"},
                                            {"dir/", ""},
                                            {"dir/sub/f.txt", "F"}});
    std::string before = files.CurrentFolder();
    std::atomic<int32_t> result{-1};
    EXPECT_EQ(Extract("C:\\Work\\pack.zip", "C:\\Work\\Out", result), kor::ExtractState::Done);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(files.CurrentFolder(), before);
    EXPECT_EQ(ReadHost(sim.Host("C:\\Work\\Out\\x.dll")), "X");
    EXPECT_EQ(ReadHost(sim.Host("C:\\Work\\Out\\c.txt")), "new");
    EXPECT_EQ(ReadHost(sim.Host("C:\\Work\\Out\\Windows\\x.dll")), "W");
    EXPECT_EQ(ReadHost(sim.Host("C:\\Work\\Out\\dir\\sub\\f.txt")), "F");
    EXPECT_TRUE(files.FolderExists("C:\\Work\\Out\\dir"));
    EXPECT_FALSE(files.FileExists("C:\\x.dll"));
    EXPECT_FALSE(files.FileExists("C:\\Windows\\x.dll"));
}

TEST(ZipFileProc, MissingOrBrokenArchiveIsNotDone) {
    kortest::ScopedSimMachine sim;
    auto& files = sim.Get().Files();
    std::atomic<int32_t> result{-1};
    EXPECT_EQ(Extract("C:\\none.zip", "C:\\Out", result), kor::ExtractState::Pending);
    EXPECT_EQ(result, 0);
    files.WriteFile("C:\\bad.zip", "PK\x03\x04 not really an archive");
    EXPECT_EQ(Extract("C:\\bad.zip", "C:\\Out", result), kor::ExtractState::Failed);

    kor::CompressFileStruct other;
    other.sSrcFile = "C:\\bad.zip";
    other.nMode = 1;
    other.pnResult = &result;
    result = 7;
    kor::ZipFileProc idle(other, nullptr);
    idle.Start();
    idle.WaitFor();
    EXPECT_EQ(idle.State(), kor::ExtractState::Pending);
    EXPECT_EQ(result, 7);
}

}  // namespace
