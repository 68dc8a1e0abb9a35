// Times the disc linter: the sample disc as it is, and 10,000 damaged copies of its Setup.ini
// (the copies the linter's robustness test draws), each linted in memory against the disc's files.
// Usage: bench_lint_bench [disc folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Config/Lint/Lint.h"
#include "IniMutator.h"

namespace {

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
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
    double total = 0, worst = 0;
    size_t findings = 0;
    for (int i = 0; i < kCopies; ++i) {
        const std::string copy = mutator.Next();
        const auto t0 = Clock::now();
        findings += kor::lint::LintSetupIni(copy, &index).size();
        const double ms = Ms(Clock::now() - t0);
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("Damaged copies: %d lints, mean %.3f ms, max %.3f ms, %zu findings in all\n", kCopies,
                total / kCopies, worst, findings);
    return 0;
}
