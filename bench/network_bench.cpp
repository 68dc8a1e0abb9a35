// Side by side on this machine: a 256 MB download from nginx on loopback with TDownLoadFile
// against "curl -o", and a 200 MB archive of 2,000 files unpacked by ZipFileProc against
// "unzip -o -q". Prints wall-clock throughput (best of three alternating rounds) and ratios.
// Native only: it starts nginx, curl, zip and unzip as host programs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "Network/Downloadfilethread.h"
#include "Network/Korzipfileprocthread.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"

namespace fs = std::filesystem;

// The test suite's nginx launcher keeps its pid, logs and temporary files under this folder.
static std::string g_work;
// The Nginx launcher header takes its folders from these macros. KOR_BINARY_DIR expands to g_work
// itself, so it is read at run time, and main fills g_work in before any NginxServer exists.
#define KOR_SOURCE_DIR ""
#define KOR_BINARY_DIR g_work
#include "../tests/support/servers/Nginx.h"

namespace {

// This is 268,435,456 bytes. The reports divide by 1e6, so throughput is in decimal MB (268.4 MB).
constexpr size_t kDownloadBytes = 256u << 20;
// main spreads these files by i % 40 into 40 folders of 50 files each.
constexpr int kFiles = 2000;
constexpr size_t kFileBytes = 100 * 1024; // 2,000 x 100 KiB = 200 MiB
// Each round times kor first and then the host tool, and only the fastest run of each is kept.
constexpr int kRounds = 3;

// ok is and-ed with the result rather than assigned, so one failed run keeps it false for the rest
// of main. The time is counted even when the run fails.
double Seconds(const std::function<bool()>& run, bool& ok) {
    auto start = std::chrono::steady_clock::now();
    ok = run() && ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WriteRandom(const std::string& path, size_t size, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::string block(1 << 20, '\0');
    std::ofstream out(path, std::ios::binary);
    // Each pass refills the 1 MiB block with fresh 64-bit numbers and writes only what is still
    // missing. A size of 1.5 MiB, for example, gives one full block and then 0.5 MiB.
    for (size_t done = 0; done < size; done += block.size()) {
        for (size_t i = 0; i < block.size(); i += 8) {
            // The block size is a multiple of 8, so each copy stays inside the block.
            uint64_t v = gen();
            std::memcpy(&block[i], &v, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
}

// Text of random words: deflate has real work to do, as with drivers and manuals.
void WriteText(const std::string& path, size_t size, std::mt19937& gen) {
    static const char* const words[] = {"driver",  "setup",   "model",  "audio",   "chipset",
                                        "version", "install", "0x1F3A", "network", "manual",
                                        "update",  "\r\n",    "KORVEL", "=",       "[Item]"};
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        // The modulo picks one of the 15 words.
        text += words[gen() % (sizeof words / sizeof *words)];
        text += ' ';
    }
    // The last word and its space can run past size; cutting them off makes every file exactly
    // kFileBytes.
    text.resize(size);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Any nonzero exit status of the shell command counts as a failure.
bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

void Report(const char* what, double mine, double theirs, double megabytes, const char* other) {
    std::printf("%-10s %-14s %8.3f s %8.1f MB/s\n", what, "kor", mine, megabytes / mine);
    std::printf("%-10s %-14s %8.3f s %8.1f MB/s\n", what, other, theirs, megabytes / theirs);
    // Throughput is the inverse of time, so theirs / mine is kor's throughput over the other's.
    // For example, kor at 2 s against curl at 1 s gives 0.50.
    std::printf("%-10s ratio (kor/%s throughput) %.2f\n", what, other, theirs / mine);
}

} // namespace

int main() {
    // The pid keeps the folder apart from other runs.
    g_work = (fs::temp_directory_path() / ("kor-netbench-" + std::to_string(getpid()))).string();
    const std::string root = g_work + "/root";
    // The simulated drive C: is kept under root/c, so Bench must exist before downloads and the
    // archive land in it.
    fs::create_directories(root + "/c/Bench");
    fs::create_directories(g_work + "/www");
    kor::SimOptions options;
    options.root = root;
    kor::InstallMachine(kor::MakeSimMachine(options));
    auto host = [&](const std::string& windowsPath) { return kor::SimHostPath(root, "C:\\", windowsPath); };
    bool ok = true;

    // Download.
    WriteRandom(g_work + "/www/big.bin", kDownloadBytes, 1);
    {
        // The server lives only for this block, so it is stopped before the extraction is timed.
        kortest::NginxServer nginx(g_work + "/www");
        if (!nginx.Running()) {
            std::fprintf(stderr, "nginx did not start\n");
            return 1;
        }
        const std::string url = nginx.Url("/big.bin");
        double best = 1e9, bestCurl = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            // Removing the last round's file means the size check can only pass on this round's
            // download.
            fs::remove(host("C:\\Bench\\big.bin"));
            std::atomic<int32_t> result{0};
            kor::DownLoadStruct job;
            job.sURL = url;
            job.sLocalPath = "C:\\Bench\\big.bin";
            job.pnResult = &result;
            best = std::min(best, Seconds(
                                      [&] {
                                          kor::TDownLoadFile thread(job, nullptr);
                                          thread.Start();
                                          thread.WaitFor();
                                          return result == 1 &&
                                                 fs::file_size(host("C:\\Bench\\big.bin")) == kDownloadBytes;
                                      },
                                      ok));
            fs::remove(g_work + "/curl.bin");
            bestCurl = std::min(
                bestCurl, Seconds([&] { return Run("curl -s -o " + g_work + "/curl.bin " + url); }, ok));
        }
        Report("download", best, bestCurl, kDownloadBytes / 1e6, "curl -o");
        fs::remove(host("C:\\Bench\\big.bin"));
        fs::remove(g_work + "/curl.bin");
    }
    // This frees the 256 MB before the extraction tree is written.
    fs::remove(g_work + "/www/big.bin");

    // Extraction.
    const std::string tree = g_work + "/tree";
    // The fixed seed produces the same text, and so the same archive, on every run.
    std::mt19937 gen(2);
    for (int i = 0; i < kFiles; ++i) {
        const std::string folder = tree + "/Drivers/D" + std::to_string(i % 40);
        fs::create_directories(folder);
        WriteText(folder + "/file" + std::to_string(i) + ".txt", kFileBytes, gen);
    }
    const std::string zipPath = host("C:\\Bench\\pack.zip");
    // Entering the tree first stores the entries as Drivers/...; -1 picks the fastest deflate
    // level.
    ok = Run("cd " + tree + " && zip -q -r -1 " + zipPath + " Drivers") && ok;
    fs::remove_all(tree);
    // 2,000 × 102,400 bytes gives 204.8 MB.
    const double megabytes = static_cast<double>(kFiles) * kFileBytes / 1e6;
    double best = 1e9, bestUnzip = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        // Each round extracts into an empty folder, so the file count below reflects a single
        // extraction.
        fs::remove_all(host("C:\\Bench\\out"));
        std::atomic<int32_t> result{0};
        kor::CompressFileStruct job;
        job.sSrcFile = "C:\\Bench\\pack.zip";
        job.sDstFolder = "C:\\Bench\\out";
        job.pnResult = &result;
        best = std::min(best, Seconds(
                                  [&] {
                                      kor::ZipFileProc proc(job, nullptr);
                                      proc.Start();
                                      proc.WaitFor();
                                      // Only the final state is checked here; result is not read.
                                      return proc.State() == kor::ExtractState::Done;
                                  },
                                  ok));
        fs::remove_all(g_work + "/unz");
        bestUnzip = std::min(
            bestUnzip, Seconds([&] { return Run("unzip -o -q " + zipPath + " -d " + g_work + "/unz"); }, ok));
    }
    size_t extracted = 0;
    // This counts the files from kor's last round and skips folders; all 2,000 must be there.
    for (const auto& entry : fs::recursive_directory_iterator(host("C:\\Bench\\out")))
        extracted += entry.is_regular_file() ? 1 : 0;
    ok = extracted == kFiles && ok;
    std::printf("archive: %.1f MB in %d files, %.1f MB compressed\n", megabytes, kFiles,
                fs::file_size(zipPath) / 1e6);
    Report("extract", best, bestUnzip, megabytes, "unzip -o -q");

    // This also removes the simulated drive and the archive.
    fs::remove_all(g_work);
    if (!ok) std::fprintf(stderr, "a run failed\n");
    return ok ? 0 : 1;
}
