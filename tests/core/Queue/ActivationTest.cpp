// An item click: the checks, the item types, prerequisites and the restart question, the source
// decision and its warnings, documents and the PDF reader; the status line and busy animation.
#include "QueueRig.h"

namespace {

using queuetest::QueueRig;

// A disc header of ten items and one prerequisite: PreItem_1 names Chipset Driver as what Audio
// Driver needs, so the cases build on it by appending kAudio, kChipset and optionally
// kChipsetFound.
const std::string kPre = "[Config]\nItemQuantity=10\nPreItemQuantity=1\n"
                         "[PreItem_1]\nTitle=Chipset Driver\nTarget=Audio Driver\n";
// The part of InstallCmd after %% is the parameter string, as the reader test shows when it
// expects "/q" from "setup.exe%%/q"; a command with no %% is treated as missing (see the
// FromNetwork case).
const std::string kAudio = "[Item_2]\nTitle=Audio Driver\nType=Driver\nInstallCmd=Drivers\\a.exe%%-s\n";
const std::string kChipset = "[Item_3]\nTitle=Chipset Driver\nType=Driver\nInstallCmd=Drivers\\c.exe%%-s\n";
// Appended to the chipset item, this points at the registry value the loop writes before every
// click, so the prerequisite counts as already installed and drops out of the queue.
const std::string kChipsetFound = "DetectVer=REGISTRY,HKEY_LOCAL_MACHINE\\SOFTWARE\\Chip,Version,REG_SZ\n";

// One click scenario: the disc text, the clicked item and source, queued answers, and what must
// follow: boxes shown, the stored install list and one host call.
struct ClickCase {
    const char* name;
    std::string disc;
    int32_t item;
    // Copied into queue->ItemSource before the click; the cases use 1 for the disc and 2 for the
    // server.
    int32_t itemSource = 1;
    // Queued on the rig before the click and used by the questions in order; an empty list leaves
    // every question unanswered, which the cases treat as No.
    std::vector<int32_t> answers{};
    std::vector<std::string> messages{}; // boxes by key
    std::vector<int32_t> driverList{};   // stored right after the click
    std::string call{};                  // a host call that must be made; empty: none checked
    // The OS, profile text and LAN-driver flag go straight to the QueueRig constructor;
    // lanDriver=false is what produces LANDrvWarning for a server click.
    std::string os = queuetest::kWindows10;
    std::string profile = "";
    bool lanDriver = true;
};

TEST(ItemActivation, EachKindOfClick) {
    const ClickCase cases[] = {
        {"EXPLORER: only the first blank separates the word",
         "[Item_2]\nTitle=Docs\nType=System\nInstallCmd=Explorer  C:\\Docs and More\n",
         2,
         1,
         {},
         {},
         {},
         "open  C:\\Docs and More"},
        {"a System item with the server as source goes through the download checks",
         "[Item_2]\nTitle=Docs\nType=System\nInstallCmd=EXPLORER C:\\Docs\n",
         2,
         2,
         {},
         {"NetworkWarning"},
         {},
         "",
         queuetest::kWindows10,
         "[Network]\nConnected=0\n"},
        {"ForceLocal opens locally whatever the source",
         "[Item_2]\nTitle=Docs\nType=System\nForceLocal=1\nInstallCmd=EXPLORER https://example.test/a b\n",
         2,
         2,
         {},
         {},
         {},
         "open https://example.test/a b"},
        {"an install-all item with another command does nothing",
         "[Item_2]\nTitle=All\nType=InstallAll\nInstallCmd=INSTALL\n",
         2,
         1,
         {},
         {},
         {},
         ""},
        {"an installed prerequisite is left out and no question is asked",
         kPre + kAudio + kChipset + kChipsetFound + "Reboot=1\n",
         2,
         1,
         {},
         {},
         {2, -1},
         ""},
        {"a prerequisite that restarts asks first; No stops",
         kPre + kAudio + kChipset + "Reboot=1\n",
         2,
         1,
         {},
         {"RebootQuestion"},
         {},
         ""},
        {"Yes queues the prerequisite before the item",
         kPre + kAudio + kChipset + "Reboot=1\n",
         2,
         1,
         {kor::kAnswerYes},
         {"RebootQuestion"},
         {3, 2, -1},
         ""},
        {"only the last item restarting asks nothing",
         kPre + kAudio + "Reboot=1\n" + kChipset,
         2,
         1,
         {},
         {},
         {3, 2, -1},
         ""},
        {"a command without %% counts as missing: downloaded when FromNetwork is set",
         "[Item_2]\nTitle=Audio Driver\nType=Driver\nInstallCmd=Drivers\\a.exe\nFromNetwork=1\n",
         2,
         1,
         {},
         {"DownloadFromLocalToNetwork"},
         {2, -1},
         ""},
        {"a manual cannot come from the server",
         "[Item_2]\nTitle=Manual\nType=Driver\nInstallCmd=Information\\Manual\\m.exe%%x\n",
         2,
         2,
         {},
         {"NotSupportUpd"},
         {},
         ""},
        {"a server item the disc marks as not downloadable",
         "[Item_2]\nTitle=Audio\nType=Driver\nSupportUpd=0\nInstallCmd=a.exe%%\n",
         2,
         2,
         {},
         {"NotSupportUpd"},
         {},
         ""},
        {"without a LAN driver nothing is queued",
         kAudio,
         2,
         2,
         {},
         {"LANDrvWarning"},
         {},
         "",
         queuetest::kWindows10,
         "",
         false},
    };
    // Each case gets a fresh rig, so no stored list, message or host call carries over between
    // cases.
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig(c.disc, c.profile, c.os, c.lanDriver);
        // Written in every case but only read when the disc carries kChipsetFound; it goes to the
        // 32-bit view of HKLM.
        kor::RegWriteString(kor::Registry(), kor::Hive::LocalMachine, "SOFTWARE\\Chip", "Version", "1.0",
                            kor::RegView::View32);
        rig.queue->ItemSource = c.itemSource;
        for (int32_t a : c.answers)
            rig.Answer(a);
        rig.queue->Item1Click(c.item);
        // Boxes are compared by key and in the order shown, so an extra or reordered warning fails
        // the case.
        EXPECT_EQ(rig.queue->MessagesShown(), c.messages);
        // A stored list ends with -1, so {3, 2, -1} means the prerequisite 3 is queued before the
        // clicked item 2; empty means no run was stored.
        EXPECT_EQ(rig.Stored(kor::kDriverList), c.driverList);
        if (!c.call.empty()) {
            EXPECT_EQ(rig.host.Count(c.call), 1) << ::testing::PrintToString(rig.host.calls);
        }
        // With nothing queued the window must not have been disabled: no "disable" call reached
        // the host.
        if (c.driverList.empty()) {
            EXPECT_EQ(rig.host.Count("disable"), 0);
        }
        // Lets any work the click started finish before the rig is destroyed at the end of the
        // iteration.
        rig.Settle();
    }
}

// Item 4 is a PDF document; item 7 is a reader whose SilentCmd is what the accepted Windows 7 case
// expects to be started.
const std::string kManual = "[Item_4]\nTitle=Board Manual\nType=Document\nInstallCmd=Manual\\board.pdf%%\n"
                            "[Item_7]\nTitle=PDF Reader\nType=PDFReader\nInstallCmd=Reader\\setup.exe%%/q\n"
                            "SilentCmd=Reader\\setup.exe%%/q\n";

TEST(ItemActivation, DocumentsAndThePdfReader) {
    {
        // Only the document is placed on the disc here.
        SCOPED_TRACE("Windows 10: the install procedure copies the document and opens it");
        QueueRig rig(kManual);
        rig.Program("C:\\Disc\\Manual\\board.pdf");
        rig.queue->Item1Click(4);
        rig.Settle();
        // The document went through the install path, which records Copy=CopyOneFileOnly in the
        // config rather than asking the shell to open it.
        EXPECT_EQ(rig.config->ReadString("Item_4", "Copy", ""), "CopyOneFileOnly");
        EXPECT_TRUE(rig.queue->MessagesShown().empty());
        EXPECT_EQ(rig.host.Count("open C:\\Disc\\Manual\\board.pdf"), 0);
    }
    {
        // No reader item and no .pdf association: ReaderNeeded is asked, and with no answer queued
        // it is declined.
        SCOPED_TRACE("Windows 7 without a reader, declined: the run ends and the shell opens the file");
        QueueRig rig(kManual, "", queuetest::kWindows7);
        rig.queue->Item1Click(4);
        rig.Settle();
        EXPECT_EQ(rig.queue->MessagesShown(), (std::vector<std::string>{"ReaderNeeded"}));
        EXPECT_EQ(rig.host.Count("open C:\\Disc\\Manual\\board.pdf"), 1);
        // The run that opened the document leaves no pending key behind.
        EXPECT_FALSE(rig.KeyExists());
    }
    {
        SCOPED_TRACE("Windows 7, accepted: the reader installs silently, then the document opens");
        QueueRig rig(kManual, "", queuetest::kWindows7);
        rig.Program("C:\\Disc\\Reader\\setup.exe");
        // Names item 7 as the reader to install; the Yes queued next answers the ReaderNeeded
        // question.
        rig.queue->SetPdfReaderItem(7);
        rig.Answer(kor::kAnswerYes);
        rig.queue->Item1Click(4);
        // The shell opens the document only after the reader's install ends, so the test pumps
        // until that single open appears.
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.Count("open C:\\Disc\\Manual\\board.pdf") == 1; }));
        rig.Settle();
        EXPECT_EQ(rig.queue->PendingDocument, "C:\\Disc\\Manual\\board.pdf");
        // Only the reader's setup is a process start; opening the document is a host call, not a
        // start.
        ASSERT_EQ(rig.processes->Tree().Starts().size(), 1u);
        // "/q" comes from the text after %% in SilentCmd, showing the silent command was the one
        // used.
        EXPECT_EQ(rig.processes->Tree().Starts()[0].parameters, "/q"); // the silent command
        EXPECT_FALSE(rig.KeyExists());
        EXPECT_TRUE(rig.host.buttonsEnabled);
    }
    {
        SCOPED_TRACE("Windows 7 with a program for .pdf: no question");
        QueueRig rig(kManual, "", queuetest::kWindows7);
        // A .pdf default value that names an existing class key is what counts as an installed
        // program for the file type, so no question is asked.
        kor::RegWriteString(kor::Registry(), kor::Hive::ClassesRoot, ".pdf", "", "Viewer.Document");
        kor::Registry().CreateKey(kor::Hive::ClassesRoot, "Viewer.Document", kor::RegView::Default, false);
        rig.queue->Item1Click(4);
        rig.Settle();
        EXPECT_TRUE(rig.queue->MessagesShown().empty());
        EXPECT_EQ(rig.host.Count("open C:\\Disc\\Manual\\board.pdf"), 1);
    }
}

TEST(ItemActivation, StatusLineAndBusyAnimation) {
    // StatusDoneMsg in the string table replaces the default done text, which the status line
    // shows as "fertig".
    QueueRig rig(kAudio + "[StringTable]\nStatusDoneMsg=fertig\n");
    rig.queue->CurrentAction = "Installing Audio";
    // The result text follows m_LastResult: 1 gives the table's done text, 0 gives "error", each
    // appended after CurrentAction and five dots.
    rig.core->m_LastResult = 1;
    rig.queue->ShowResultStatus();
    EXPECT_EQ(rig.host.status, "Installing Audio.....fertig");
    rig.core->m_LastResult = 0;
    rig.queue->ShowResultStatus();
    EXPECT_EQ(rig.host.status, "Installing Audio.....error");

    // With the core neither busy nor initialising, the timer shows no frame, and the blank count
    // does not advance (the six ticks below start at one blank).
    EXPECT_FALSE(rig.queue->InstallDriverTimerTimer().shown); // neither busy nor initialising
    // Busy while downloading: the status line gains a size figure and the splash shows the core's
    // status text.
    rig.core->m_Status = kor::CORE_BUSY | kor::kCoreDownloading;
    rig.core->SetStatusText("Download Audio");
    // 500 of 2500 bytes shows as "0.500KB/2KB": the part with three decimals, the total cut to
    // whole KB.
    rig.core->m_Downloaded = 500;
    rig.core->m_TotalSize = 2500;
    const char* statuses[] = {
        "Installing Audio 0.500KB/2KB .....",     "Installing Audio 0.500KB/2KB  .....",
        "Installing Audio 0.500KB/2KB   .....",   "Installing Audio 0.500KB/2KB    .....",
        "Installing Audio 0.500KB/2KB     .....", "Installing Audio 0.500KB/2KB .....",
    };
    // The blanks before the dots grow by one on each tick and wrap after five: 1, 2, 3, 4, 5, then
    // 1 again.
    const size_t blanks[] = {1, 2, 3, 4, 5, 1};
    for (size_t tick = 0; tick < 6; ++tick) {
        kor::BusyFrame frame = rig.queue->InstallDriverTimerTimer();
        EXPECT_TRUE(frame.shown);
        EXPECT_EQ(frame.status, statuses[tick]);
        EXPECT_EQ(rig.host.status, statuses[tick]);
        // The splash is the core's status text, one space, the tick's blanks, then five dots; the
        // status line uses CurrentAction instead.
        EXPECT_EQ(rig.host.splash, "Download Audio " + std::string(blanks[tick], ' ') + ".....");
    }
    rig.core->m_Status = kor::CORE_INITIALIZING;
    rig.core->SetStatusText("Initializing");
    // The blank count carries over from the busy ticks: after 1..5, 1 the next tick is 2, giving
    // "Initializing" plus one space and two blanks.
    EXPECT_EQ(rig.queue->InstallDriverTimerTimer().splash, "Initializing   .....");
    // Puts the core back into neither state before the rig is destroyed.
    rig.core->m_Status = 0;
}

} // namespace

namespace {

// A user's click always runs the item again: a second install, a retry of a failed one, a
// document opened once more. Only a stored run resumed after a restart skips what is done.
TEST(ItemActivation, AClickAgainRunsTheItemAgain) {
    // The installer's exit code decides which earlier outcome the second click follows: success, a
    // 1603 failure under UseExitCodes, or a document.
    const struct Case {
        const char* name;
        std::string disc;
        int32_t item;
        std::string program;
        uint32_t exitCode;
    } cases[] = {
        {"an installed driver installs again", kAudio, 2, "C:\\Disc\\Drivers\\a.exe", 0},
        {"a failed installer is retried", "[Config]\nUseExitCodes=1\n" + kAudio, 2,
         "C:\\Disc\\Drivers\\a.exe", 1603},
        {"a manual opens again", kManual, 4, "C:\\Disc\\Manual\\board.pdf", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig(c.disc);
        rig.Program(c.program);
        // A simulated process that runs for 10 ms of machine time and exits with the case's code.
        kor::SimProcessSpec installer;
        installer.exeName = "setup";
        installer.endMs = 10;
        installer.exitCode = c.exitCode;
        rig.processes->Tree().SetProgram(c.program, {installer});
        // Captures log lines for the whole case so the check after both clicks sees either click's
        // messages.
        kortest::LogCapture log;
        // After click n there must be exactly n starts, so the second click really starts the
        // program again.
        for (int click = 1; click <= 2; ++click) {
            rig.queue->Item1Click(c.item);
            // The run has ended once buttons are enabled again and no pending key remains.
            ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.buttonsEnabled && !rig.KeyExists(); }));
            rig.Settle();
            EXPECT_EQ(rig.processes->Tree().Starts().size(), static_cast<size_t>(click));
        }
        EXPECT_FALSE(log.Contains("installed already")) << ::testing::PrintToString(log.Lines());
    }
}

} // namespace

namespace {

// Reads the install journal from the work directory into a string that starts empty.
std::string Journal() {
    std::string journal;
    kor::Files().ReadFile(queuetest::kWork + "\\InstallJournal.txt", journal);
    return journal;
}

// An exit code other than 0, 3010 and 1641 stands beside the result in the status line and in the
// journal, whether or not the disc lets the codes decide the result.
TEST(ItemActivation, TheStatusLineAndTheJournalShowAnUnusualExitCode) {
    const struct {
        const char* name;
        bool useExitCodes;
        // present decides whether the installer file exists; when it does not, nothing starts and
        // the journal shows "exit=-".
        bool present;
        uint32_t code;
        const char* status;
        const char* journal;
    } cases[] = {
        {"1603 without UseExitCodes", false, true, 1603, "done (exit code 1603)", "Done\texit=1603\t"},
        {"1603 with UseExitCodes", true, true, 1603, "error (exit code 1603)", "Error\texit=1603\t"},
        {"msiexec's 2", false, true, 2, "done (exit code 2)", "Done\texit=2\t"},
        {"0", false, true, 0, "done", "Done\texit=0\t"},
        {"3010 is a known code", false, true, 3010, "done", "Done\texit=3010\t"},
        {"3010 with UseExitCodes", true, true, 3010, "done", "Done\texit=3010\t"},
        {"a program that never started has no code", false, false, 0, "error", "Error\texit=-\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same disc with or without UseExitCodes=1 in front, so only that key differs between
        // case pairs.
        QueueRig rig(std::string(c.useExitCodes ? "[Config]\nUseExitCodes=1\n" : "") + kAudio);
        if (c.present) rig.Program("C:\\Disc\\Drivers\\a.exe");
        kor::SimProcessSpec installer;
        installer.exeName = "a.exe";
        installer.endMs = 10;
        installer.exitCode = c.code;
        rig.processes->Tree().SetProgram("C:\\Disc\\Drivers\\a.exe", {installer});
        rig.queue->Item1Click(2);
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.buttonsEnabled && !rig.KeyExists(); }));
        rig.Settle();
        // The status line is the action, five dots, the result, and " (exit code N)" only for
        // codes outside 0, 3010 and 1641.
        EXPECT_EQ(rig.host.status, std::string("Installing Audio Driver.....") + c.status);
        // Journal fields are tab-separated: item, step, source, result, exit code.
        EXPECT_NE(Journal().find(std::string("Item_2\tinstall\tsource=1\t") + c.journal), std::string::npos)
            << Journal();
    }
}

// An installer that ends with 1641 has started the restart itself; the program only arranges its
// next start. When that cannot be arranged the user is told and the window stays usable.
TEST(ItemActivation, ExitCode1641WithoutTheNextStartLeavesTheWindowUsable) {
    // Runs the 1641 case once with the next-start registration working and once with it failing.
    for (const bool registers : {true, false}) {
        SCOPED_TRACE(registers ? "the next start is arranged" : "the registration fails");
        QueueRig rig("[Config]\nUseExitCodes=1\n" + kAudio);
        rig.Program("C:\\Disc\\Drivers\\a.exe");
        kor::SimProcessSpec installer;
        installer.exeName = "a.exe";
        installer.endMs = 10;
        installer.exitCode = 1641;
        rig.processes->Tree().SetProgram("C:\\Disc\\Drivers\\a.exe", {installer});
        // Controls whether the host's registration of the next start reports success.
        rig.host.registerWorks = registers;
        rig.queue->Item1Click(2);
        // "logon 2" is the registration attempt, counted whether or not it succeeds, so the wait
        // ends in both cases.
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.Count("logon 2") == 1; }));
        rig.Settle();
        // Only a successful registration leaves the queue restarting with the window disabled and
        // the pending key kept.
        EXPECT_EQ(rig.queue->Restarting(), registers);
        EXPECT_EQ(rig.host.buttonsEnabled, !registers);
        EXPECT_EQ(rig.KeyExists(), registers); // a single item's run ends
        const std::vector<std::string> shown = rig.Shown();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "RestartNotArranged"), registers ? 0 : 1);
        // A failed registration must not block a second click; that path continues below.
        if (registers) continue;
        // The next click installs again.
        rig.queue->Item1Click(2);
        // The second click registers again, so the count reaches 2.
        ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.Count("logon 2") == 2; }));
        rig.Settle();
        EXPECT_EQ(rig.processes->Tree().Starts().size(), 2u);
        EXPECT_TRUE(rig.host.buttonsEnabled);
    }
}

} // namespace
