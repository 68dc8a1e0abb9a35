// The real machine (Wine) dumped as a profile and read back by a simulated machine: both must give
// the same answers.
#include <gtest/gtest.h>

#include <iostream>

#include "Platform/Sim/SimMachine.h"
#include "Platform/Win32/Win32Machine.h"
#include "Profile/SimProfile.h"
#include "Survey/ProfileDump.h"
#include "TestSupport.h"

using namespace kor;

TEST(ProfileDumpWine, RealMachineReadsBackToTheSameAnswers) {
    kortest::TempDir folder;
    const std::string dump = folder.Path() + "\\wine-profile.ini";

    // The Win32 machine is installed only while the facts are collected and the dump is written.
    // The previous machine is restored before the first ASSERT, which returns early and would
    // otherwise leave the Win32 machine installed.
    std::unique_ptr<Machine> previous = InstallMachine(MakeWin32Machine());
    const MachineProfileFacts real = CollectProfileFacts(CurrentMachine());
    const ProfileDumpResult result = WriteProfileDump(dump);
    InstallMachine(std::move(previous));
    ASSERT_TRUE(result.ok) << result.summary;
    std::cout << "dump: " << result.summary << "\n";
    for (const std::string& text : real.omitted)
        std::cout << "left out: " << text << "\n";

    EXPECT_TRUE(real.os.versionOk);
    EXPECT_FALSE(real.devices.empty());
    EXPECT_FALSE(real.drives.empty());

    // The simulated machine gets its own temp root, apart from the folder that holds the dump
    // file.
    kortest::TempDir root;
    SimOptions options;
    options.root = root.Path();
    std::unique_ptr<Machine> sim = MakeSimMachine(options);
    std::string error;
    ASSERT_TRUE(LoadProfileInto(*sim, dump, error)) << error;
    // CompareProfileFacts returns one text per difference. Comparing it with an empty vector makes
    // gtest print every mismatch.
    EXPECT_EQ(CompareProfileFacts(real, CollectProfileFacts(*sim)), std::vector<std::string>{});
}
