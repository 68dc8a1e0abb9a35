// discheck on the sample disc with the sample profiles, and its exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "CommandRun.h"
#include "TestSupport.h"

namespace kortest {
namespace {

// redirect follows "2>&1", so it moves standard output alone.
Outcome RunDischeck(const std::string& args, const std::string& redirect = "") {
    return RunCommand(std::string(KOR_BINARY_DIR) + "/apps/discheck/discheck " + args + " 2>&1 " + redirect);
}

// discheck started in the background with its temporary folder set; output goes nowhere.
pid_t StartDischeck(const std::vector<std::string>& args, const std::string& temp) {
    const std::string program = std::string(KOR_BINARY_DIR) + "/apps/discheck/discheck";
    const pid_t child = fork();
    if (child != 0) return child;
    setenv("TMPDIR", temp.c_str(), 1);
    if (FILE* none = std::freopen("/dev/null", "w", stdout)) (void)none;
    if (FILE* none = std::freopen("/dev/null", "w", stderr)) (void)none;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

// Waits for the child at most `limit`; kills it after that. The status, and its peak memory.
int WaitFor(pid_t child, std::chrono::seconds limit, long* peakKiB = nullptr) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            ADD_FAILURE() << "discheck did not end in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (peakKiB) *peakKiB = usage.ru_maxrss;
    return status;
}

const std::string kDisc = std::string("--disc ") + KOR_SOURCE_DIR + "/samples/disc";
std::string Profile(const char* name) {
    return std::string(" --profile ") + KOR_SOURCE_DIR + "/samples/profiles/" + name;
}

TEST(DischeckTest, TextReportOnWindows10) {
    Outcome r = RunDischeck(kDisc + Profile("win10-x64-z170-intel-lan.ini"));
    EXPECT_EQ(r.status, 1) << r.out; // Item_8 names a program the disc lacks
    for (const char* line : {"OS: WNT_10.0A \"Windows 10 64\" alias \"Win10_64\"\n", "Language: 0409\n",
                             "Tab 1: Item_1 \"Drivers\"\n  Item_3 \"LAN Driver\" installed 12.18.9.7\n",
                             "  Item_5 rejected OSVERSION\n", "  Item_11 rejected LANGUAGE\n",
                             // Found on the PCI bus only, and a script reading the host bridge.
                             "  Item_13 \"NVIDIA Graphics Driver\" installed -\n"
                             "  Item_14 \"Management Engine Driver\" installed -\n",
                             "Broken links:\n  Item_8 INSTALLCMD\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(DischeckTest, JsonReportOnWindows7) {
    Outcome r = RunDischeck(kDisc + Profile("win7-x64-b85-no-lan-driver.ini") + " --json");
    EXPECT_EQ(r.status, 1);
    for (const char* part :
         {"{\"os\":{\"versionString\":\"WNT_6.1A\",\"osName\":\"Windows 7 64\",\"osAlias\":\"Win7_64\"}",
          // The tools tab holds items 16 to 40; the contact tab has a header only.
          "\"tabItems\":[[12],[7,8],[10],[16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,"
          "38,39,40],[42,43]],\"untabbed\":[1,6,9,15,41,44]",
          "{\"header\":6,\"title\":\"Utilities\",\"items\":[7,8]}",
          "{\"item\":4,\"reasons\":64,\"accepted\":false}", "{\"item\":8,\"reasons\":2,\"accepted\":true}",
          "{\"item\":13,\"reasons\":256,\"accepted\":false}",
          "{\"item\":14,\"reasons\":512,\"accepted\":false}", "\"installed\":{}}\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(DischeckTest, MatrixOverAllProfiles) {
    Outcome r = RunDischeck(kDisc + " --profiles " + KOR_SOURCE_DIR + "/samples/profiles");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Item_10\t+\t+\t+\tLANGUAGE\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Item_4\t+\tOSFLAG\tOSFLAG\t+\n"), std::string::npos) << r.out;
    // Two profiles carry PCI functions (no NVIDIA card on the B85, its host bridge is no 191F); the
    // other two carry none, so the PCI search and the script find nothing there.
    EXPECT_NE(r.out.find("Item_13\t+\tHARDWARE\tHARDWARE\tHARDWARE\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Item_14\t+\tCONDITION\tCONDITION\tCONDITION\n"), std::string::npos) << r.out;
}

TEST(DischeckTest, ExitCodes) {
    TempDir disc;
    disc.Write("Setup.ini",
               "[Config]\nItemQuantity=2\n[Item_1]\nTab=0\n[Item_2]\nTab=1\nInstallCmd=Tool.exe\n");
    disc.Write("Tool.exe", "x");
    std::string profile = disc.Write("p.ini", "[OS]\nMajor=10\n");
    Outcome ok = RunDischeck("--disc " + disc.Path() + " --profile " + profile);
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("Broken links: none\n"), std::string::npos) << ok.out;
    for (const std::string& args : {"--disc " + disc.Path() + " --profile " + disc.Path() + "/none.ini",
                                    "--disc " + disc.Path() + "/none --profile " + profile,
                                    std::string("--profile ") + profile, std::string("--bogus")}) {
        Outcome bad = RunDischeck(args);
        EXPECT_EQ(bad.status, 2) << args;
        EXPECT_EQ(bad.out.rfind("discheck: ", 0), 0u) << bad.out;
    }
}

// The lint needs no profile: its exit status says clean, warnings only, or errors.
TEST(DischeckLint, ExitStatusTextAndJson) {
    TempDir disc;
    disc.Write("Tool.exe", "x");
    const std::string head = "[Config]\nItemQuantity=2\n[Item_1]\nTab=0\n[Item_2]\nTab=1\n";
    const struct {
        const char* command;
        int status;
        const char* text;
        const char* json;
    } cases[] = {
        {"Tool.exe", 0, "", "{\"findings\":[],\"errors\":0,\"warnings\":0}\n"},
        {"tool.exe", 1,
         "warning Setup.ini:7 [Item_2] InstallCmd: program \"tool.exe\" is on the disc only as "
         "\"Tool.exe\"\n",
         "{\"findings\":[{\"severity\":\"warning\",\"section\":\"Item_2\",\"key\":\"InstallCmd\",\"line\":7,"
         "\"reason\":\"program \\\"tool.exe\\\" is on the disc only as "
         "\\\"Tool.exe\\\"\"}],\"errors\":0,\"warnings\":1}\n"},
        {"Gone.exe", 2, "error Setup.ini:7 [Item_2] InstallCmd: program \"Gone.exe\" is not on the disc\n",
         "{\"findings\":[{\"severity\":\"error\",\"section\":\"Item_2\",\"key\":\"InstallCmd\",\"line\":7,"
         "\"reason\":\"program \\\"Gone.exe\\\" is not on the disc\"}],\"errors\":1,\"warnings\":0}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        disc.Write("Setup.ini", head + "InstallCmd=" + c.command + "\n");
        Outcome text = RunDischeck("--disc " + disc.Path() + " --lint");
        EXPECT_EQ(text.status, c.status);
        EXPECT_EQ(text.out, c.text);
        Outcome json = RunDischeck("--disc " + disc.Path() + " --lint --json");
        EXPECT_EQ(json.status, c.status);
        EXPECT_EQ(json.out, c.json);
    }
    Outcome sample = RunDischeck(kDisc + " --lint");
    EXPECT_EQ(sample.status, 2);
    EXPECT_EQ(sample.out.rfind("error Setup.ini:", 0), 0u) << sample.out;
    EXPECT_NE(
        sample.out.find(" [Item_8] InstallCmd: program \"Utility\\Tuner\\Setup.exe\" is not on the disc\n"),
        std::string::npos)
        << sample.out;
    // An error past the listing's cap still makes the exit code and the counts.
    std::string many = head;
    for (int i = 0; i < 1100; ++i)
        many += "Junk" + std::to_string(i) + "=1\n";
    disc.Write("Setup.ini", many + "Reboot=yes\n");
    Outcome capped = RunDischeck("--disc " + disc.Path() + " --lint --json");
    EXPECT_EQ(capped.status, 2);
    EXPECT_NE(capped.out.find("\"reason\":\"101 more findings are not listed, 1 of them errors\"}],"
                              "\"errors\":1,\"warnings\":1100}\n"),
              std::string::npos)
        << capped.out.substr(capped.out.size() > 300 ? capped.out.size() - 300 : 0);
    Outcome usage =
        RunDischeck("--disc " + disc.Path() + " --lint" + Profile("win10-x64-z170-intel-lan.ini"));
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out.rfind("discheck: --lint takes only --disc and --json", 0), 0u) << usage.out;
}

// A tab number far past the last tab used to make discheck allocate without bound and abort.
TEST(DischeckTest, DiscWithAbsurdTabNumberStillOpens) {
    TempDir disc;
    disc.Write("Setup.ini", "[Config]\nItemQuantity=2\n[Item_1]\nTab=2000000000\nInstallCmd=Tool.exe\n"
                            "[Item_2]\nTab=1\nInstallCmd=Tool.exe\n");
    disc.Write("Tool.exe", "x");
    std::string profile = disc.Write("p.ini", "[OS]\nMajor=10\n");
    Outcome r = RunDischeck("--disc " + disc.Path() + " --profile " + profile);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Tab 1: (no header)\n  Item_2 \"\" installed -\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Tab 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Item_1 accepted\n"), std::string::npos) << r.out;
}

// A disc whose one item links a program it has, and a profile for it.
struct SmallDisc {
    TempDir dir;
    std::string profile;
    SmallDisc() {
        dir.Write("disc/Setup.ini",
                  "[Config]\nItemQuantity=2\n[Item_1]\nTab=0\n[Item_2]\nTab=1\nInstallCmd=Tool.exe\n");
        dir.Write("disc/Tool.exe", "x");
        profile = dir.Write("profiles/p.ini", "[OS]\nMajor=10\n");
    }
    std::string Disc() const { return "--disc " + dir.Path() + "/disc"; }
};

TEST(DischeckTest, FailuresSayWhyAndShowUsageOnlyForUsageErrors) {
    SmallDisc ok;
    const std::string root = ok.dir.Path();
    // Discs and profiles that cannot be read, each in its own folder.
    ok.dir.Write("folder/Setup.ini/x", "");
    std::filesystem::create_directories(root + "/procmem");
    ASSERT_EQ(symlink("/proc/self/mem", (root + "/procmem/Setup.ini").c_str()), 0);
    ok.dir.Write("huge/Setup.ini", "[Config]\n");
    std::filesystem::resize_file(root + "/huge/Setup.ini", (256ull << 20) + 1);
    ASSERT_EQ(mkfifo((root + "/fifo.ini").c_str(), 0600), 0);
    std::filesystem::create_directories(root + "/empty");
    const std::string profile = " --profile " + ok.profile;
    struct Case {
        std::string args, redirect;
        int status;
        std::string message;
        bool usage;
    };
    const Case cases[] = {
        {"--bogus", "", 2, "unknown argument --bogus", true},
        {profile, "", 2, "--disc is required", true},
        {ok.Disc() + profile + " --profiles " + root, "", 2, "exactly one of", true},
        {"--disc " + root + "/none" + profile, "", 2, "Setup.ini: not found", false},
        {"--disc " + root + "/folder" + profile, "", 2, "Setup.ini: is a folder", false},
        {"--disc " + root + "/procmem" + profile, "", 2, "Setup.ini: read error", false},
        {"--disc " + root + "/huge" + profile, "", 2, "Setup.ini: larger than 256 MiB", false},
        {ok.Disc() + " --profile " + root + "/none.ini", "", 2, "none.ini: not found", false},
        {ok.Disc() + " --profile /proc/self/mem", "", 2, "/proc/self/mem: read error", false},
        {ok.Disc() + " --profile " + root + "/fifo.ini", "", 2, "fifo.ini: not a regular file", false},
        {ok.Disc() + " --profiles " + root + "/empty", "", 2, "no profiles", false},
        {ok.Disc() + " --profiles " + root + "/none", "", 2, "profile folder", false},
        // The report that does not reach its reader.
        {ok.Disc() + profile, ">/dev/full", 2, "report cannot be written: No space left on device", false},
        {ok.Disc() + profile, ">&-", 2, "report cannot be written: Bad file descriptor", false},
        {ok.Disc() + profile, "", 0, "Broken links: none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + " " + c.redirect);
        Outcome r = RunDischeck(c.args, c.redirect);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("usage: discheck") != std::string::npos, c.usage) << r.out;
    }
}

// Memory images a profile names are host files beside it, read before any machine is installed;
// in a matrix every profile runs on a machine of its own, whose file system is not the previous
// profile's (where a relative path would name a file on the disc).
TEST(DischeckTest, ProfilesWithMemoryImagesRunAloneAndInAMatrix) {
    SmallDisc disc;
    disc.dir.Write("profiles/image.bin", "KORV");
    disc.dir.Write("profiles/image.ini", "[OS]\nMajor=10\n[Memory.0]\nAddress=0x1000\nFile=image.bin\n");
    std::filesystem::rename(disc.profile, disc.dir.Path() + "/profiles/0plain.ini");
    // Only the image makes the script's result 0.
    disc.dir.Write("disc/Setup.ini",
                   "[Config]\nItemQuantity=2\n[Item_1]\nTab=0\n[Item_2]\nTab=1\n"
                   "InstallCmd=Tool.exe\nConditionCmd0=LOCAL1 = R32 0x1000; SUB LOCAL1 0x56524F4B\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(disc.dir.Path());
    const struct {
        std::string args, expected;
    } cases[] = {
        {"--profile profiles/image.ini", "  Item_2 accepted\n"},
        {"--profile profiles/0plain.ini", "  Item_2 rejected CONDITION\n"},
        {"--profiles profiles", "Item\t0plain\timage\nItem_1\t+\t+\nItem_2\tCONDITION\t+\n"},
    };
    for (const auto& c : cases) {
        Outcome r = RunDischeck("--disc disc " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.args << "\n" << r.out;
    }
    std::filesystem::current_path(previous);
}

// A Setup.ini the profile run cannot read is an error for the linter as well.
TEST(DischeckLint, UnreadableSetupIniIsAnError) {
    TempDir root;
    std::filesystem::create_directories(root.Path() + "/procmem");
    ASSERT_EQ(symlink("/proc/self/mem", (root.Path() + "/procmem/Setup.ini").c_str()), 0);
    root.Write("nul/Setup.ini", std::string("[Config]\nItemQuantity=2\n\0\0[Item_1]\nTab=0\n", 33));
    const struct {
        const char* folder;
        const char* reason;
    } cases[] = {
        {"procmem", "error Setup.ini:0: Setup.ini cannot be read: read error\n"},
        {"nul", "error Setup.ini:0: binary content (NUL byte at offset 24); not a text file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Outcome r = RunDischeck("--disc " + root.Path() + "/" + c.folder + " --lint");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out, c.reason);
    }
}

// SIGTERM or SIGINT in the middle of a run: the run's folder in the temporary folder goes, and the
// process still ends by that signal. The disc's script loops until killed.
TEST(DischeckTest, EndSignalsRemoveTheScratchFolder) {
    SmallDisc disc;
    disc.dir.Write("disc/Setup.ini", "[Config]\nItemQuantity=2\n[Item_1]\nTab=0\n[Item_2]\nTab=1\n"
                                     "InstallCmd=Tool.exe\nConditionCmd0=LOOP {0, ADD LOCAL1 1}\n");
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const std::string temp = disc.dir.Path() + "/temp" + std::to_string(signal);
        std::filesystem::create_directories(temp);
        const pid_t child =
            StartDischeck({"--disc", disc.dir.Path() + "/disc", "--profile", disc.profile}, temp);
        ASSERT_GT(child, 0);
        // The scratch folder appears once the run has begun.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::filesystem::is_empty(temp) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(std::filesystem::is_empty(temp)) << "no scratch folder";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(child, signal);
        const int status = WaitFor(child, std::chrono::seconds(20));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(std::filesystem::is_empty(temp)) << std::filesystem::directory_iterator(temp)->path();
    }
}

TEST(DischeckTest, ProfileAskingForTooMuchSimulatedMemoryIsRefused) {
    SmallDisc disc;
    // One byte on each of 70,000 pages: little text, 280 MB of pages.
    std::string text = "[OS]\nMajor=10\n";
    for (int n = 0; n < 70000; ++n)
        text += "[Memory." + std::to_string(n) + "]\nAddress=" + std::to_string(uint64_t{4096} * n) +
                "\nHex=00\n";
    std::string profile = disc.dir.Write("big.ini", text);
    Outcome r = RunDischeck(disc.Disc() + " --profile " + profile);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("discheck: machine profile refused: [Memory.65536] the memory images need more than "
                         "256 MiB of simulated memory"),
              std::string::npos)
        << r.out;
}

// The settings give 5 s; two 3 s delays fit in one script each, not in one check.
TEST(DischeckTest, ScriptsShareOneBudgetOfSimulatedTime) {
    SmallDisc disc;
    disc.dir.Write("disc/KorSetup.ini", "[Config]\nScriptTimeLimit=5\n");
    disc.dir.Write("disc/Setup.ini",
                   "[Config]\nItemQuantity=4\n[Item_1]\nTab=0\n"
                   "[Item_2]\nTab=1\nInstallCmd=Tool.exe\nConditionCmd1=DELAY 3000; ADD 1 1\n"
                   "[Item_3]\nTab=1\nInstallCmd=Tool.exe\nConditionCmd1=DELAY 3000; ADD 1 1\n"
                   "[Item_4]\nTab=1\nInstallCmd=Tool.exe\nConditionCmd1=ADD 1 1\n");
    const auto start = std::chrono::steady_clock::now();
    Outcome r = RunDischeck(disc.Disc() + " --profile " + disc.profile);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << "the delays were slept";
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* line :
         {"  Item_2 accepted\n", "  Item_3 rejected CONDITION\n", "  Item_4 rejected CONDITION\n",
          "Scripts stopped at the time limit: 2 (the script time of 5 s for this check is "
          "spent; later scripts fail)\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

} // namespace
} // namespace kortest

namespace kortest {
namespace {

// A disc of one Setup.ini on a Windows 10 workstation: its folder, its profile and the plan of
// item 1 as JSON.
struct PlanDisc {
    explicit PlanDisc(const std::string& setupIni) {
        disc.Write("Setup.ini", setupIni);
        profile = disc.Write("p.ini", "[OS]\nMajor=10\nMinor=0\nProductType=1\n");
    }
    Outcome Run(const std::string& options) {
        return RunDischeck("--disc " + disc.Path() + " --profile " + profile + options);
    }
    TempDir disc;
    std::string profile;
};

// The install-all plan of a small disc: prerequisite order, the restart marker, the transfers and
// the boxes, without anything stored on the simulated machine or run.
TEST(DischeckInstallAll, PlanOfASmallDisc) {
    PlanDisc disc("[Config]\nItemQuantity=6\nPreItemQuantity=1\n"
                  "[PreItem_1]\nTitle=Chipset\nTarget=LAN\n"
                  "[Item_1]\nTitle=All\nType=InstallAll\nTab=0\nInstallCmd=INSTALLALL\nSilent=1\nReboot=1\n"
                  "[Item_2]\nTitle=LAN\nTab=1\nSilent=1\nSilentCmd=lan.exe\nZipFile=lan.zip\n"
                  "[Item_3]\nTitle=Audio\nTab=1\nSilent=1\nSilentCmd=audio.exe\nReboot=1\n"
                  "[Item_4]\nTitle=Chipset\nTab=1\nSilent=2\nSilentCmd=chip.exe\n");
    Outcome json = disc.Run(" --install-all 1 --json");
    EXPECT_EQ(json.status, 0) << json.out;
    EXPECT_EQ(json.out, "{\"item\":1,\"order\":[{\"item\":4,\"source\":0},{\"item\":2,\"source\":0},"
                        "{\"item\":3,\"source\":0}],\"marker\":-2,\"restarts\":1,\"runAtLogon\":true,"
                        "\"transfers\":[2],\"messages\":[\"RebootAlert\"]}\n");
    Outcome text = disc.Run(" --install-all 1");
    EXPECT_NE(text.out.find("  1. Item_4 source not chosen (the disc is used)\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  end: restart\n"), std::string::npos) << text.out;
    for (const char* bad : {" --install-all x", " --install-all 0", " --install-all"}) {
        Outcome r = disc.Run(bad);
        EXPECT_EQ(r.status, 2) << bad;
    }
}

// With Select=1 the plan takes the selection window's first choice: boxes as CheckedDef sets them,
// the document item last from the disc, and the Optane question listed among the boxes.
TEST(DischeckInstallAll, SelectTakesTheWindowsInitialChoice) {
    PlanDisc disc("[Config]\nItemQuantity=6\n"
                  "[Item_1]\nTitle=All\nType=InstallAll\nTab=0\nInstallCmd=INSTALLALL\nSelect=1\n"
                  "[Item_2]\nTitle=LAN\nTab=1\nSilent=1\nSilentCmd=lan.exe\n"
                  "[Item_3]\nTitle=Audio\nTab=1\nSilent=1\nSilentCmd=audio.exe\nCheckedDef=0\n"
                  "[Item_4]\nTitle=Manual\nTab=1\nType=Document\nSilent=1\nSilentCmd=m.pdf\n"
                  "[Item_5]\nTitle=Optane\nTab=1\nType=OptaneDriver\nSilent=1\nSilentCmd=o.exe\n");
    Outcome json = disc.Run(" --install-all 1 --json");
    EXPECT_EQ(json.status, 0) << json.out;
    EXPECT_EQ(json.out, "{\"item\":1,\"order\":[{\"item\":2,\"source\":1},{\"item\":5,\"source\":1},"
                        "{\"item\":4,\"source\":1}],\"marker\":-1,\"restarts\":0,\"runAtLogon\":false,"
                        "\"transfers\":[],\"messages\":[\"OptaneDriverWarning\"]}\n");
    Outcome text = disc.Run(" --install-all 1");
    EXPECT_NE(text.out.find("  1. Item_2 from the disc\n"), std::string::npos) << text.out;
}

// Only an item the window would start a run for gets a plan; anything else is one line and 2.
TEST(DischeckInstallAll, ItemsThatAreNoInstallAllRunAreRefused) {
    PlanDisc disc("[Config]\nItemQuantity=6\n"
                  "[Item_1]\nTitle=All\nType=InstallAll\nTab=0\nInstallCmd=INSTALLALL\n"
                  "[Item_2]\nTitle=LAN\nTab=1\nSilent=1\nSilentCmd=lan.exe\n"
                  "[Item_3]\nTitle=Other\nType=InstallAll\nTab=1\nInstallCmd=setup.exe\n"
                  "[Item_4]\nTitle=Driver\nType=Driver\nTab=1\nInstallCmd=installall\n"
                  "[Item_7]\nTitle=Late\nType=InstallAll\nTab=1\nInstallCmd=INSTALLALL\n");
    const struct {
        const char* item;
        const char* message;
    } cases[] = {
        {"2", "discheck: install-all item 2: [Item_2] is not an install-all item (Type=InstallAll, "
              "InstallCmd=INSTALLALL)\n"},
        {"3", "discheck: install-all item 3: [Item_3] is not an install-all item"},
        {"4", "discheck: install-all item 4: [Item_4] is not an install-all item"},
        {"5", "discheck: install-all item 5: there is no [Item_5]\n"},
        {"999999", "discheck: install-all item 999999: there is no [Item_999999]\n"},
        {"7", "discheck: install-all item 7: [Item_7] is past [Config] ItemQuantity (6)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        for (const char* json : {"", " --json"}) {
            Outcome r = disc.Run(std::string(" --install-all ") + c.item + json);
            EXPECT_EQ(r.status, 2) << r.out;
            EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << r.out;
            EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        }
    }
    Outcome ok = disc.Run(" --install-all 1 --json");
    EXPECT_EQ(ok.status, 0) << ok.out;
}

// The item warnings the run would show, answered OK: the install-all item's own first, then
// those of the candidates whose condition holds on this machine (Windows 10).
TEST(DischeckInstallAll, PlanListsTheItemWarnings) {
    PlanDisc disc("[Config]\nItemQuantity=6\n"
                  "[Item_1]\nTitle=All\nType=InstallAll\nTab=0\nInstallCmd=INSTALLALL\n"
                  "WarningMessage=Close all programs\nWarningCondition=OSVERSION >= 6.1\n"
                  "[Item_2]\nTitle=LAN\nTab=1\nSilent=1\nSilentCmd=lan.exe\n"
                  "WarningMessage=Network drops\nWarningCondition=OSVERSION >= 10.0\n"
                  "[Item_3]\nTitle=Audio\nTab=1\nSilent=1\nSilentCmd=audio.exe\n"
                  "WarningMessage=Only on XP\nWarningCondition=OSVERSION < 6.0\n"
                  "[Item_4]\nTitle=Chipset\nTab=1\nSilent=1\nSilentCmd=chip.exe\n"
                  "WarningMessage=Restarts\nWarningCondition=OSVERSION >= 6.0\n");
    Outcome json = disc.Run(" --install-all 1 --json");
    EXPECT_EQ(json.status, 0) << json.out;
    EXPECT_NE(json.out.find("\"messages\":[\"WarningMessage(Item_1)\",\"WarningMessage(Item_2)\","
                            "\"WarningMessage(Item_4)\"]"),
              std::string::npos)
        << json.out;
    Outcome text = disc.Run(" --install-all 1");
    EXPECT_NE(
        text.out.find("  messages: WarningMessage(Item_1) WarningMessage(Item_2) WarningMessage(Item_4)"),
        std::string::npos)
        << text.out;
}

} // namespace
} // namespace kortest
