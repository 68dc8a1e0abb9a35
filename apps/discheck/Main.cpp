// discheck --disc <folder> --profile <profile.ini> [--json] [--title <T>]
// discheck --disc <folder> --profiles <folder>
// Exit: 0 run worked and no link is broken, 1 broken links, 2 usage error or unreadable input.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Config/ConfigReader.h"
#include "DiscRun.h"
#include "Report.h"

namespace {

int Usage(const std::string& reason) {
    std::fprintf(stderr, "discheck: %s\n", reason.c_str());
    std::fprintf(stderr, "usage: discheck --disc <folder> (--profile <profile.ini> [--json] [--title <T>] | "
                         "--profiles <folder>)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string disc, profile, profiles, title;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--json")
            json = true;
        else if (arg == "--disc") {
            if (!value(disc)) return Usage("--disc needs a folder");
        } else if (arg == "--profile") {
            if (!value(profile)) return Usage("--profile needs a file");
        } else if (arg == "--profiles") {
            if (!value(profiles)) return Usage("--profiles needs a folder");
        } else if (arg == "--title") {
            if (!value(title)) return Usage("--title needs a text");
        } else
            return Usage("unknown argument " + arg);
    }
    if (disc.empty()) return Usage("--disc is required");
    if (profile.empty() == profiles.empty()) return Usage("give exactly one of --profile and --profiles");

    std::string error;
    if (!profiles.empty()) {
        std::error_code ec;
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(profiles, ec))
            if (entry.path().extension() == ".ini") paths.push_back(entry.path().string());
        if (ec || paths.empty()) return Usage("no profiles in " + profiles);
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> names;
        std::vector<kor::DiscRun> runs;
        bool broken = false;
        for (const std::string& path : paths) {
            kor::DiscRun run;
            if (!kor::RunDisc(disc, path, "", run, error)) return Usage(error);
            broken = broken || run.BrokenLinks();
            names.push_back(std::filesystem::path(path).stem().string());
            runs.push_back(std::move(run));
        }
        std::fputs(kor::MatrixReport(names, runs).c_str(), stdout);
        return broken ? 1 : 0;
    }
    kor::DiscRun run;
    if (!kor::RunDisc(disc, profile, title, run, error)) return Usage(error);
    std::fputs((json ? kor::JsonReport(run) : kor::TextReport(run)).c_str(), stdout);
    return run.BrokenLinks() ? 1 : 0;
}
