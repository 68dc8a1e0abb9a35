// ZipFileProc on one archive, for a run under Wine (or natively) against "unzip -o -q" on the host:
//   zip_extract_bench <archive.zip> <scratch folder>
// Prints the best of three wall-clock times and the throughput over the unpacked bytes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Network/Korzipfileprocthread.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#ifdef _WIN32
#include "Platform/Win32/Win32Machine.h"
#endif

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive.zip> <scratch folder>\n", argv[0]);
        return 2;
    }
    const fs::path archive = fs::absolute(argv[1]);
    const fs::path scratch = fs::absolute(argv[2]);
    fs::create_directories(scratch / "c");
    kor::SimOptions options;
    options.root = scratch.string();
    // The archive's host folder is drive S:; the simulated machine reaches no other host path.
    options.mounts = {{'S', archive.parent_path().string(), true}};
    auto machine = kor::MakeSimMachine(options);
#ifdef _WIN32
    // The real file system, as the program writes through it.
    machine->files = kor::MakeWin32FileSystem();
#endif
    kor::InstallMachine(std::move(machine));
#ifdef _WIN32
    const std::string source = archive.string(), target = (scratch / "out").string();
    const fs::path out = target;
#else
    const std::string source = "S:\\" + archive.filename().string(), target = "C:\\out";
    const fs::path out = kor::SimHostPath(scratch.string(), "C:\\", target);
#endif

    double best = 1e9;
    bool ok = true;
    uintmax_t bytes = 0;
    for (int round = 0; round < 3; ++round) {
        fs::remove_all(out);
        std::atomic<int32_t> result{0};
        kor::CompressFileStruct job;
        job.sSrcFile = source;
        job.sDstFolder = target;
        job.pnResult = &result;
        auto start = std::chrono::steady_clock::now();
        kor::ZipFileProc proc(job, nullptr);
        proc.Start();
        proc.WaitFor();
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ok = ok && proc.State() == kor::ExtractState::Done;
    }
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        bytes += entry.file_size();
    }
    std::printf("extract    kor (ZipFileProc) %8.3f s %8.1f MB/s  (%zu files, %.1f MB)\n", best,
                bytes / 1e6 / best, files, bytes / 1e6);
    fs::remove_all(scratch);
    return ok ? 0 : 1;
}
