// ZIP extraction: entry names kept inside the destination, overwrites, folder entries, and the
// process's current folder left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "MemoryCap.h"
#include "Network/Korzipfileprocthread.h"
#include "Platform/Sim/SimFileSystem.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/SimProfile.h"
#include "TestSupport.h"
#include "ZipMaker.h"

namespace {

// Drive prefixes and leading separators are dropped, "/" becomes "\", and "." and "..." segments
// go. In these cases a ".." also drops what comes before it ("a\b\..\c.txt" gives "c.txt"). A
// reserved device name empties the whole result, even with an extension or inside a subfolder.
// "console.txt" shows that only an exact device base name counts.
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
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(kor::SafeEntryName(raw), expected) << raw;
}

// Reads a host file whole, in binary. A file that does not exist reads as an empty string.
std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using kortest::MakeZip;

// Runs the job to its end (Start, then WaitFor) and returns its final state. The job writes its
// result through pnResult.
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

// A missing archive stays Pending and sets result to 0. A file that starts with the ZIP signature
// but is broken ends Failed.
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

// Two folder names in the GBK OEM page (936): sound card and network card.
const std::string kSoundCard = "\xC9\xF9\xBF\xA8";
const std::string kNetworkCard = "\xCD\xF8\xBF\xA8";

// When markedUtf8 is set, the bytes pass through whatever codePage says; otherwise they are
// converted from codePage to UTF-8. The same bytes come out differently under different pages. A
// lead byte with no trail byte returns false.
TEST(DecodeEntryName, OemCodePageUnlessMarkedUtf8) {
    kortest::ScopedSimMachine sim;
    struct Case {
        std::string raw;
        bool markedUtf8;
        uint32_t codePage;
        bool ok;
        std::string name;
    } cases[] = {
        {"Drivers\\plain.txt", false, 936, true, "Drivers\\plain.txt"},
        {"\x81"
         "ber.txt",
         false, 437, true,
         "\xC3\xBC"
         "ber.txt"}, // über.txt
        {kSoundCard + "/setup.inf", false, 936, true, "\xE5\xA3\xB0\xE5\x8D\xA1/setup.inf"},
        {kNetworkCard + "/setup.inf", false, 936, true, "\xE7\xBD\x91\xE5\x8D\xA1/setup.inf"},
        // The same bytes in the default page are other, still different, characters.
        {kSoundCard, false, 437, true, "\xE2\x95\x94\xE2\x88\x99\xE2\x94\x90\xC2\xBF"}, // ╔∙┐¿
        // A trail byte equal to "\" stays part of its character.
        {"\x95\x5C.txt", false, 932, true, "\xE8\xA1\xA8.txt"}, // 表.txt
        {"\xC3\xBC"
         "ber.txt",
         true, 936, true,
         "\xC3\xBC"
         "ber.txt"},                     // marked: as is
        {"\x81", false, 936, false, ""}, // lead byte alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw + " in " + std::to_string(c.codePage));
        std::string name;
        EXPECT_EQ(kor::DecodeEntryName(c.raw, c.markedUtf8, c.codePage, name), c.ok);
        if (c.ok) {
            EXPECT_EQ(name, c.name);
        }
    }
}

// Two drivers in folders with Chinese names: each keeps its own file, whichever page the
// machine reads names in.
TEST(ZipFileProc, NamesWithoutUtf8MarkUseTheMachinesOemCodePage) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build's simulated file system keeps host names in the ANSI code page";
#endif
    // The machine's OEM page comes from the profile's [OS] OemCodePage and is 437 when that key is
    // absent. Unmarked names decode by that page, so the two driver folders stay distinct in both
    // cases.
    struct Case {
        const char* os;
        uint32_t codePage;
        std::string sound, network;
    } cases[] = {
        {"[OS]\nOemCodePage=936\n", 936, "\xE5\xA3\xB0\xE5\x8D\xA1", "\xE7\xBD\x91\xE5\x8D\xA1"},
        {"[OS]\n", 437, "\xE2\x95\x94\xE2\x88\x99\xE2\x94\x90\xC2\xBF",
         "\xE2\x95\x90\xC2\xB0\xE2\x94\x90\xC2\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        kortest::ScopedSimMachine sim;
        std::string error;
        // Root().Write puts the profile text in a file and returns its path for LoadProfileInto.
        ASSERT_TRUE(kor::LoadProfileInto(sim.Get(), sim.Root().Write("p.ini", c.os), error)) << error;
        EXPECT_EQ(sim.Get().OsInfo().OemCodePage(), c.codePage);
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Work"));
        MakeZip(sim.Host("C:\\Work\\drivers.zip"),
                {{kSoundCard + "/setup.inf", "sound"}, {kNetworkCard + "/setup.inf", "network"}});
        MakeZip(sim.Host("C:\\Work\\marked.zip"), {{"\xE9\xA9\xB1\xE5\x8A\xA8/readme.txt", "marked"}}, true);
        std::atomic<int32_t> result{-1};
        EXPECT_EQ(Extract("C:\\Work\\drivers.zip", "C:\\Out", result), kor::ExtractState::Done);
        EXPECT_EQ(Extract("C:\\Work\\marked.zip", "C:\\Out", result), kor::ExtractState::Done);
        EXPECT_EQ(ReadHost(sim.Host("C:\\Out\\" + c.sound + "\\setup.inf")), "sound");
        EXPECT_EQ(ReadHost(sim.Host("C:\\Out\\" + c.network + "\\setup.inf")), "network");
        EXPECT_EQ(ReadHost(sim.Host("C:\\Out\\\xE9\xA9\xB1\xE5\x8A\xA8\\readme.txt")), "marked"); // 驱动
    }
}

// A second entry can reach the same path in three ways: the identical name, a name differing only
// in case, or a name equal once cleaned. Each way fails the job, keeps "first" and logs "earlier
// entry".
TEST(ZipFileProc, TwoEntriesOnOnePathFailTheJobAndKeepTheFirst) {
    const std::vector<std::vector<std::pair<std::string, std::string>>> archives = {
        {{"Drv/setup.inf", "first"}, {"Drv/setup.inf", "second"}},
        {{"Drv/setup.inf", "first"}, {"drv\\SETUP.INF", "second"}},         // Windows ignores case
        {{"Drv/setup.inf", "first"}, {"Other/../Drv/setup.inf", "second"}}, // same after cleaning
    };
    for (const auto& entries : archives) {
        SCOPED_TRACE(entries[1].first);
        kortest::ScopedSimMachine sim;
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Work"));
        MakeZip(sim.Host("C:\\Work\\twice.zip"), entries);
        kortest::LogCapture log;
        std::atomic<int32_t> result{-1};
        EXPECT_EQ(Extract("C:\\Work\\twice.zip", "C:\\Out", result), kor::ExtractState::Failed);
        EXPECT_EQ(ReadHost(sim.Host("C:\\Out\\Drv\\setup.inf")), "first");
        EXPECT_TRUE(log.Contains("earlier entry"));
    }
}

struct Entry {
    std::string name, data;
    uint32_t attributes = 0; // MS-DOS bits as archivers store them
};

// stored: the data is kept as is (method 0) rather than deflated.
void MakeZipWith(const std::string& hostPath, const std::vector<Entry>& entries, bool stored = false) {
    // ASSERT_ in this void helper returns only from the helper and leaves the archive unclosed.
    zipFile zip = zipOpen64(hostPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date = {0, 30, 12, 15, 5, 2021};
        info.external_fa = e.attributes;
        // Method 0 with level 0 when stored; otherwise deflate at the default level.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// The first extraction leaves read-only, hidden and system bits set. The second must clear them to
// overwrite each file, then set the archive's bits again. A fault on FileWrite for ro.inf then
// makes clearing fail, and ro.inf keeps the second run's content.
TEST(ZipFileProc, ReExtractsOverFilesAnEarlierRunLeftReadOnlyOrHidden) {
    constexpr uint32_t kReadOnly = 0x1, kHidden = 0x2, kSystem = 0x4;
    kortest::ScopedSimMachine sim;
    auto& files = sim.Get().Files();
    ASSERT_TRUE(files.CreateFolders("C:\\Work"));
    const std::vector<Entry> first = {{"Drv/ro.inf", "one", kReadOnly},
                                      {"Drv/hidden.cat", "one", kHidden},
                                      {"Drv/both.sys", "one", kReadOnly | kHidden | kSystem}};
    MakeZipWith(sim.Host("C:\\Work\\v1.zip"), first);
    std::vector<Entry> second = first;
    // Longer than "one", so a partial overwrite would show.
    for (Entry& e : second)
        e.data = "two, longer";
    MakeZipWith(sim.Host("C:\\Work\\v2.zip"), second);

    std::atomic<int32_t> result{-1};
    ASSERT_EQ(Extract("C:\\Work\\v1.zip", "C:\\Out", result), kor::ExtractState::Done);
    kortest::LogCapture log;
    EXPECT_EQ(Extract("C:\\Work\\v2.zip", "C:\\Out", result), kor::ExtractState::Done);
    for (const Entry& e : second) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(ReadHost(sim.Host("C:\\Out\\" + e.name)), "two, longer");
        kor::FileStamp stamp;
        ASSERT_TRUE(files.GetFileStamp("C:\\Out\\" + e.name, stamp));
        // 0x7 covers exactly kReadOnly | kHidden | kSystem.
        EXPECT_EQ(stamp.attributes & 0x7, e.attributes); // the archive's bits are set again
    }
    EXPECT_FALSE(log.Contains("Entry failed"));

    // When the bits cannot be cleared the entry fails, says why, and the file stays as it was.
    kor::SimFileSystemOf(sim.Get())->Faults().FailWhenContains(kor::SimOp::FileWrite, "ro.inf");
    EXPECT_EQ(Extract("C:\\Work\\v1.zip", "C:\\Out", result), kor::ExtractState::Failed);
    EXPECT_TRUE(log.Contains("Attributes not cleared"));
    EXPECT_EQ(ReadHost(sim.Host("C:\\Out\\Drv/ro.inf")), "two, longer");
}

// A stored entry whose bytes were damaged is written piece by piece before its checksum is
// known; the file must not stay behind looking complete.
TEST(ZipFileProc, DamagedEntryLeavesNoFile) {
    // Stored entries keep their bytes verbatim, so the text can be found and altered. Changing one
    // byte breaks only bad.txt's checksum, so good.txt still extracts and bad.txt must be gone.
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Work"));
    const std::string host = sim.Host("C:\\Work\\bad.zip");
    MakeZipWith(host, {{"good.txt", "intact content"}, {"bad.txt", "DAMAGED-HERE content"}}, true);
    std::string bytes = ReadHost(host);
    size_t at = bytes.find("DAMAGED-HERE");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    // Rewrites the host file whole with the altered byte.
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;

    std::atomic<int32_t> result{-1};
    EXPECT_EQ(Extract("C:\\Work\\bad.zip", "C:\\Out", result), kor::ExtractState::Failed);
    EXPECT_EQ(ReadHost(sim.Host("C:\\Out\\good.txt")), "intact content");
    EXPECT_FALSE(sim.Get().Files().FileExists("C:\\Out\\bad.txt"));
}

// One entry of 1 GiB of zeros (about 1 MB deflated) under a 256 MB address-space cap: the entry
// must go to disk in pieces, never whole through memory.
TEST(ZipFileProc, LargeEntryExtractsUnderAMemoryCap) {
#ifdef _WIN32
    GTEST_SKIP() << "the address-space cap needs a POSIX child process";
#else
    // 2^30 bytes, 1 GiB.
    constexpr uint64_t kEntry = 1ull << 30;
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Work"));
    const std::string archive = sim.Host("C:\\Work\\zeros.zip");
    {
        zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, "zeros.bin", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_BEST_SPEED, 1),
                  ZIP_OK);
        const std::string zeros(1 << 20, '\0');
        // 1024 writes of 1 MiB each make up the 1 GiB.
        for (uint64_t done = 0; done < kEntry; done += zeros.size())
            ASSERT_EQ(zipWriteInFileInZip(zip, zeros.data(), static_cast<unsigned>(zeros.size())), ZIP_OK);
        zipCloseFileInZip(zip);
        zipClose(zip, nullptr);
    }
    // Under 8 MiB, which confirms the zeros were compressed rather than stored.
    ASSERT_LT(std::filesystem::file_size(archive), 8u << 20);
    const std::string out = sim.Host("C:\\Out") + "/zeros.bin";
    // A 256 MiB limit, well below the 1 GiB entry. The child exits 0 on success, 1 when extraction
    // fails and 2 when the size is wrong.
    int code = kortest::RunUnderAddressLimit(256u << 20, [&] {
        std::atomic<int32_t> result{-1};
        if (Extract("C:\\Work\\zeros.zip", "C:\\Out", result) != kor::ExtractState::Done) return 1;
        std::error_code ec;
        return std::filesystem::file_size(out, ec) == kEntry ? 0 : 2;
    });
    EXPECT_EQ(code, 0) << "1: extraction failed, 2: wrong size";
    // Removes the 1 GiB output from the host.
    std::filesystem::remove(out);
#endif
}

} // namespace
