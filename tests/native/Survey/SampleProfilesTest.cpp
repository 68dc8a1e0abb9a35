/*
 * Reads each sample profile from the source tree, checks that it parses without warnings into at
 * least 60 devices, then builds a SurveyMachine from the same text and checks that the driver,
 * device, board, hotfix and disk queries give that machine's answers. Each row of the case table
 * pairs one file with the answers expected from it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../core/Survey/SurveyFixture.h"
#include "Survey/Devicemgr.h"
#include "Survey/Diskhelper.h"
#include "Survey/Wmiinfo.h"

using namespace kor;

namespace {

// Reads the whole file as raw bytes; a missing file yields an empty string, which the ASSERT_FALSE
// in the loop turns into a failure.
std::string ReadSample(const std::string& name) {
    std::ifstream in(std::string(KOR_SOURCE_DIR) + "/samples/profiles/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(SampleProfiles, ReadWithoutWarningsAndAnswerAsTheirMachines) {
    struct Case {
        const char* file;
        bool lanReady;
        const char* lanIds;
        const char* lanVersion;
        const char* board;
        const char* hotfix;
        size_t drives;
    } cases[] = {
        {"win10-x64-z170-intel-lan.ini", true, "VEN_8086&DEV_15B8", "12.18.9.7", "Z170-A PRO (MS-7978)",
         "KB5011048", 4},
        {"win7-x64-b85-no-lan-driver.ini", false, "VEN_8086&DEV_153B", "", "B85M-G", "KB3033929", 3},
        {"win81-x64-z97-gpt.ini", true, "VEN_8086&DEV_15A1", "12.15.25.6", "Z97-A", "KB2919355", 3},
        {"win7-x86-h61-realtek-lan.ini", true, "VEN_10EC&DEV_8168", "7.92.211.2015", "P8H61-M LX3 R2.0",
         "KB2533623", 2},
    };
    for (const auto& c : cases) {
        // Every failure inside this iteration is reported with the profile's file name.
        SCOPED_TRACE(c.file);
        const std::string text = ReadSample(c.file);
        ASSERT_FALSE(text.empty());
        auto ini = TmiFile::FromText(text);
        SimSurvey parsed = ParseSurveyProfile(*ini);
        // GoogleTest builds the streamed message only when the assertion fails, so front() is
        // reached only when warnings is not empty.
        EXPECT_TRUE(parsed.warnings.empty()) << parsed.warnings.front();
        EXPECT_GE(parsed.devices.size(), 60u);

        // m stays in scope for all of the queries below.
        SurveyMachine m(text);
        EXPECT_EQ(CheckLANDriverReady(), c.lanReady);
        // With the network adapter setup class, a version is expected only when the LAN driver is
        // ready. With an empty class (next check) the version is expected in every case, so the
        // Windows 7 B85 row expects an empty string both ways.
        EXPECT_EQ(FindDriverVersion("4D36E972-E325-11CE-BFC1-08002BE10318", c.lanIds),
                  c.lanReady ? c.lanVersion : "");
        EXPECT_EQ(FindDriverVersion("", c.lanIds), c.lanVersion);
        EXPECT_TRUE(IsDevicePresent("", "HDAUDIO\\FUNC_01&VEN_10EC"));
        EXPECT_EQ(TWmiInfo().GetBaseBoardProductWmi(), c.board);
        EXPECT_EQ(TWmiInfo().FindHotfix(c.hotfix), c.hotfix);
        DiskHelper disks;
        EXPECT_EQ(disks.SurveyError, 0u);
        EXPECT_EQ(disks.Drives.size(), c.drives);
        ASSERT_FALSE(disks.Drives.empty());
        // In every sample the first drive is C: on disk 0.
        EXPECT_EQ(disks.Drives[0].Letter, 'C');
        EXPECT_EQ(disks.Drives[0].DiskNumber, 0);
    }
}
