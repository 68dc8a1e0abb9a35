// discheck on the sample disc with the sample profiles, and its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "TestSupport.h"

namespace kortest {
namespace {

struct Outcome {
    std::string out;
    int status = -1;
};

Outcome RunDischeck(const std::string& args) {
    std::string cmd = std::string(KOR_BINARY_DIR) + "/apps/discheck/discheck " + args + " 2>&1";
    Outcome result;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, pipe)) > 0)
        result.out.append(buf, got);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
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
          "\"tabItems\":[[12],[7,8],[10]],\"untabbed\":[1,6,9]",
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

} // namespace
} // namespace kortest
