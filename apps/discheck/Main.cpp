// discheck --disc <folder> --profile <profile.ini> [--json] [--title <T>]
// discheck --disc <folder> --profile <profile.ini> --install-all <N> [--json]
// discheck --disc <folder> --profiles <folder> [--json] [--jobs <N>] [--html <file>]
// discheck --disc <folder> --lint [--json]
// Exit: 0 run worked and no link is broken, 1 broken links, 2 usage error, unreadable input or a
// report that could not be written, 3 (--profiles) a profile could not be run, the others were.
// With --lint: 0 clean, 1 warnings only, 2 errors.
//
// The options are few and their messages are part of the interface, so they are read here by
// hand rather than by a parser library whose own wording would have to be overridden throughout.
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
#include "Fleet.h"
#include "HtmlMatrix.h"
#include "InstallAllDryRun.h"
#include "LintReport.h"
#include "Matrix.h"
#include "Progress.h"
#include "Report.h"

namespace {

// A wrong command line: the reason and how to call the program.
int Usage(const std::string& reason) {
    std::fprintf(stderr, "discheck: %s\n", reason.c_str());
    std::fprintf(stderr, "usage: discheck --disc <folder> (--profile <profile.ini> [--json] [--title <T>] "
                         "[--install-all <N>] | --profiles <folder> [--json] [--jobs <N>] [--html <file>] | "
                         "--lint [--json])\n");
    return 2;
}

// An input that cannot be used: the reason alone.
int Failed(const std::string& reason) {
    std::fprintf(stderr, "discheck: %s\n", reason.c_str());
    return 2;
}

// The report is the result: one that does not reach its reader (a full disk, a closed pipe) fails
// the run rather than leaving an exit code that speaks of the disc.
// A report written in parts as it comes: the first failed write is kept for the end.
class ReportWriter {
public:
    void Write(const std::string& text) {
        if (m_error) return;
        errno = 0;
        if (std::fputs(text.c_str(), stdout) < 0 || std::ferror(stdout)) m_error = errno ? errno : -1;
    }
    int Finish(int status) {
        errno = 0;
        bool ok = !m_error && std::fflush(stdout) == 0 && !std::ferror(stdout);
        int error = m_error ? m_error : errno;
        ok = std::fclose(stdout) == 0 && ok;
        if (ok) return status;
        if (!error) error = errno;
        return Failed(std::string("the report cannot be written: ") +
                      (error > 0 ? std::strerror(error) : "write error"));
    }

private:
    int m_error = 0;
};

int WriteReport(const std::string& text, int status) {
    ReportWriter writer;
    writer.Write(text);
    return writer.Finish(status);
}

// Every profile of the folder, in name order: the matrix (or one JSON line per profile) with a
// profile that cannot be run reported in its place.
int RunProfileFolder(const std::string& disc, const std::string& folder, unsigned jobs, bool json,
                     const std::string& html) {
    std::error_code ec;
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".ini") paths.push_back(entry.path().string());
    if (ec) return Failed("profile folder " + folder + ": " + ec.message());
    if (paths.empty()) return Failed("no profiles (*.ini) in " + folder);
    std::sort(paths.begin(), paths.end());
    // A disc that cannot be read fails every profile alike: said once, as for one profile.
    std::string error;
    if (!kor::CheckDiscConfig(disc, error)) return Failed(error);
    ReportWriter writer;
    kor::ProfileMatrix matrix;
    bool broken = false;
    size_t failed = 0;
    kor::ProgressLine progress;
    auto step = [&progress](size_t done, size_t total) { progress.Update(done, total); };
    kor::RunProfiles(
        disc, paths, jobs,
        [&](kor::ProfileOutcome& outcome) {
            if (!outcome.error.empty()) {
                ++failed;
                std::fprintf(stderr, "discheck: profile %s: %s\n", outcome.name.c_str(),
                             outcome.error.c_str());
            } else
                broken = broken || outcome.run.BrokenLinks();
            if (json) writer.Write(kor::ProfileJsonLine(outcome.name, outcome.error, outcome.run));
            if (!json || !html.empty()) matrix.Add(outcome);
        },
        step);
    if (!json) writer.Write(matrix.Text());
    const int status = writer.Finish(failed ? 3 : broken ? 1 : 0);
    if (!html.empty()) {
        std::string error;
        const std::string discName = std::filesystem::path(disc).lexically_normal().filename().string();
        if (!kor::WriteMatrixHtml(matrix, discName.empty() ? disc : discName, html, error))
            return Failed(error);
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
#ifdef SIGPIPE
    // A reader that went away shows as a failed write, not as a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::string disc, profile, profiles, title, installAll, jobs, html;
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
        } else if (arg == "--jobs") {
            if (!value(jobs)) return Usage("--jobs needs a number of workers");
        } else if (arg == "--html") {
            if (!value(html)) return Usage("--html needs a file");
        } else if (arg == "--install-all") {
            if (!value(installAll)) return Usage("--install-all needs an item number");
        } else
            return Usage("unknown argument " + arg);
    }
    if (disc.empty()) return Usage("--disc is required");
    if (lint) {
        if (!profile.empty() || !profiles.empty() || !installAll.empty() || !title.empty() || !jobs.empty() ||
            !html.empty())
            return Usage("--lint takes only --disc and --json");
        const kor::lint::Findings findings = kor::lint::LintDisc(disc);
        return WriteReport(json ? kor::LintJson(findings) : kor::LintText(findings),
                           kor::lint::FindingsStatus(findings));
    }
    if (profile.empty() == profiles.empty()) return Usage("give exactly one of --profile and --profiles");

    if (!profiles.empty()) {
        unsigned workers = 0;
        if (!jobs.empty()) {
            char* end = nullptr;
            const long n = std::strtol(jobs.c_str(), &end, 10);
            if (*end != 0 || n <= 0 || n > 1024) return Usage("--jobs needs a number of workers");
            workers = static_cast<unsigned>(n);
        }
        return RunProfileFolder(disc, profiles, workers, json, html);
    }
    if (!jobs.empty() || !html.empty()) return Usage("--jobs and --html go with --profiles");
    std::string error;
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
