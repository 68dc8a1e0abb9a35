// Times discheck's run over a folder of profiles: copies of the sample profiles made in a
// temporary folder, run on 1 worker, 2 and all cores, into the matrix as discheck builds it.
// Each case runs in a child process of its own, so its peak memory is its own.
// Usage: bench_fleet_bench [profiles (10000)] [small count for the memory comparison (100)]
//        bench_fleet_bench --case <profiles> <jobs>   (one case only; used under ThreadSanitizer)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Fleet.h"
#include "Matrix.h"

namespace {

namespace fs = std::filesystem;

// count copies of the sample profiles, named so that sorted order takes them in turn.
std::vector<std::string> MakeProfiles(const fs::path& folder, size_t count) {
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(std::string(KOR_SOURCE_DIR) + "/samples/profiles"))
        samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (size_t n = 0; n < count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "p%06zu.ini", n);
        paths.push_back((folder / name).string());
        fs::copy_file(samples[n % samples.size()], paths.back(), fs::copy_options::overwrite_existing);
    }
    return paths;
}

// One case: the run and its matrix; prints the figures.
int RunCase(const std::vector<std::string>& paths, unsigned jobs) {
    const std::string disc = std::string(KOR_SOURCE_DIR) + "/samples/disc";
    kor::ProfileMatrix matrix;
    size_t failed = 0;
    const auto start = std::chrono::steady_clock::now();
    kor::RunProfiles(disc, paths, jobs, [&](kor::ProfileOutcome& outcome) {
        failed += !outcome.error.empty();
        matrix.Add(outcome);
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t textBytes = matrix.Text().size();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%6zu profiles, %2u worker(s): %8.1f profiles/s, %.3f ms/profile wall, peak %6.1f MiB "
                "(matrix text %zu bytes, %zu failed)\n",
                paths.size(), kor::WorkerCount(jobs), paths.size() / seconds, 1000.0 * seconds / paths.size(),
                usage.ru_maxrss / 1024.0, textBytes, failed);
    return failed ? 1 : 0;
}

int InChild(const std::vector<std::string>& paths, unsigned jobs) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int status = RunCase(paths, jobs);
        std::fflush(stdout);
        std::_Exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::temp_directory_path() / ("fleet-bench-" + std::to_string(getpid()));
    int status = 0;
    if (argc == 4 && std::string(argv[1]) == "--case") {
        status = RunCase(MakeProfiles(folder, std::strtoul(argv[2], nullptr, 10)),
                         static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    } else {
        const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
        const size_t small = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100;
        double load[3] = {};
        if (getloadavg(load, 3) == 3)
            std::printf("host: %u cores, load average %.2f %.2f %.2f\n", std::thread::hardware_concurrency(),
                        load[0], load[1], load[2]);
        const std::vector<std::string> all = MakeProfiles(folder, count);
        const std::vector<std::string> few(all.begin(), all.begin() + std::min(small, all.size()));
        for (unsigned jobs : {1u, 2u, 0u})
            status |= InChild(all, jobs);
        status |= InChild(few, 0);
        if (getloadavg(load, 3) == 3)
            std::printf("load average after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
