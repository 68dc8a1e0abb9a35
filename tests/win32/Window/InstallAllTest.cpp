// Install all through the window under Wine, as a person runs it: the "Install All" button, OK
// in the selection window, then the download of the LAN driver from the mirror, its unpacking and
// the installs in order up to the audio driver, whose restart ends the program (the settings'
// [Test] RestartEndsProcess: under Wine the restart call ends nothing). The test then plays the
// logon: it starts the program the registration names, which installs the rest, answers the
// completion box and removes the stored state and the registration. Every installer runs once.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "InstallAllRig.h"
#include "Setup/Form/FormIds.h"

namespace {

using kortest::kInstallAllItems;

class InstallAll : public kortest::InstallAllRig {
protected:
    void TearDown() override {
        InstallAllRig::TearDown();
        if (HasFailure()) std::cout << ProgramLogs().substr(0, 200000) << "\n--- ledger\n" << Ledger();
    }

    std::vector<std::string> LedgerOrder() {
        std::vector<std::string> out;
        std::istringstream in(Ledger());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream parts(line);
            std::string word, id;
            parts >> word >> id;
            if (word == "start") out.push_back(id);
        }
        return out;
    }
};

TEST_F(InstallAll, FiveInstallersARestartAndTheLogon) {
    // Each installer runs long enough for its window to be photographed while it installs: the
    // logon start ends soon after its last install.
    MakeDisc("installall", 4000);
    WriteSettings(false, "");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartProgram("start-1"));
    ClickInstallAll("start-1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(ShotWhenStatus("Installing", "start-1-installing", 120000)) << "no install was shown";
    ASSERT_TRUE(WaitForEnd(240000)) << "the program did not end at the restart";

    // The chipset driver moved before the card reader driver that needs it; the audio driver's
    // restart ended the first start.
    EXPECT_EQ(LedgerOrder(), (std::vector<std::string>{"chipset", "reader", "audio"})) << Ledger();
    EXPECT_TRUE(PendingKeyExists());
    const std::string journal = Journal();
    for (const char* step : {"Item_5\tdownload\tsource=2\tDone", "Item_5\textract\tsource=2\tDone",
                             "Item_4\tinstall\tsource=1\tDone", "Item_4\trestart\t"})
        EXPECT_NE(journal.find(step), std::string::npos) << step << "\n" << journal;
    const std::string registered = RegisteredProgram();
    std::printf("[ INSTALLALL ] registration after the restart: Run value %s, program %s\n",
                RunValueExists() ? "set" : "absent", registered.c_str());
    ASSERT_FALSE(registered.empty()) << "nothing registered for the next logon";

    // The logon.
    ASSERT_TRUE(PlayLogon("logon-1"));
    EXPECT_TRUE(ShotWhenStatus("Installing", "logon-1-installing", 120000)) << "no install was shown";
    ASSERT_TRUE(WaitForEnd(240000)) << "the resumed run did not end";

    EXPECT_EQ(LedgerOrder(), (std::vector<std::string>{"chipset", "reader", "audio", "lan", "utility"}))
        << Ledger();
    for (const kortest::InstallAllItem& item : kInstallAllItems) {
        EXPECT_EQ(LedgerCount("start")[item.id], 1) << item.id;
        EXPECT_EQ(LedgerCount("end")[item.id], 1) << item.id;
    }
    const std::string logs = ProgramLogs();
    EXPECT_NE(logs.find("Message InstallCompleted"), std::string::npos);
    EXPECT_FALSE(PendingKeyExists());
    EXPECT_FALSE(RunValueExists());
    const std::string end = Journal();
    for (const char* step : {"Item_5\tresume\t", "Item_5\tinstall\tsource=2\tDone",
                             "Item_7\tinstall\tsource=1\tDone", "Item_0\tend\t"})
        EXPECT_NE(end.find(step), std::string::npos) << step << "\n" << end;
}

} // namespace
