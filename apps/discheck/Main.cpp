// discheck --disc <folder> --profile <profile.ini> [--json] [--title <T>]
// discheck --disc <folder> --profile <profile.ini> --install-all <N> [--json]
// discheck --disc <folder> --profiles <folder>
// discheck --disc <folder> --lint [--json]
// Exit: 0 run worked and no link is broken, 1 broken links, 2 usage error, unreadable input or a
// report that could not be written. With --lint: 0 clean, 1 warnings only, 2 errors.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Config/ConfigReader.h"
#include "Config/Lint/Lint.h"
#include "DiscRun.h"
#include "InstallAllDryRun.h"
#include "LintReport.h"
#include "Report.h"

namespace {

// A wrong command line: the reason and how to call the program.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "discheck: %s\n", reason.c_str());
    std::fprintf(stderr, "usage: discheck --disc <folder> (--profile <profile.ini> [--json] [--title <T>] "
                         "[--install-all <N>] | --profiles <folder> | --lint [--json])\n");
    return 2;
}

// An input that cannot be used: the reason alone.
int Failed(const std::string& reason) {
    std::fprintf(stderr, "discheck: %s\n", reason.c_str());
    return 2;
}

// The report is the result: one that does not reach its reader (a full disk, a closed pipe) fails
// the run rather than leaving an exit code that speaks of the disc.
int WriteReport(const std::string& text, int status) {
    errno = 0;
    bool ok = std::fputs(text.c_str(), stdout) >= 0;
    ok = std::fflush(stdout) == 0 && ok;
    ok = !std::ferror(stdout) && ok;
    const int writeError = errno;
    ok = std::fclose(stdout) == 0 && ok;
    if (ok) return status;
    const int error = writeError ? writeError : errno;
    return Failed(std::string("the report cannot be written: ") +
                  (error ? std::strerror(error) : "write error"));
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A reader that went away shows as a failed write, not as a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::string disc, profile, profiles, title, installAll;
    bool json = false, lint = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--json")
            json = true;
        else if (arg == "--lint")
            lint = true;
        else if (arg == "--disc") {
            if (!value(disc)) return Usage("--disc needs a folder");
        } else if (arg == "--profile") {
            if (!value(profile)) return Usage("--profile needs a file");
        } else if (arg == "--profiles") {
            if (!value(profiles)) return Usage("--profiles needs a folder");
        } else if (arg == "--title") {
            if (!value(title)) return Usage("--title needs a text");
        } else if (arg == "--install-all") {
            if (!value(installAll)) return Usage("--install-all needs an item number");
        } else
            return Usage("unknown argument " + arg);
    }
    if (disc.empty()) return Usage("--disc is required");
    if (lint) {
        if (!profile.empty() || !profiles.empty() || !installAll.empty() || !title.empty())
            return Usage("--lint takes only --disc and --json");
        const kor::lint::Findings findings = kor::lint::LintDisc(disc);
        return WriteReport(json ? kor::LintJson(findings) : kor::LintText(findings),
                           kor::lint::FindingsStatus(findings));
    }
    if (profile.empty() == profiles.empty()) return Usage("give exactly one of --profile and --profiles");

    std::string error;
    if (!profiles.empty()) {
        std::error_code ec;
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(profiles, ec))
            if (entry.path().extension() == ".ini") paths.push_back(entry.path().string());
        if (ec) return Failed("profile folder " + profiles + ": " + ec.message());
        if (paths.empty()) return Failed("no profiles (*.ini) in " + profiles);
        std::sort(paths.begin(), paths.end());
        std::vector<std::string> names;
        std::vector<kor::DiscRun> runs;
        bool broken = false;
        for (const std::string& path : paths) {
            kor::DiscRun run;
            if (!kor::RunDisc(disc, path, "", run, error)) return Failed(error);
            broken = broken || run.BrokenLinks();
            names.push_back(std::filesystem::path(path).stem().string());
            runs.push_back(std::move(run));
        }
        return WriteReport(kor::MatrixReport(names, runs), broken ? 1 : 0);
    }
    kor::DiscRun run;
    if (!installAll.empty()) {
        char* end = nullptr;
        const long item = std::strtol(installAll.c_str(), &end, 10);
        if (*end != 0 || item <= 0 || item > 1000000) return Usage("--install-all needs an item number");
        run.installAllItem = static_cast<int32_t>(item);
        if (!kor::RunDisc(disc, profile, title, run, error)) return Failed(error);
        return WriteReport(json ? kor::PlanJson(run.plan) + "\n" : kor::PlanText(run.plan), 0);
    }
    if (!kor::RunDisc(disc, profile, title, run, error)) return Failed(error);
    return WriteReport(json ? kor::JsonReport(run) : kor::TextReport(run), run.BrokenLinks() ? 1 : 0);
}
