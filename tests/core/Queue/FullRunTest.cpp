// Whole runs through the three passes on the simulated machine with the real core worker: the
// downloads come from a local HTTP server, an item restarts the machine, a new program start
// resumes the run; and the installer exit codes of a disc that asks for them.
#include "../Core/CoreRig.h"
#include "QueueRig.h"
#include "servers/FaultServer.h"

namespace {

using queuetest::Entry;
using queuetest::QueueRig;

// PreItem_1 makes Chipset Driver a prerequisite of LAN Driver; Audio Driver has Reboot=1, Graphics
// Driver is unpacked from gfx.zip, and Utility is fetched from the server.
const char* const kDisc =
    "[Config]\nItemQuantity=10\nPreItemQuantity=1\n"
    "[PreItem_1]\nTitle=Chipset Driver\nTarget=LAN Driver\n"
    "[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\nSilent=1\nSelect=1\n"
    "[Item_2]\nTitle=Audio Driver\nType=Driver\nSilent=1\nReboot=1\n"
    "SilentCmd=Drivers\\Audio\\setup.exe%%-s\n"
    "[Item_3]\nTitle=LAN Driver\nType=Driver\nSilent=1\nSilentCmd=Drivers\\LAN\\setup.exe\n"
    "[Item_4]\nTitle=Chipset Driver\nType=Driver\nSilent=1\n"
    "SilentCmd=Drivers\\Chipset\\setup.exe\n"
    "[Item_5]\nTitle=Graphics Driver\nType=Driver\nSilent=1\nZipFile=gfx.zip\nWD_Depth=1\n"
    "SilentCmd=Graphics\\setup.exe\n"
    "[Item_6]\nTitle=Utility\nType=Application\nSilent=1\nSilentCmd=setup.exe\n";

// The order the installers started in, by the last two path components.
std::vector<std::string> StartOrder(QueueRig& rig) {
    // Reduces each started file to its last two path parts, e.g. "C:\Disc\Drivers\Audio\setup.exe"
    // becomes "Audio\setup.exe".
    std::vector<std::string> out;
    for (const kor::ShellStartRequest& s : rig.processes->Tree().Starts()) {
        size_t last = s.file.find_last_of('\\');
        // When the path has only one backslash, the second search finds none and the whole path is
        // kept.
        size_t before = last == std::string::npos ? 0 : s.file.find_last_of('\\', last - 1);
        out.push_back(s.file.substr(before == std::string::npos ? 0 : before + 1));
    }
    return out;
}

TEST(InstallAllRun, ThreePassesARestartAndTheResumeInstallEveryItemOnce) {
    QueueRig rig(kDisc);
    kortest::TempDir scratch;
    for (const char* p : {"Audio", "LAN", "Chipset"})
        rig.Program(std::string("C:\\Disc\\Drivers\\") + p + "\\setup.exe");
    rig.machine.Put("C:\\Disc\\gfx.zip", kortest::ZipBytes(scratch, {{"setup.exe", "MZ gfx"}}));
    kortest::FaultServer server;
    server.Serve("/files/util.zip", {kortest::ZipBytes(scratch, {{"setup.exe", "MZ util"}})});
    rig.core->SetServerBase(server.Url(""));
    // Utility is the only entry with a server path; it is the only item ChooseAll below takes from
    // the server.
    rig.SetTables({{Entry(2, "Audio Driver"), Entry(3, "LAN Driver"), Entry(4, "Chipset Driver"),
                    Entry(5, "Graphics Driver"), Entry(6, "Utility", "/files/util.zip")}});
    // Two tabs of items; the offered list below is both tabs in order followed by -1.
    rig.queue->SetTabsItems({{2, 3}, {4, 5, 6}});
    // The selection window keeps every candidate; the utility comes from the server.
    rig.host.choose = queuetest::ChooseAll({6});

    rig.queue->Item1Click(1);
    // The first run stops at the restart requested after Audio Driver, the item with Reboot=1.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.Restarts() == 1; }));
    rig.Settle();
    EXPECT_EQ(rig.host.offered, (std::vector<int32_t>{2, 3, 4, 5, 6, -1}));
    // The chipset driver moved before the LAN driver that needs it; both transfers are done.
    EXPECT_EQ(rig.Stored(kor::kDriverList), (std::vector<int32_t>{4, 3, 5, 6, -1}));
    // The sources line up with the stored items 4, 3, 5, 6, -1: the disc three times, the server
    // for Utility, then 0 for the end marker.
    EXPECT_EQ(rig.Stored(kor::kFileSrcList), (std::vector<int32_t>{1, 1, 1, 2, 0}));
    // Empty download and extract lists show both transfers finished before the first install
    // began.
    EXPECT_TRUE(rig.Stored(kor::kDLList).empty());
    EXPECT_TRUE(rig.Stored(kor::kExtractList).empty());
    EXPECT_EQ(StartOrder(rig), (std::vector<std::string>{"Audio\\setup.exe"}));
    // The next start was registered once, for the logon.
    EXPECT_EQ(rig.host.Count("logon 2"), 1);
    EXPECT_TRUE(rig.queue->Restarting());
    std::string unpacked;
    EXPECT_TRUE(kor::Files().ReadFile(queuetest::kWork + "\\Graphics Driver\\setup.exe", unpacked));
    EXPECT_EQ(unpacked, "MZ gfx");

    // The logon starts the program again.
    rig.Restart();
    // A fresh program start takes up the stored run rather than starting a new one.
    rig.queue->ResumePendingRun();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.host.terminated; }, 60000));
    EXPECT_EQ(StartOrder(rig),
              (std::vector<std::string>{"Audio\\setup.exe", "Chipset\\setup.exe", "LAN\\setup.exe",
                                        "Graphics Driver\\setup.exe", "Utility\\setup.exe"}));
    // Every installer started exactly once over both program starts, including Audio Driver before
    // the restart.
    for (const auto& [program, starts] : rig.Starts())
        EXPECT_EQ(starts, 1) << program;
    EXPECT_EQ(rig.Restarts(), 1u);
    EXPECT_FALSE(rig.KeyExists());
    // The finished run removes its logon registration.
    EXPECT_FALSE(rig.host.registered);
    EXPECT_EQ(rig.Shown().back(), "InstallCompleted");
    std::string journal;
    ASSERT_TRUE(kor::Files().ReadFile(queuetest::kWork + "\\InstallJournal.txt", journal));
    // Each entry is a tab-separated journal line that must appear somewhere, from the extraction
    // through the restart and resume to the end of the run.
    for (const char* step : {"Item_5\textract\tsource=1\tDone", "Item_6\tdownload\tsource=2\tDone",
                             "Item_2\tinstall\tsource=1\tDone\texit=0\trestart=1", "Item_2\trestart",
                             "Item_4\tresume", "Item_6\tinstall\tsource=2\tDone", "Item_0\tend"})
        EXPECT_NE(journal.find(step), std::string::npos) << step << "\n" << journal;
}

// UseExitCodes=1 by default; the case without the key rewrites it to 0.
const char* const kTwoItems =
    "[Config]\nUseExitCodes=1\n"
    "[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\nSilent=1\n"
    "[Item_2]\nTitle=Audio Driver\nSilent=1\nSilentCmd=Drivers\\Audio\\setup.exe\n"
    "[Item_3]\nTitle=LAN Driver\nSilent=1\nSilentCmd=Drivers\\LAN\\setup.exe\n";

TEST(InstallAllRun, TheInstallerExitCodeDecidesWhenTheDiscAsksForIt) {
    struct Case {
        const char* name;
        bool useExitCodes;
        int64_t firstCode;
        uint32_t restarts;        // asked of the machine
        bool logonAfterFirst;     // the registration made for item 2
        int starts;               // installers started
        const char* firstOutcome; // journal of item 2
    } cases[] = {
        {"0 is done", true, 0, 0, false, 2, "Done\texit=0\trestart=0"},
        {"3010 asks for the restart", true, 3010, 1, true, 1, "Done\texit=3010\trestart=1"},
        {"1641: the installer restarts by itself", true, 1641, 0, true, 1, "Done\texit=1641\trestart=1"},
        {"1603 is an error and the run goes on", true, 1603, 0, false, 2, "Error\texit=1603\trestart=0"},
        {"without the key the code decides nothing but is journalled", false, 3010, 0, false, 2,
         "Done\texit=3010\trestart=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string disc = kTwoItems;
        // The replaced text is "UseExitCodes=1", 14 characters.
        if (!c.useExitCodes) disc.replace(disc.find("UseExitCodes=1"), 14, "UseExitCodes=0");
        QueueRig rig(disc);
        rig.Program("C:\\Disc\\Drivers\\Audio\\setup.exe");
        rig.Program("C:\\Disc\\Drivers\\LAN\\setup.exe");
        rig.queue->SetTabsItems({{2, 3}});
        int installs = 0;
        // What the installer of item 2 exits with, the next one 0.
        rig.host.onTimerOff = [&] { rig.core->m_LastExitCode = installs++ == 0 ? c.firstCode : 0; };
        rig.queue->Item1Click(1);
        // The wait ends either when the run finishes or when it stops for a restart.
        rig.PumpUntil([&] { return rig.host.terminated || rig.queue->Restarting(); });
        rig.Settle();
        EXPECT_EQ(rig.Restarts(), c.restarts);
        EXPECT_EQ(rig.host.Count("logon 2"), c.logonAfterFirst ? 1 : 0);
        EXPECT_EQ(static_cast<int>(rig.processes->Tree().Starts().size()), c.starts);
        // One start means the run stopped after item 2 with only item 3 and the end marker still
        // stored.
        if (c.starts == 1) {
            EXPECT_EQ(rig.Stored(kor::kDriverList), (std::vector<int32_t>{3, -1}));
        } else {
            EXPECT_TRUE(rig.host.terminated);
        }
        std::string journal;
        kor::Files().ReadFile(queuetest::kWork + "\\InstallJournal.txt", journal);
        EXPECT_NE(journal.find(std::string("Item_2\tinstall\tsource=1\t") + c.firstOutcome),
                  std::string::npos)
            << journal;
    }
}

} // namespace
