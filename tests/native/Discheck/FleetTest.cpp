// discheck over a folder of profiles: the order of the report whatever the number of workers, a
// profile that cannot be run reported in its place, and the JSON lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandRun.h"
#include "Progress.h"
#include "TestSupport.h"

namespace kortest {
namespace {

namespace fs = std::filesystem;

// One discheck run, with standard output and standard error kept apart and the exit status (-1
// until the run sets it).
struct Split {
    std::string out, err;
    int status = -1;
};

// Standard output and standard error apart: the report and the messages.
Split Discheck(const TempDir& scratch, const std::string& args) {
    // The shell's `2>` truncates this file on every call, so a Split only ever holds its own run's
    // messages, and runs sharing a scratch folder must follow one another.
    const std::string errFile = scratch.Path() + "/stderr.txt";
    const Outcome outcome =
        RunCommand(std::string(KOR_BINARY_DIR) + "/apps/discheck/discheck " + args + " 2>" + errFile);
    // Status and standard output come from RunCommand; err is filled from the redirected file once
    // the command has ended.
    Split result{outcome.out, "", outcome.status};
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    result.err = text.str();
    return result;
}

// Splits on '\n' only: a final newline adds no empty last line, an empty text gives no lines, and
// any '\r' stays part of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::string kSamples = std::string(KOR_SOURCE_DIR) + "/samples/profiles";
// The leading space lets the option be put straight in front of the other arguments.
const std::string kDisc = std::string(" --disc ") + KOR_SOURCE_DIR + "/samples/disc";

// A folder of `count` profiles named p00, p01, ... taking the sample profiles in turn, so
// neighbours differ (and take different times).
std::string ProfileFolder(const TempDir& dir, int count) {
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(kSamples))
        samples.push_back(entry.path());
    // Directory iteration order is unspecified, so the samples are sorted to give every run the
    // same profile behind each name.
    std::sort(samples.begin(), samples.end());
    const std::string folder = dir.Path() + "/profiles";
    fs::create_directories(folder);
    for (int n = 0; n < count; ++n) {
        char name[16];
        // Two digits keep name order the same as number order for up to 100 profiles, and the
        // report columns and JSON lines follow name order.
        std::snprintf(name, sizeof name, "p%02d.ini", n);
        // The samples are taken in turn: with three samples, for example, p03 would copy the first
        // one again.
        fs::copy_file(samples[n % samples.size()], folder + "/" + name);
    }
    return folder;
}

TEST(DischeckFleet, ReportIsInProfileOrderWhateverTheWorkers) {
    TempDir dir;
    const std::string folder = ProfileFolder(dir, 24);
    // The one-worker run is the baseline that every other worker count must match byte for byte.
    const Split text1 = Discheck(dir, kDisc + " --profiles " + folder + " --jobs 1");
    const Split json1 = Discheck(dir, kDisc + " --profiles " + folder + " --jobs 1 --json");
    ASSERT_EQ(text1.status, 1) << text1.err; // the sample disc lacks Item_8's program
    ASSERT_EQ(json1.status, 1) << json1.err;
    // Columns in name order; Item_10 is rejected on the fourth sample profile only.
    EXPECT_EQ(Lines(text1.out).at(0).substr(0, 20), "Item\tp00\tp01\tp02\tp03");
    // The expected row runs from p00 to p07, so the rejection recurs every fourth profile in this
    // folder.
    EXPECT_NE(text1.out.find("Item_10\t+\t+\t+\tLANGUAGE\t+\t+\t+\tLANGUAGE\t"), std::string::npos)
        << text1.out;
    const std::vector<std::string> lines = Lines(json1.out);
    // There is one JSON line per profile and no header line: 24 lines for 24 profiles.
    ASSERT_EQ(lines.size(), 24u) << json1.out;
    for (size_t n = 0; n < lines.size(); ++n) {
        char head[64];
        std::snprintf(head, sizeof head, "{\"profile\":\"p%02zu\",\"os\":", n);
        // rfind(head, 0) == 0 is a starts-with test. For n = 7 the line must begin
        // {"profile":"p07","os":.
        EXPECT_EQ(lines[n].rfind(head, 0), 0u) << lines[n];
        EXPECT_EQ(lines[n].back(), '}');
    }
    // Each worker count reruns the text and JSON reports, and both must equal the one-worker
    // output.
    for (const char* jobs : {"2", "3", "8"}) {
        SCOPED_TRACE(jobs);
        const Split text = Discheck(dir, kDisc + " --profiles " + folder + " --jobs " + jobs);
        const Split json = Discheck(dir, kDisc + " --profiles " + folder + " --json --jobs " + jobs);
        EXPECT_EQ(text.status, 1);
        EXPECT_EQ(text.out, text1.out);
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(json.out, json1.out);
        // Standard error is a file here: no progress line, whatever the run took.
        EXPECT_EQ(text.err, "");
    }
}

// A profile that cannot be run takes its place in the report with its reason; the others run.
TEST(DischeckFleet, ProfileThatCannotBeRunIsReportedAndTheRunGoesOn) {
    TempDir dir;
    const std::string folder = ProfileFolder(dir, 3);
    // p01a.ini and p00a.ini sort between the real profiles, so the reports must place the failures
    // among runnable columns, not at the end.
    fs::create_directories(folder + "/p01a.ini");               // a folder
    fs::create_symlink(folder + "/gone", folder + "/p00a.ini"); // a link to nothing
    // The same reason text must appear in the text report, in the message on standard error and in
    // the JSON error object.
    const std::string folderReason = "machine profile " + folder + "/p01a.ini: is a folder";
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const Split text = Discheck(dir, kDisc + " --profiles " + folder + " --jobs " + jobs);
        // The expected status is 3 here, against 1 in the test above, where every profile could be
        // run.
        EXPECT_EQ(text.status, 3) << text.err;
        // Profiles that cannot be run still get their column, in name order: p00, p00a, p01, p01a,
        // p02.
        EXPECT_EQ(Lines(text.out).at(0), "Item\tp00\tp00a\tp01\tp01a\tp02") << text.out;
        // The columns of profiles that were not run show "!" instead of a verdict.
        EXPECT_NE(text.out.find("\nItem_10\t+\t!\t+\t!\t+\n"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("\nProfile p01a not run: " + folderReason + "\n"), std::string::npos)
            << text.out;
        EXPECT_NE(
            text.out.find("\nProfile p00a not run: machine profile " + folder + "/p00a.ini: not found\n"),
            std::string::npos)
            << text.out;
        // The messages name the profile.
        EXPECT_NE(text.err.find("discheck: profile p01a: " + folderReason + "\n"), std::string::npos)
            << text.err;
        // Only the prefix is checked for p00a, since the test does not fix its full message.
        EXPECT_NE(text.err.find("discheck: profile p00a: "), std::string::npos) << text.err;

        const Split json = Discheck(dir, kDisc + " --profiles " + folder + " --json --jobs " + jobs);
        EXPECT_EQ(json.status, 3) << json.err;
        const std::vector<std::string> lines = Lines(json.out);
        // Five lines: the three profiles that ran plus one error object for each profile that did
        // not.
        ASSERT_EQ(lines.size(), 5u) << json.out;
        // p01a is the fourth name in order. Its line has only profile and error fields, and no
        // "os".
        EXPECT_EQ(lines[3], "{\"profile\":\"p01a\",\"error\":\"" + folderReason + "\"}");
        EXPECT_EQ(lines[1].rfind("{\"profile\":\"p00a\",\"error\":\"", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2].rfind("{\"profile\":\"p01\",\"os\":", 0), 0u) << lines[2];
    }
}

TEST(DischeckFleet, JobsIsCheckedAndBelongsToProfiles) {
    TempDir dir;
    const std::string folder = ProfileFolder(dir, 1);
    const std::string profile = " --profile " + folder + "/p00.ini";
    const struct {
        std::string args, message;
    } cases[] = {
        {" --profiles " + folder + " --jobs 0", "--jobs needs a number of workers"},
        {" --profiles " + folder + " --jobs 2x", "--jobs needs a number of workers"},
        {" --profiles " + folder + " --jobs", "--jobs needs a number of workers"},
        {" --profiles " + folder + " --jobs 1025", "--jobs needs a number of workers"},
        {profile + " --jobs 2", "--jobs and --html go with --profiles"},
        {profile + " --html x.html", "--jobs and --html go with --profiles"},
        {" --profiles " + folder + " --html", "--html needs a file"},
        {" --lint --jobs 2", "--lint takes only --disc and --json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Split r = Discheck(dir, kDisc + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The message must open standard error and be followed at once by the usage text. Status 2
        // and an empty standard output show that nothing was checked.
        EXPECT_EQ(r.err.rfind("discheck: " + c.message + "\nusage: discheck ", 0), 0u) << r.err;
    }
}

TEST(DischeckProgress, LineText) {
    const struct {
        size_t done, total;
        double seconds;
        const char* line;
    } cases[] = {
        {0, 10, 0.0, "[..........] 0/10 profiles"},
        {5, 10, 1.0, "[#####.....] 5/10 profiles, 5/s, 1 s left"},
        {10, 10, 5.0, "[##########] 10/10 profiles, 2/s, 0 s left"},
        {0, 0, 1.0, "[##########] 0/0 profiles"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kor::ProgressLine::Text(c.done, c.total, c.seconds, 10), c.line);
}

// Nothing in the first second, then at most five lines a second but always the last state, and
// the line cleared at the end.
TEST(DischeckProgress, DrawnAfterASecondThrottledAndCleared) {
    using namespace std::chrono_literals;
    // A temporary file takes the output so that it can be read back, and it is not a terminal.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    long quiet = -1;
    {
        // The block ends the ProgressLine before the file is read, so whatever it writes at its
        // end is included.
        kor::ProgressLine line(file);
        const auto start = kor::ProgressLine::Clock::now();
        line.Update(1, 10, start + 500ms);
        // Nothing may be written for an update that comes before the first second has passed.
        quiet = std::ftell(file);
        line.Update(2, 10, start + 1100ms);
        // At 1200 ms, only 100 ms after the last drawing, this state must be skipped. At 1250 ms
        // the final 10/10 state must still appear.
        line.Update(3, 10, start + 1200ms);
        line.Update(10, 10, start + 1250ms);
    }
    EXPECT_EQ(quiet, 0);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file);
    // Three carriage returns: one drawing at 2/10, one at 10/10, and the final clear.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3) << text;
    EXPECT_NE(text.find("\r[######"), std::string::npos) << text;
    EXPECT_NE(text.find(" 2/10 profiles"), std::string::npos) << text;
    EXPECT_EQ(text.find(" 3/10 profiles"), std::string::npos) << text;
    EXPECT_NE(text.find(" 10/10 profiles"), std::string::npos) << text;
    // The output must end with a carriage return and the ANSI erase-to-end-of-line sequence,
    // leaving the line blank.
    EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");
}

} // namespace
} // namespace kortest
