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
#include <vector>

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
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ok = ok && result == 1 && fs::file_size(local) == size;
    }
    std::printf("download   kor (WinINet)  %8.3f s %8.1f MB/s\n", best, size / 1e6 / best);

    {
        auto start = std::chrono::steady_clock::now();
        int64_t remote = kor::GetRemoteFileSize(url);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ok = ok && static_cast<uintmax_t>(remote) == size;
        std::printf("size probe                %8.3f s\n", s);
        start = std::chrono::steady_clock::now();
        bool ranges = kor::IsRangeSupported(url);
        s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("range probe               %8.3f s (%s)\n", s, ranges ? "supported" : "not supported");
    }
    // The bare transports, without the file: one blocking and one asynchronous read loop, so a
    // slow figure can be put on WinINet itself or on what the download adds.
    for (bool streaming : {false, true}) {
        kor::HttpOptions http;
        http.streaming = streaming;
        std::vector<char> buffer(256 * 1024);
        auto start = std::chrono::steady_clock::now();
        auto response = kor::CurrentMachine().Http().Open(url, http);
        uintmax_t total = 0;
        for (int64_t n = 0; response && (n = response->Read(buffer.data(), buffer.size())) > 0;)
            total += n;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ok = ok && total == size;
        std::printf("read loop  %-14s %8.3f s %8.1f MB/s\n", streaming ? "asynchronous" : "blocking", s,
                    total / 1e6 / s);
    }
    fs::remove_all(root);
    return ok ? 0 : 1;
#endif
}
