// Times the disc linter: the sample disc as it is, and 10,000 damaged copies of its Setup.ini
// (the copies the linter's robustness test draws), each linted in memory against the disc's files.
// Usage: bench_lint_bench [disc folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "Config/Lint/Lint.h"
#include "IniMutator.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Process CPU time: on a loaded machine the wall clock also counts other programs' turns.
double CpuMs() {
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv) {
    const std::string disc = argc > 1 ? argv[1] : std::string(KOR_SOURCE_DIR) + "/samples/disc";
    std::ifstream in(disc + "/Setup.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string sample = text.str();
    if (sample.empty()) {
        std::fprintf(stderr, "no Setup.ini in %s\n", disc.c_str());
        return 2;
    }
    using Clock = std::chrono::steady_clock;

    auto start = Clock::now();
    const kor::lint::Findings whole = kor::lint::LintDisc(disc);
    std::printf("LintDisc of the disc (files walked, Setup.ini read): %.3f ms, %zu findings\n",
                Ms(Clock::now() - start), whole.size());

    kor::lint::DiscIndex index;
    index.Load(disc);
    constexpr int kSampleRuns = 1000;
    start = Clock::now();
    for (int i = 0; i < kSampleRuns; ++i)
        kor::lint::LintSetupIni(sample, &index);
    std::printf("Sample Setup.ini in memory: mean %.3f ms over %d lints\n",
                Ms(Clock::now() - start) / kSampleRuns, kSampleRuns);

    kortest::IniMutator mutator(20261214, sample);
    constexpr int kCopies = 10000;
    double total = 0, worst = 0, cpuTotal = 0, cpuWorst = 0;
    size_t findings = 0;
    for (int i = 0; i < kCopies; ++i) {
        const std::string copy = mutator.Next();
        const auto t0 = Clock::now();
        const double c0 = CpuMs();
        findings += kor::lint::LintSetupIni(copy, &index).size();
        const double cpu = CpuMs() - c0;
        const double ms = Ms(Clock::now() - t0);
        total += ms;
        worst = std::max(worst, ms);
        cpuTotal += cpu;
        cpuWorst = std::max(cpuWorst, cpu);
    }
    std::printf("Damaged copies: %d lints, wall mean %.3f ms, max %.3f ms; CPU mean %.3f ms, max %.3f ms; "
                "%zu findings in all\n",
                kCopies, total / kCopies, worst, cpuTotal / kCopies, cpuWorst, findings);
    return 0;
}
