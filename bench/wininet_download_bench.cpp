// The download through WinINet, for a run under Wine against a server the host started:
//   wininet_download_bench <url> <size in bytes>
// Prints the best of three wall-clock times and the throughput; the host compares it with
// "curl -o" on the same URL.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Network/Downloadfilethread.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#ifdef _WIN32
#include "Platform/Win32/Win32Http.h"
#endif

namespace fs = std::filesystem;

int main(int argc, char** argv) {
#ifndef _WIN32
    std::fprintf(stderr, "WinINet exists only in the Windows build\n");
    return 2;
#else
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <url> <size>\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const uintmax_t size = std::strtoull(argv[2], nullptr, 10);
    const fs::path root = fs::temp_directory_path() / "kor-wininet-bench";
    fs::create_directories(root / "c");
    kor::SimOptions options;
    options.root = root.string();
    auto machine = kor::MakeSimMachine(options);
    machine->http = kor::MakeWin32Http();
    kor::InstallMachine(std::move(machine));
    const std::string local = kor::SimHostPath(root.string(), "C:\\", "C:\\big.bin");

    double best = 1e9;
    bool ok = true;
    for (int round = 0; round < 3; ++round) {
        fs::remove(local);
        std::atomic<int32_t> result{0};
        kor::DownLoadStruct job;
        job.sURL = url;
        job.sLocalPath = "C:\\big.bin";
        job.pnResult = &result;
        auto start = std::chrono::steady_clock::now();
        kor::TDownLoadFile thread(job, nullptr);
        thread.Start();
        thread.WaitFor();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ok = ok && result == 1 && fs::file_size(local) == size;
    }
    std::printf("download   kor (WinINet)  %8.3f s %8.1f MB/s\n", best, size / 1e6 / best);
    fs::remove_all(root);
    return ok ? 0 : 1;
#endif
}
