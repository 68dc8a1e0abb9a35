// What a board owner meets end to end under Wine, on a disc that offers real installers: NSIS
// installers (one leaves a helper running, one fails with 1603, one asks for a restart with 3010)
// and 32-bit Windows Installer packages, one through msiexec with the disc folder in its
// parameters and one opened by the shell as a document. Each journey drives KorSetup.exe through
// its child windows and answers its message boxes through their buttons, photographs what it
// sees (build/win64/screenshots/journey-*.png) and then checks what the machine holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "JourneyRig.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/FormIds.h"

namespace {

using namespace kortest;

class Journeys : public JourneyRig {
protected:
    int Starts(const std::string& id) { return LedgerCount("start")[id]; }

    static bool FileExists(const std::string& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(std::filesystem::path(kor::ToWide(path)), error);
    }

    // The journal's install lines of the item that end with the result, counted.
    int JournalInstalls(int item, const std::string& result) {
        const std::string journal = Journal();
        const std::string line = "\tItem_" + std::to_string(item) + "\tinstall\t";
        int count = 0;
        for (size_t at = journal.find(line); at != std::string::npos; at = journal.find(line, at + 1)) {
            const size_t end = journal.find('\n', at);
            if (journal.substr(at, end - at).find("\t" + result + "\t") != std::string::npos) ++count;
        }
        return count;
    }

    void CloseIdleWindow() {
        PostMessageW(m_form, WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitForEnd(30000)) << "the idle window did not close";
    }
};

TEST_F(Journeys, OneItemInstalledTwiceItsHelperAwaited) {
    MakeJourneyDisc("again");
    ASSERT_FALSE(HasFatalFailure());
    OpenWindow("start-1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(VersionLine(Hover(kToolTitle)), "") << "a version is shown before the install";
    Screenshot("hover-before");

    Click(kToolTitle);
    EXPECT_TRUE(ShotWhenStatus("Installing Journey Tool ", "installing", 60000)) << StatusText();
    // The helper the installer leaves behind has ended by the time the status says done.
    const std::string first = FinalStatus("Installing", kToolTitle, 60000);
    const int helpersEnded = LedgerCount("end")["helper"];
    EXPECT_EQ(first, "Installing Journey Tool.....done");
    EXPECT_EQ(helpersEnded, 1) << Ledger();
    Screenshot("done");
    EXPECT_EQ(UninstallVersion(kToolTitle, KEY_WOW64_64KEY), "1.2.3");
    EXPECT_EQ(UninstallVersion(kToolTitle, KEY_WOW64_32KEY), "");

    // A second click installs again.
    Click(kToolTitle);
    EXPECT_TRUE(WaitFor([this] { return Starts("tool") == 2; }, 30000)) << "the second click ran nothing\n"
                                                                        << Ledger();
    if (Starts("tool") == 2) {
        EXPECT_EQ(FinalStatus("Installing", kToolTitle, 60000), "Installing Journey Tool.....done");
        EXPECT_EQ(LedgerCount("end")["helper"], 2);
        Screenshot("done-again");
    }
    EXPECT_EQ(JournalInstalls(kToolItem, "Done"), Starts("tool")) << Journal();
    CloseIdleWindow();
}

TEST_F(Journeys, FailingInstallerShowsItsExitCode) {
    MakeJourneyDisc("fail");
    ASSERT_FALSE(HasFatalFailure());
    OpenWindow("start-1");
    ASSERT_FALSE(HasFatalFailure());
    Click(kFailTitle);
    const std::string status = FinalStatus("Installing", kFailTitle, 60000);
    Screenshot("result");
    ASSERT_FALSE(status.empty()) << "no result in the status line: " << StatusText();
    EXPECT_NE(status.find("1603"), std::string::npos) << status;
    EXPECT_EQ(Starts("fail"), 1) << Ledger();
    const std::string journal = Journal();
    EXPECT_NE(journal.find("\tItem_4\tinstall\tsource=1\t"), std::string::npos) << journal;
    EXPECT_NE(journal.find("exit=1603"), std::string::npos) << journal;
    CloseIdleWindow();
}

TEST_F(Journeys, PackagesThroughMsiexecAndTheShellVersionsAfterARestart) {
    MakeJourneyDisc("packages");
    ASSERT_FALSE(HasFatalFailure());
    OpenWindow("start-1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(VersionLine(Hover(kMsiTitle)), "");
    EXPECT_EQ(VersionLine(Hover(kToolTitle)), "");

    // msiexec of the system folder, the package named in its parameters by the disc folder.
    Click(kMsiTitle);
    EXPECT_EQ(FinalStatus("Installing", kMsiTitle, 90000), "Installing Journey Msi Tool.....done");
    Screenshot("msiexec-done");
    const std::string package = m_dir + "\\Utilities\\Tool\\tool.msi";
    EXPECT_NE(Log().find("Install Param = /i \"" + package + "\" /qn"), std::string::npos)
        << "msiexec was not given the package's path";
    EXPECT_EQ(Starts("msi"), 1) << Ledger();
    EXPECT_EQ(UninstallVersion(kMsiTitle, KEY_WOW64_32KEY), "2.0.5");
    EXPECT_EQ(UninstallVersion(kMsiTitle, KEY_WOW64_64KEY), "");
    EXPECT_TRUE(FileExists(ProgramFilesX86() + "\\Journey_msi\\readme.txt"));

    // The other package is a document: the shell opens it with msiexec, with the full interface.
    // (The copy the program opens must keep the .msi name: as a .pdf no shell runs msiexec.)
    Click(kManualTitle);
    EXPECT_EQ(FinalStatus("Opening", kManualTitle, 90000), "Opening Journey Msi Manual.....done");
    EXPECT_EQ(Log().find("manual.msi_.pdf"), std::string::npos) << "the package was opened as a PDF document";
    EXPECT_EQ(Starts("manual"), 1) << Ledger();
    EXPECT_EQ(UninstallVersion(kManualTitle, KEY_WOW64_32KEY), "3.1.0");
    EXPECT_TRUE(FileExists(ProgramFilesX86() + "\\Journey_manual\\readme.txt"));

    // The NSIS tool too, so that both registry views hold an entry.
    Click(kToolTitle);
    EXPECT_EQ(FinalStatus("Installing", kToolTitle, 60000), "Installing Journey Tool.....done");
    CloseIdleWindow();

    // The next start finds both versions, one in each registry view.
    OpenWindow("start-2");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(VersionLine(Hover(kToolTitle)), "1.2.3");
    Screenshot("hover-tool");
    EXPECT_EQ(VersionLine(Hover(kMsiTitle)), "2.0.5");
    Screenshot("hover-msi");
    CloseIdleWindow();
}

TEST_F(Journeys, InstallAllStopsForTheRestartAndTheLogonFinishes) {
    // The restart comes from the installer's 3010 alone: no item has Reboot set.
    MakeJourneyDisc("installall", "UseExitCodes=1\r\n");
    ASSERT_FALSE(HasFatalFailure());
    OpenWindow("start-1");
    ASSERT_FALSE(HasFatalFailure());
    Click("Install All");
    EXPECT_TRUE(ShotWhenStatus("Installing", "start-1-installing", 60000)) << StatusText();
    ASSERT_TRUE(WaitForEnd(180000)) << "the program did not end at the restart";
    DWORD code = 0;
    GetExitCodeProcess(m_process.Get(), &code);
    EXPECT_EQ(code, 1641u);
    EXPECT_EQ(Starts("tool"), 1);
    EXPECT_EQ(Starts("fail"), 1);
    EXPECT_EQ(Starts("restart"), 1);
    EXPECT_EQ(Starts("msi"), 0) << Ledger();
    EXPECT_TRUE(PendingKeyExists());
    const std::string journal = Journal();
    EXPECT_NE(journal.find("\tItem_4\tinstall\tsource=1\tError\texit=1603"), std::string::npos) << journal;
    EXPECT_NE(journal.find("\tItem_5\tinstall\tsource=1\tDone\texit=3010\trestart=1"), std::string::npos)
        << journal;

    // The logon: the registered program resumes with the package and ends the run with its box.
    ASSERT_TRUE(PlayLogon("logon-1"));
    HWND box = WaitForBox(180000);
    ASSERT_NE(box, nullptr) << "no completion box";
    EXPECT_EQ(BoxText(box), "Items install completed.");
    StableCapture(box, CaptureArea::Window, ShotPath("logon-completed"));
    PressButton(GetDlgItem(box, IDOK));
    ASSERT_TRUE(WaitForEnd(60000)) << "the program did not end after the completion box";

    for (const char* id : {"tool", "fail", "restart", "msi", "helper"})
        EXPECT_EQ(Starts(id), 1) << id << "\n" << Ledger();
    EXPECT_FALSE(PendingKeyExists()) << "HKCU\\Software\\Korvel\\Setup is left";
    EXPECT_FALSE(RunValueExists());
    EXPECT_EQ(UninstallVersion(kToolTitle, KEY_WOW64_64KEY), "1.2.3");
    EXPECT_EQ(UninstallVersion(kMsiTitle, KEY_WOW64_32KEY), "2.0.5");
    EXPECT_NE(Journal().find("\tItem_0\tend\t"), std::string::npos) << Journal();
}

TEST_F(Journeys, CloseWhileInstallingAsksAndUninstallClosesASecondStart) {
    MakeJourneyDisc("close");
    ASSERT_FALSE(HasFatalFailure());
    // The helper stays long enough for two answers to the question while the tool installs.
    SetEnvironmentVariableW(L"JOURNEY_HELPER_MS", L"8000");
    OpenWindow("start-1");
    ASSERT_FALSE(HasFatalFailure());
    Click(kToolTitle);
    ASSERT_TRUE(WaitFor([this] { return StatusText().rfind("Installing Journey Tool ", 0) == 0; }, 60000))
        << StatusText();

    // The close box while the install runs asks; No keeps the window and the install.
    const struct {
        int button;
        const char* shot;
    } answers[] = {{IDNO, "question-no"}, {IDYES, "question-yes"}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.shot);
        PostMessageW(m_form, WM_SYSCOMMAND, SC_CLOSE, 0);
        HWND box = WaitForBox(20000);
        ASSERT_NE(box, nullptr) << "no question";
        EXPECT_EQ(BoxText(box), "Program is executing, are you sure to terminate?");
        EXPECT_EQ(WindowText(box), "Question");
        StableCapture(box, CaptureArea::Window, ShotPath(answer.shot));
        PressButton(GetDlgItem(box, answer.button));
        if (answer.button == IDNO) {
            EXPECT_TRUE(WaitFor([&] { return !IsWindow(box); }, 10000));
            EXPECT_TRUE(IsWindowVisible(m_form));
            EXPECT_EQ(LedgerCount("end")["helper"], 0)
                << "the install ended before the question was answered";
        }
    }
    ASSERT_TRUE(WaitForEnd(30000)) << "Yes did not end the program";
    EXPECT_FALSE(PendingKeyExists()) << "HKCU\\Software\\Korvel\\Setup is left";
    // The helper is not the program's to end; it finishes on its own (WaitFor stops at the
    // program's end, so this waits by itself).
    for (int waited = 0; waited < 20000 && LedgerCount("end")["helper"] != 1; waited += 100)
        Sleep(100);
    EXPECT_EQ(LedgerCount("end")["helper"], 1) << Ledger();

    // A second start while one runs with "/UNINSTALL" closes the running one and ends itself.
    OpenWindow("start-2");
    ASSERT_FALSE(HasFatalFailure());
    Screenshot("second-start");
    EXPECT_EQ(Starts("tool"), 1) << "the closed run was resumed";
    kor::UniqueHandle second;
    DWORD secondPid = 0;
    ASSERT_TRUE(Launch("\"" + m_dir + "\\KorSetup.exe\" /UNINSTALL", m_dir, nullptr, second, secondPid));
    EXPECT_EQ(WaitForSingleObject(second.Get(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    ASSERT_TRUE(WaitForEnd(30000)) << "the running program did not close";
    DWORD code = 1;
    GetExitCodeProcess(m_process.Get(), &code);
    EXPECT_EQ(code, 0u);
}

} // namespace
