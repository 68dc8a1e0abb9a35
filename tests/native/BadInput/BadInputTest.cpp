// Mutated copies of the sample disc and profiles through the disc checker, each in a child process
// with an address-space and a time limit. A case passes when the run ends normally (a clean error
// is fine), stays inside its limits and leaves nothing behind outside its own folders.
// KOR_BADINPUT_CASES and KOR_BADINPUT_SEED change the amount and the seed; a failing case keeps
// its inputs in the folder named in the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "DiscRun.h"
#include "InstallAllDryRun.h"
#include "Report.h"
#include "TestSupport.h"

namespace kortest {
namespace {

namespace fs = std::filesystem;

// Every allocation that would take the child's address space past 1 << 30 = 1,073,741,824 bytes
// fails inside the child, so a runaway allocation ends that case alone and not the test process.
constexpr rlim_t kAddressSpace = rlim_t(1) << 30; // 1 GiB
// CPU time of one case; past it the kernel signals the child, which RunCase reports as "ended by
// signal".
constexpr unsigned kCpuSeconds = 40;
// Wall-clock limit for one case, armed with alarm() in the child; the first test passes a shorter
// one of 20 s.
constexpr unsigned kWallSeconds = 60;

// Reads the whole file as bytes; a file that is missing or cannot be opened gives an empty text,
// which LeftOutside relies on to notice a deleted victim file.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates the file; binary mode keeps "\r\n" exactly as JoinLines wrote it.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Splits on '\n' only, so a '\r' stays at a line's end; a last line without a newline is still
// kept, and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Ends every line, the last included, with "\r\n": "a\nb" split and joined again becomes
// "a\r\nb\r\n".
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Values that broke or nearly broke the engine before, or that stand for a class of bad input.
const std::vector<std::string> kHostileValues = {"0",
                                                 "-1",
                                                 "2147483647",
                                                 "2147483648",
                                                 "-2147483648",
                                                 "4294967296",
                                                 "2000000000",
                                                 "99999999999999999999999",
                                                 "0x",
                                                 "0xFFFFFFFFFFFFFFFFFF",
                                                 ",",
                                                 ",,,",
                                                 "SP0,",
                                                 "$(",
                                                 "$(MBName",
                                                 "$($($($(MBName))))",
                                                 "%",
                                                 "\"",
                                                 "\"unbalanced",
                                                 "\\tmp\\victim.txt",
                                                 "..\\..\\..\\..\\etc\\passwd",
                                                 "\\\\srv\\share\\a.log",
                                                 "\\\\?\\C:\\x",
                                                 "\\\\.\\PhysicalDrive0",
                                                 "D:\\created.log",
                                                 "C:",
                                                 "CON",
                                                 std::string(300, 'A'),
                                                 std::string(70000, 'x'),
                                                 std::string("\xFF\xFE\x00\x41", 4),
                                                 "\xE4\xB8\xAD\xE6\x96\x87",
                                                 "\xC3\x28"};

// Lines that reach the parts of the disc format with the most behaviour.
const std::vector<std::string> kHostileDiscLines = {
    "Tab=2000000000",
    "ItemQuantity=2147483647",
    "ItemQuantity=30000000",
    "OSFlag=SP0,",
    "ConditionCmd0=LOGFILE \\tmp\\badinput-victim.txt; PRINT 1",
    "ConditionCmd0=LOGFILE D:\\created.log; PRINT 1",
    "ConditionCmd0=LOGFILE \\\\srv\\share\\a.log; PRINT 1",
    "ConditionCmd0=DELAY 60000",
    "ConditionCmd0=LOOP {200000, ADD LOCAL1 1}",
    "ConditionCmd0=LOCAL1 = RMEM32(0xFFFFFFF0); LOCAL2 = RPCI32(255,31,7,252)",
    "ConditionCmd1=RIO8(0xCF8)",
    "ConditionCmd0=LOCAL1 = 0x100000000; LOOP {400000, W32 LOCAL1 1; LOCAL1 = ADD LOCAL1 0x1000}",
    "ZipFile=..\\..\\..\\outside.zip",
    "InstallCmd=\\\\srv\\share\\setup.exe",
    "HWID=PCI\\VEN_8086&DEV_",
    "[Item_999999]",
    "[Item_-1]",
    "[Config]",
    "PreItemQuantity=2147483647",
    "Silent=2147483647",
    "Silent=-2147483648",
    "Type=InstallAll",
    "InstallCmd=INSTALLALL",
    "WarningMessage=Careful",
};

const std::vector<std::string> kHostileProfileLines = {"[Memory.900]",
                                                       "Address=0xFFFFFFFFFFFFF000",
                                                       "File=\\tmp\\badinput-memory.bin",
                                                       "File=missing.bin",
                                                       "Hex=00112233445566778899AABBCCDDEEFF0",
                                                       "[Files]",
                                                       "\\tmp\\badinput-f.txt=1.0",
                                                       "D:\\from_profile.txt=",
                                                       "\\\\?\\C:\\x=",
                                                       "[Device.4000000000]",
                                                       "[Drive.]",
                                                       "[Disk.-1]",
                                                       "OemCodePage=65001",
                                                       "OemCodePage=99999",
                                                       "Size=18446744073709551615"};

// All choices come from one generator seeded once, so a seed reproduces the whole run of cases
// only while Mutate is called in the same order, disc before profile in each case.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_random(seed) {}

    // Applies 1 to 4 edits to the lines, then one time in ten cuts the joined text short at a
    // random byte, possibly mid-line or inside a multi-byte character.
    std::string Mutate(const std::string& text, const std::vector<std::string>& hostileLines) {
        std::vector<std::string> lines = SplitLines(text);
        int steps = 1 + Pick(4);
        for (int i = 0; i < steps; ++i)
            MutateOnce(lines, hostileLines);
        std::string out = JoinLines(lines);
        // The new length is in [0, size - 1], so the cut always removes at least one byte and may
        // leave nothing.
        if (Pick(10) == 0 && !out.empty()) out.resize(Pick(out.size())); // cut short
        return out;
    }

private:
    // Uniform in [0, n - 1]; n == 0 returns 0 without drawing, so it never builds a distribution
    // with an upper bound below its lower one.
    size_t Pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    // An empty file gets one empty line first, so there is always a line to pick and the index
    // below stays in range.
    void MutateOnce(std::vector<std::string>& lines, const std::vector<std::string>& hostileLines) {
        if (lines.empty()) lines.push_back("");
        size_t at = Pick(lines.size());
        // A reference into the vector: only cases that do not insert use it after the vector
        // changes.
        std::string& line = lines[at];
        switch (Pick(8)) {
        case 0: // stray bytes, control characters and high bytes included
            // Overwrites 1 to 4 random bytes with any of the 256 values; an empty line is left as
            // it is.
            for (int n = 1 + static_cast<int>(Pick(4)); n > 0 && !line.empty(); --n)
                line[Pick(line.size())] = static_cast<char>(Pick(256));
            break;
        case 1: { // a value replaced by a hostile one
            // Keeps the key and its '=' or, on a line without one, appends '=': "Tab=1" becomes
            // "Tab=" followed by a hostile value.
            size_t eq = line.find('=');
            line = (eq == std::string::npos ? line + "=" : line.substr(0, eq + 1)) +
                   kHostileValues[Pick(kHostileValues.size())];
            break;
        }
        case 2: // a number replaced by an extreme one
            // Only the first run of digits is replaced, and only by entries 1 to 7 of
            // kHostileValues, from "-1" to the 23-digit number: "[Item_12]" may become
            // "[Item_4294967296]".
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] >= '0' && line[i] <= '9') {
                    size_t end = line.find_first_not_of("0123456789", i);
                    line.replace(i, (end == std::string::npos ? line.size() : end) - i,
                                 kHostileValues[1 + Pick(7)]);
                    break;
                }
            }
            break;
        case 3: // a line repeated many times
            // Inserts 1 to 2000 copies before the picked line; the copy is taken before insert
            // runs, because insert may reallocate and leave `line` dangling.
            lines.insert(lines.begin() + at, 1 + Pick(2000), std::string(line));
            break;
        case 4:
            // May empty the file; the next edit then starts again from one empty line.
            lines.erase(lines.begin() + at);
            break;
        case 5:
            // The other line may be the same one, in which case nothing changes.
            std::swap(line, lines[Pick(lines.size())]);
            break;
        case 6:
        case 7: // a known-dangerous line where it may take effect
            // Inserted before the picked line, so it lands inside whatever section that line
            // belongs to.
            lines.insert(lines.begin() + at, hostileLines[Pick(hostileLines.size())]);
            break;
        }
    }

    std::mt19937 m_random;
};

// Unset or empty gives the fallback; text that is not a number parses as 0, so
// KOR_BADINPUT_CASES=abc runs no cases, and the value is cut to 32 bits.
uint32_t EnvNumber(const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

// Sorted so that case n always gets the same profile (n modulo the count) whatever order the
// folder lists them in.
std::vector<fs::path> Profiles() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(fs::path(KOR_SOURCE_DIR) / "samples/profiles"))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Paths relative to the folder, sorted for set_difference; a missing folder gives an empty list,
// and an error ends the walk with what was found so far.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        names.push_back(fs::relative(it->path(), folder, ec).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The sample disc's install-all item: every case plans it as well.
constexpr int32_t kSampleInstallAll = 12;

// Runs one case in a child; the child's scratch folders go to `scratch`, its current folder is
// `work`. Returns an empty text when the case passed, else what went wrong.
std::string RunCase(const fs::path& disc, const fs::path& profile, const fs::path& scratch,
                    const fs::path& work, unsigned wallSeconds = kWallSeconds) {
    // The child starts as a copy of the test process; the limits below are set only in the child,
    // so the parent keeps none of them.
    pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        // Soft and hard limits are equal so the child cannot raise them again; a failing setrlimit
        // is not checked.
        rlimit space{kAddressSpace, kAddressSpace};
        rlimit cpu{kCpuSeconds, kCpuSeconds};
        setrlimit(RLIMIT_AS, &space);
        setrlimit(RLIMIT_CPU, &cpu);
        // SIGALRM ends the child by default, which also bounds the parent's blocking waitpid.
        alarm(wallSeconds);
        // Points the run's temporary folders into scratch, which LeftOutside then expects to be
        // empty again.
        setenv("TMPDIR", scratch.c_str(), 1);
        // Exit code 3 reaches the parent as "exit code 3".
        if (chdir(work.c_str()) != 0) _exit(3);
        kor::DiscRun run;
        run.installAllItem = kSampleInstallAll;
        std::string error;
        // Each case also plans the sample's install-all item, so mutated discs reach the planner
        // as well.
        if (kor::RunDisc(disc.string(), profile.string(), "Drivers", run, error)) {
            // The reports walk everything the run found; they must hold up too.
            std::string text = kor::TextReport(run) + kor::JsonReport(run) + kor::PlanText(run.plan);
            // _exit skips the atexit handlers and static destructors the child inherited from the
            // test process; code 4 marks three reports that are all empty.
            _exit(text.empty() ? 4 : 0);
        }
        // A refusal counts as a pass only with a message; code 5 marks one without.
        _exit(error.empty() ? 5 : 0); // a refusal must say why
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "wait failed";
    // Checked before the exit code, since a signalled child has no meaningful WEXITSTATUS.
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == 4) return "empty report";
    if (WEXITSTATUS(status) == 5) return "refused without a reason";
    if (WEXITSTATUS(status) != 0) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "";
}

// What a case left outside its own folders, put back for the next case; empty when nothing.
std::string LeftOutside(const fs::path& scratch, const fs::path& work, const fs::path& watched,
                        const std::vector<std::string>& watchedBefore) {
    // Builds "what: name name" groups joined by "; ", for example "scratch left behind: a; made in
    // the current folder: b".
    std::string found;
    auto note = [&](const std::string& what, const std::vector<std::string>& names) {
        if (names.empty()) return;
        found += (found.empty() ? "" : "; ") + what + ":";
        for (const std::string& name : names)
            found += " " + name;
    };
    note("scratch left behind", Listing(scratch));
    note("made in the current folder", Listing(work));
    // Entries that are in the watched folder now but were not before; watchedBefore holds only
    // "victim.txt".
    std::vector<std::string> now = Listing(watched), made;
    std::set_difference(now.begin(), now.end(), watchedBefore.begin(), watchedBefore.end(),
                        std::back_inserter(made));
    note("made in a host folder", made);
    // A deleted victim reads as empty, so deleting it is reported the same way as overwriting it.
    if (ReadText(watched / "victim.txt") != "keep me") note("host file written", {"victim.txt"});
    std::error_code ec;
    // Clears all three folders and ignores errors, then restores the victim, so each case starts
    // from the same host state whether or not the previous one passed.
    for (const fs::path& folder : {scratch, work, watched})
        for (const auto& entry : fs::directory_iterator(folder, ec))
            fs::remove_all(entry.path(), ec);
    WriteText(watched / "victim.txt", "keep me");
    return found;
}

// Silent levels of the install-all item at the ends of the integer range, with and without an item
// of that group: the plan is made in moments, never by counting up to the level.
TEST(BadInputTest, ExtremeSilentLevelsOfTheInstallAllItemPlanQuickly) {
    const fs::path sampleDisc = fs::path(KOR_SOURCE_DIR) / "samples/disc";
    const std::string setupIni = ReadText(sampleDisc / "Setup.ini");
    // The header ends in "\n", so the ASSERT also fails if item 12 is missing or the sample uses
    // other line endings.
    const std::string itemHeader = "[Item_" + std::to_string(kSampleInstallAll) + "]\n";
    ASSERT_NE(setupIni.find(itemHeader), std::string::npos);
    const fs::path profile = Profiles().front();
    TempDir temp;
    const fs::path base = temp.Path();
    const fs::path scratch = base / "scratch", work = base / "work";
    fs::create_directories(scratch);
    fs::create_directories(work);
    for (const char* level : {"2147483647", "2147483646", "10000000", "-2147483648", "0"}) {
        for (bool member : {false, true}) {
            SCOPED_TRACE(std::string(level) + (member ? " with a member" : ""));
            std::string ini = setupIni;
            // Puts the Silent line directly after item 12's header, before its other keys.
            ini.insert(ini.find(itemHeader) + itemHeader.size(), std::string("Silent=") + level + "\n");
            // The disc's silent items join the group.
            for (size_t at = ini.find("\nSilent=1\n"); member && at != std::string::npos;
                 at = ini.find("\nSilent=1\n", at + 1))
                ini.replace(at, 10, std::string("\nSilent=") + level + "\n");
            // Holds only the edited Setup.ini, and is made again for every level and member
            // setting.
            const fs::path disc = base / "disc";
            fs::create_directories(disc);
            WriteText(disc / "Setup.ini", ini);
            const auto start = std::chrono::steady_clock::now();
            // The child's own limit is 20 s; the 10 s bound below is the one that checks speed.
            EXPECT_EQ(RunCase(disc, profile, scratch, work, 20), "");
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
            fs::remove_all(disc);
        }
    }
}

TEST(BadInputTest, MutatedDiscsAndProfilesEndCleanlyInsideTheirLimits) {
    // A failing run prints its seed, and setting it here with the same case count replays the same
    // inputs.
    const uint32_t seed = EnvNumber("KOR_BADINPUT_SEED", 20261214);
    const uint32_t cases = EnvNumber("KOR_BADINPUT_CASES", 240);
    const fs::path sampleDisc = fs::path(KOR_SOURCE_DIR) / "samples/disc";
    const std::string setupIni = ReadText(sampleDisc / "Setup.ini");
    const std::vector<fs::path> profiles = Profiles();
    ASSERT_FALSE(setupIni.empty());
    ASSERT_FALSE(profiles.empty());

    TempDir temp;
    const fs::path base = temp.Path();
    const fs::path scratch = base / "scratch", work = base / "work", watched = base / "watched";
    fs::create_directories(scratch);
    fs::create_directories(work);
    fs::create_directories(watched);
    WriteText(watched / "victim.txt", "keep me");
    const std::vector<std::string> watchedBefore = Listing(watched);

    Mutator mutator(seed);
    std::vector<std::string> failures;
    for (uint32_t n = 0; n < cases; ++n) {
        const fs::path caseDir = base / ("case" + std::to_string(n));
        const fs::path disc = caseDir / "disc";
        fs::create_directories(caseDir);
        // The whole sample disc is copied so the programs it names exist; only Setup.ini is
        // replaced below.
        fs::copy(sampleDisc, disc, fs::copy_options::recursive);
        const fs::path& source = profiles[n % profiles.size()];
        // Every third case keeps one input intact, so faults in the other are not masked early.
        std::string ini = n % 3 == 1 ? setupIni : mutator.Mutate(setupIni, kHostileDiscLines);
        std::string profileText = ReadText(source);
        if (n % 3 != 2) profileText = mutator.Mutate(profileText, kHostileProfileLines);
        // Host paths are turned into paths in the watched folder: "\tmp\badinput-victim.txt"
        // becomes "<watched>/victim-victim.txt", so a write there shows up as a file made in a
        // host folder.
        for (const char* path :
             {"\\tmp\\badinput", "/tmp/badinput"}) // host paths aimed at the watched folder
            for (std::string* text : {&ini, &profileText})
                for (size_t at = text->find(path); at != std::string::npos; at = text->find(path, at + 1))
                    text->replace(at, std::string(path).size(), watched.string() + "/victim");
        WriteText(disc / "Setup.ini", ini);
        // The profile sits in the case folder under the sample's file name, next to the disc.
        const fs::path profile = caseDir / source.filename();
        WriteText(profile, profileText);

        std::string failure = RunCase(disc, profile, scratch, work);
        // Checked after every case, so the case that reached outside is named.
        std::string outside = LeftOutside(scratch, work, watched, watchedBefore);
        if (!outside.empty()) failure += (failure.empty() ? "" : "; ") + outside;
        if (!failure.empty()) {
            failures.push_back("case " + std::to_string(n) + " (" + caseDir.string() + "): " + failure);
            // overwrite_existing lets a later run with the same case number replace the inputs
            // kept from an earlier one.
            fs::copy(caseDir, fs::path(::testing::TempDir()) / ("badinput-case" + std::to_string(n)),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        std::error_code ec;
        // The error_code keeps a removal failure from throwing and ending the loop.
        fs::remove_all(caseDir, ec);
    }
    // Reports all failures at once after every case has run, rather than stopping at the first.
    EXPECT_TRUE(failures.empty()) << "seed " << seed << ", " << failures.size() << " of " << cases
                                  << " cases failed; inputs kept under " << ::testing::TempDir() << ":\n"
                                  << [&] {
                                         std::string all;
                                         for (const std::string& f : failures)
                                             all += "  " + f + "\n";
                                         return all;
                                     }();
}

} // namespace
} // namespace kortest
