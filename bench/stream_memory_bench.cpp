// Peak memory of large transfers: a 3 GB ZIP64 archive unpacked by ZipFileProc, and a 3 GB file
// fetched from a loopback server with DownloadWholeFile and with TDownLoadFile. Everything is made
// on the fly in a temporary folder and removed afterwards. Prints the process's peak memory after
// each step with PASS or FAIL against 64 MB, and the throughput.
//   stream_memory_bench [scratch folder]
// Natively it runs on the simulated machine and reads the peak resident size. The Windows builds
// run on the real machine (files, WinINet) and read the peak working set and the private bytes
// from the process itself; the i686 build shows what the 2 GB address space of the shipped
// program sees (run it under Wine: cmake/wine-run.sh build/win32/bench/bench_stream_memory_bench.exe).
#ifdef _WIN32
// winsock2.h before windows.h, and psapi.h after it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <psapi.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif
#include <minizip/zip.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Network/Downloadfilethread.h"
#include "Network/Korzipfileprocthread.h"
#include "Platform/Machine.h"
#ifdef _WIN32
#include "Platform/Win32/Win32Machine.h"
#else
#include "Platform/Sim/SimMachine.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kStoredBytes = 3000000000ull; // one stored entry: the archive is 3 GB
constexpr uint64_t kDownloadBytes = 3000000000ull;
constexpr uint64_t kLimit = 64ull << 20;

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kNoSignal = 0;
void CloseSocket(Socket s) {
    closesocket(s);
}
void ShutDown(Socket s) {
    shutdown(s, SD_BOTH);
}

PROCESS_MEMORY_COUNTERS_EX Counters() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    return counters;
}

// The peak working set, and the private bytes (the commit charge, now and at its peak) beside it.
// PagefileUsage is read rather than PrivateUsage: Windows reports the same number in both, Wine 8
// leaves PrivateUsage at 0.
uint64_t PeakBytes() {
    return Counters().PeakWorkingSetSize;
}

std::string MemoryText() {
    PROCESS_MEMORY_COUNTERS_EX c = Counters();
    char text[96];
    std::snprintf(text, sizeof text, "peak working set %6.1f MB  private %6.1f MB (peak %6.1f MB)",
                  c.PeakWorkingSetSize / 1048576.0, c.PagefileUsage / 1048576.0,
                  c.PeakPagefileUsage / 1048576.0);
    return text;
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr int kNoSignal = MSG_NOSIGNAL;
void CloseSocket(Socket s) {
    close(s);
}
void ShutDown(Socket s) {
    shutdown(s, SHUT_RDWR);
}

uint64_t PeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

std::string MemoryText() {
    char text[32];
    std::snprintf(text, sizeof text, "peak %6.1f MB", PeakBytes() / 1048576.0);
    return text;
}
#endif

bool Report(const char* step, bool ok, uint64_t bytes, double seconds) {
    uint64_t peak = PeakBytes();
    bool pass = ok && peak < kLimit;
    std::printf("%-34s %s  %7.1f s %8.1f MB/s  %s  %s\n", step, ok ? "ok    " : "FAILED", seconds,
                bytes / 1e6 / seconds, MemoryText().c_str(), pass ? "PASS" : "FAIL");
    return pass;
}

double Seconds(const std::function<void()>& run) {
    auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A stored entry of kStoredBytes in a repeating pattern, then a small entry that starts past
// 2^31 in the archive; both with ZIP64 records.
bool MakeArchive(const std::string& host) {
    zipFile zip = zipOpen64(host.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    std::vector<char> piece(1 << 20);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>(i * 31 + i / 251);
    zip_fileinfo info{};
    bool ok = zipOpenNewFileInZip64(zip, "big/stored.bin", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1) ==
              ZIP_OK;
    for (uint64_t done = 0; ok && done < kStoredBytes; done += piece.size()) {
        unsigned n = static_cast<unsigned>(std::min<uint64_t>(piece.size(), kStoredBytes - done));
        ok = zipWriteInFileInZip(zip, piece.data(), n) == ZIP_OK;
    }
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
    const char tail[] = "after the big entry";
    ok = ok &&
         zipOpenNewFileInZip64(zip, "tail.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 1) ==
             ZIP_OK &&
         zipWriteInFileInZip(zip, tail, sizeof tail - 1) == ZIP_OK && zipCloseFileInZip(zip) == ZIP_OK;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Answers every request with 200, a Content-Length of kDownloadBytes and that many zeros; a
// client that hangs up early (the size probes) ends its answer.
class ZeroServer {
public:
    ZeroServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_listen, 8);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] {
            for (;;) {
                Socket client = accept(m_listen, nullptr, nullptr);
                if (client == kNoSocket || m_stop) {
                    if (client != kNoSocket) CloseSocket(client);
                    break;
                }
                m_workers.emplace_back([client] { Answer(client); });
            }
        });
    }
    ~ZeroServer() {
        m_stop = true;
        ShutDown(m_listen);
        CloseSocket(m_listen); // Winsock wakes a blocked accept only when the socket closes
        m_acceptor.join();
        for (auto& worker : m_workers)
            worker.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/zeros.bin"; }

private:
    static void Answer(Socket client) {
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            int n = static_cast<int>(recv(client, buf, sizeof buf, 0));
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kDownloadBytes) +
                             "\r\nConnection: close\r\n\r\n";
        bool ok = send(client, answer.data(), static_cast<int>(answer.size()), kNoSignal) ==
                  static_cast<int>(answer.size());
        static const std::vector<char> zeros(256 * 1024);
        for (uint64_t sent = 0; ok && sent < kDownloadBytes;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(zeros.size(), kDownloadBytes - sent));
            int done = static_cast<int>(send(client, zeros.data(), static_cast<int>(n), kNoSignal));
            ok = done > 0;
            if (ok) sent += static_cast<uint64_t>(done);
        }
        CloseSocket(client);
    }

    Socket m_listen = kNoSocket;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::vector<std::thread> m_workers;
};

} // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const long pid = getpid();
#endif
    const fs::path scratch = argc > 1 ? fs::absolute(argv[1])
                                      : fs::temp_directory_path() / ("stream_memory_" + std::to_string(pid));
#ifdef _WIN32
    // The real machine: the bench folder's Windows path is its host path.
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    fs::create_directories(scratch / "Bench");
    kor::InstallMachine(kor::MakeWin32Machine());
    const std::string benchFolder = (scratch / "Bench").string();
    auto host = [](const std::string& windowsPath) { return windowsPath; };
#else
    fs::create_directories(scratch / "c" / "Bench");
    kor::SimOptions options;
    options.root = scratch.string();
    kor::InstallMachine(kor::MakeSimMachine(options));
    const std::string benchFolder = "C:\\Bench";
    auto host = [&](const std::string& windowsPath) {
        return kor::SimHostPath(scratch.string(), "C:\\", windowsPath);
    };
#endif
    std::printf("start %60s %s\n", "", MemoryText().c_str());
    bool pass = true;

    const std::string archive = host(benchFolder + "\\big.zip");
    bool made = false;
    double s = Seconds([&] { made = MakeArchive(archive); });
    std::error_code ec;
    pass = Report("build 3 GB ZIP64 archive", made, fs::file_size(archive, ec), s) && pass;
    if (made) {
        std::atomic<int32_t> result{0};
        kor::CompressFileStruct job;
        job.sSrcFile = benchFolder + "\\big.zip";
        job.sDstFolder = benchFolder + "\\Out";
        job.pnResult = &result;
        kor::ExtractState state = kor::ExtractState::Pending;
        s = Seconds([&] {
            kor::ZipFileProc proc(job, nullptr);
            proc.Start();
            proc.WaitFor();
            state = proc.State();
        });
        bool ok = state == kor::ExtractState::Done &&
                  fs::file_size(host(benchFolder + "\\Out\\big\\stored.bin"), ec) == kStoredBytes &&
                  fs::file_size(host(benchFolder + "\\Out\\tail.txt"), ec) == 19;
        pass = Report("extract 3 GB ZIP64 archive", ok, kStoredBytes, s) && pass;
    }
    fs::remove(archive, ec);
    fs::remove_all(host(benchFolder + "\\Out"), ec);

    ZeroServer server;
    const std::string local = benchFolder + "\\download.bin";
    bool ok = false;
    s = Seconds([&] { ok = kor::DownloadWholeFile(server.Url(), local); });
    ok = ok && fs::file_size(host(local), ec) == kDownloadBytes;
    pass = Report("DownloadWholeFile 3 GB", ok, kDownloadBytes, s) && pass;
    fs::remove(host(local), ec);

    std::atomic<int32_t> result{0};
    std::atomic<int64_t> downloaded{0}, total{0};
    kor::DownLoadStruct job;
    job.sURL = server.Url();
    job.sLocalPath = local;
    job.pnResult = &result;
    job.pnDownloaded = &downloaded;
    job.pnTotalSize = &total;
    s = Seconds([&] {
        kor::TDownLoadFile thread(job, nullptr);
        thread.Start();
        thread.WaitFor();
    });
    ok = result == 1 && downloaded == static_cast<int64_t>(kDownloadBytes) &&
         total == static_cast<int64_t>(kDownloadBytes) && fs::file_size(host(local), ec) == kDownloadBytes;
    pass = Report("TDownLoadFile 3 GB", ok, kDownloadBytes, s) && pass;
    fs::remove(host(local), ec);

    fs::remove_all(scratch, ec);
    std::printf("%s: %s against a limit of %.0f MB (%u-bit program)\n", pass ? "PASS" : "FAIL",
                MemoryText().c_str(), kLimit / 1048576.0, static_cast<unsigned>(sizeof(void*) * 8));
    return pass ? 0 : 1;
}
