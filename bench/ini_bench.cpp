// Parses a generated 5 MB Setup.ini and times random key reads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "Config/IniFile.h"

namespace {

// Process CPU time: on a loaded machine the wall clock also counts other programs' turns.
double CpuSeconds() {
    // std::clock measures this process's CPU time, in units of CLOCKS_PER_SEC.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// 2000 sections of 20 keys make 40,000 key lines. At about 120 value bytes plus the name, " = "
// and CRLF, that is roughly 5.3 MB.
constexpr int kSections = 2000;
constexpr int kKeys = 20;
constexpr int kReads = 100000;

const char* const kKeyNames[kKeys] = {
    "Title",      "Type",      "Model",         "OSVersion",  "Language",    "HWID",      "NotHWID",
    "InstallCmd", "SilentCmd", "PreInstallCmd", "WProcNum",   "WTime",       "ForceWait", "CheckedDef",
    "Required",   "SubItems",  "DetectVer",     "DetectHWID", "Description", "FileSize",
};

std::string MakeSetupIni() {
    std::string text;
    // 6 MiB is above the expected size, so the appends below do not reallocate.
    text.reserve(6 << 20);
    // A fixed seed makes every run parse the same text.
    std::mt19937 rng(7);
    text += "; generated\r\n[Config]\r\nModelNameChkSrc=SMBIOS_TYPE2\r\n\r\n";
    for (int s = 1; s <= kSections; ++s) {
        text += "[Item_" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < kKeys; ++k) {
            text += kKeyNames[k];
            text += " = ";
            // About 120 bytes of value text, so the file comes out near 5 MB.
            const int len = 100 + static_cast<int>(rng() % 40);
            for (int i = 0; i < len; ++i)
                text += static_cast<char>('a' + rng() % 26);
            text += "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

} // namespace

int main() {
    const std::string text = MakeSetupIni();
    using Clock = std::chrono::steady_clock;

    double bestParse = 1e30, bestParseCpu = 1e30;
    std::unique_ptr<kor::TmiFile> ini;
    for (int round = 0; round < 5; ++round) {
        // Freeing the previous parse before starting the clocks keeps its destruction out of the
        // timing.
        ini.reset();
        auto t0 = Clock::now();
        double c0 = CpuSeconds();
        ini = kor::TmiFile::FromText(text);
        bestParseCpu = std::min(bestParseCpu, CpuSeconds() - c0);
        bestParse = std::min(bestParse, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

    // A fixed seed gives the same lookups each run. They are all built before timing, so string
    // building is not measured.
    std::mt19937 rng(99);
    std::vector<std::pair<std::string, std::string>> lookups;
    lookups.reserve(kReads);
    for (int i = 0; i < kReads; ++i) {
        // These names differ in case from the file's Item_ section headers.
        std::string section = "ITEM_" + std::to_string(1 + rng() % kSections);
        std::string key = kKeyNames[rng() % kKeys];
        // About one lookup in eight asks for a key with X appended, which the file does not have.
        // It yields the "" default and adds nothing to the checksum.
        if (rng() % 8 == 0) key += "X"; // some misses
        lookups.emplace_back(std::move(section), std::move(key));
    }
    // The checksum is printed, so the reads have an effect the compiler must keep.
    size_t checksum = 0;
    double readSeconds = 1e30, readCpu = 1e30;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        double c0 = CpuSeconds();
        for (const auto& [section, key] : lookups)
            checksum += ini->ReadString(section, key, "").size();
        readCpu = std::min(readCpu, CpuSeconds() - c0);
        readSeconds = std::min(readSeconds, std::chrono::duration<double>(Clock::now() - t0).count());
    }

    std::printf("file: %.2f MB, %d sections of %d keys\n", mb, kSections, kKeys);
    // Throughput is megabytes over best seconds; for example, 5 MB parsed in 50 ms gives 100 MB/s.
    std::printf("parse: %.1f ms, %.1f MB/s wall; %.1f MB/s cpu (best of 5)\n", bestParse * 1e3,
                mb / bestParse, mb / bestParseCpu);
    // Per-read time is the best round's seconds × 1e9 / 100,000 lookups.
    std::printf("reads: %d, %.1f ns per read wall; %.1f ns cpu (best of 5, checksum %zu)\n", kReads,
                readSeconds * 1e9 / kReads, readCpu * 1e9 / kReads, checksum);
    return 0;
}
