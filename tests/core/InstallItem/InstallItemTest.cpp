// The install command: which program starts with which parameters and window in each mode and
// for each place an item's files can be, the pre-command beside it, the temporary copy, and the
// completion that reports the start.
#include <algorithm>

#include "InstallRig.h"
#include "Platform/Sim/SimWmi.h"

namespace {

using installtest::InstallRig;
using installtest::kWork;
using installtest::ServerItem;

// The servers offer item 1 with a file of their own to run, and items 2 and 3 without one.
kor::TTabsItemsData ServerTables() {
    // Only item 1 brings a server file and parameters, so only item 1 can run inst.exe with
    // /server once it is downloaded. The title "Audio/Driver" shows up as the folder Audio_Driver
    // in the expected paths, while "LAN Driver" keeps its space.
    return {{ServerItem(1, "Audio/Driver", "6.0", "audio/audio.zip", "inst.exe", "/server"),
             ServerItem(2, "Audio/Driver", "6.0", "audio/audio.zip"),
             ServerItem(3, "LAN Driver", "10.2", "lan/lan.zip")}};
}

// One row of the path table: the Setup.ini text, the item and mode passed to Install, the file put
// on the machine, and the start that should follow.
struct PathCase {
    const char* name;
    const char* setup; // Setup.ini
    // In the rows, mode 0 reads InstallCmd, modes 1 and 2 read SilentCmd, and mode 3 reads
    // neither, so nothing is built for it.
    int32_t item, mode;
    const char* present; // a file put into the machine; empty: none
    const char* started; // the program started; empty: nothing starts
    const char* params;
    // The rows expect 0 only when the command interpreter runs in mode 1 or 2. Every other start
    // expects 1.
    int32_t showCmd;
};

// Every row builds its own rig with allowUnverified set, gives the core the server tables above,
// and checks the single start the install makes, or that nothing starts at all.
TEST(InstallItem, ProgramParametersAndWindowForEachSourceAndMode) {
    // SupportLive=1 lets a downloaded item use the server's own file; the test further down shows
    // that without it the server's file is ignored.
    const std::string live = "[KORInfo]\nSupportLive=1\n";
    // In these rows "%%" splits the program from its parameters, and $(Path) expands from the
    // item's own key. A relative program resolves against C:\Disc\. A non-interactive CMD.EXE from
    // source 1 or 2 resolves to System32, while source 3 starts nothing. WD_Depth=2 drops
    // Drivers\LAN and runs Setup.exe below the title's folder, and depth 5 goes past the command's
    // three parts. InstallSrc is read from its leading number. Downloaded starts are expected in
    // kWork's upper-case spelling, even though the file was put there in mixed case.
    const PathCase cases[] = {
        {"parameters expanded for the item",
         "[Item_1]\nInstallSrc=1\nPath=C:\\Logs\\a.log\n"
         "InstallCmd=Drivers\\Audio\\setup.exe%%-s -f1$(Path)\n",
         1, 0, "C:\\Disc\\Drivers\\Audio\\setup.exe", "C:\\Disc\\Drivers\\Audio\\setup.exe",
         "-s -f1C:\\Logs\\a.log", 1},
        {"a folder macro in the program, as the sample disc writes its commands",
         "[Item_1]\nInstallSrc=1\nSilentCmd=$(CURRENTDIR)\\Drivers\\Audio\\setup.exe%%-s\n", 1, 1,
         "C:\\Disc\\Drivers\\Audio\\setup.exe", "C:\\Disc\\Drivers\\Audio\\setup.exe", "-s", 1},
        {"no parameters", "[Item_1]\nInstallSrc=1\nInstallCmd=Drivers\\Audio\\setup.exe\n", 1, 0,
         "C:\\Disc\\Drivers\\Audio\\setup.exe", "C:\\Disc\\Drivers\\Audio\\setup.exe", "", 1},
        {"command interpreter, disc item", "[Item_1]\nInstallSrc=1\nSilentCmd=CMD.EXE%%/c start.bat\n", 1, 1,
         "C:\\Windows\\System32\\CMD.EXE", "C:\\Windows\\System32\\CMD.EXE", "/c start.bat", 0},
        {"command interpreter, downloaded item", "[Item_2]\nInstallSrc=2\nSilentCmd=cmd.exe%%/c start.bat\n",
         2, 2, "C:\\Windows\\System32\\CMD.EXE", "C:\\Windows\\System32\\CMD.EXE", "/c start.bat", 0},
        {"command interpreter, other source", "[Item_1]\nInstallSrc=3\nSilentCmd=CMD.EXE%%/c start.bat\n", 1,
         1, "C:\\Windows\\System32\\CMD.EXE", "", "", 0},
        {"CMD.EXE in an interactive install is a file of the current folder",
         "[Item_1]\nInstallSrc=1\nInstallCmd=CMD.EXE%%/c start.bat\n", 1, 0, "C:\\Disc\\CMD.EXE",
         "C:\\Disc\\CMD.EXE", "/c start.bat", 1},
        {"unpacked archive run in place below the item's title",
         "[Item_3]\nInstallSrc=2\nZipFile=lan.zip\nWD_Depth=2\nCopy=1\nSilentCmd=Drivers\\LAN\\Setup.exe\n",
         3, 1, "C:\\Users\\User\\Downloads\\KorSetup\\LAN Driver\\Setup.exe",
         "C:\\USERS\\USER\\DOWNLOADS\\KorSetup\\LAN Driver\\Setup.exe", "", 1},
        {"a depth beyond the command leaves no program",
         "[Item_3]\nInstallSrc=2\nZipFile=lan.zip\nWD_Depth=5\nSilentCmd=Drivers\\LAN\\Setup.exe\n", 3, 1,
         "C:\\Users\\User\\Downloads\\KorSetup\\LAN Driver\\Setup.exe", "", "", 1},
        {"the server's file and parameters, silent", "[Item_1]\nInstallSrc=2\nSilentCmd=setup.exe%%-q\n", 1,
         1, "C:\\Users\\User\\Downloads\\KorSetup\\Audio_Driver\\inst.exe",
         "C:\\USERS\\USER\\DOWNLOADS\\KorSetup\\Audio_Driver\\inst.exe", "/server", 1},
        {"the server's file with the configured parameters, interactive",
         "[Item_1]\nInstallSrc=2\nInstallCmd=setup.exe%%-i\n", 1, 0,
         "C:\\Users\\User\\Downloads\\KorSetup\\Audio_Driver\\inst.exe",
         "C:\\USERS\\USER\\DOWNLOADS\\KorSetup\\Audio_Driver\\inst.exe", "-i", 1},
        {"no server file: the downloaded command", "[Item_2]\nInstallSrc=2\nSilentCmd=setup.exe%%-q\n", 2, 1,
         "C:\\Users\\User\\Downloads\\KorSetup\\Audio_Driver\\setup.exe",
         "C:\\USERS\\USER\\DOWNLOADS\\KorSetup\\Audio_Driver\\setup.exe", "-q", 1},
        {"an InstallSrc that is no number", "[Item_1]\nInstallSrc=abc\nInstallCmd=setup.exe\n", 1, 0,
         "C:\\Disc\\setup.exe", "", "", 1},
        {"a leading number is the source", "[Item_1]\nInstallSrc=1 (disc)\nInstallCmd=setup.exe\n", 1, 0,
         "C:\\Disc\\setup.exe", "C:\\Disc\\setup.exe", "", 1},
        {"an unknown mode builds nothing",
         "[Item_1]\nInstallSrc=1\nInstallCmd=setup.exe\nSilentCmd=setup.exe\n", 1, 3, "C:\\Disc\\setup.exe",
         "", "", 1},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig per row keeps files and recorded starts from one row out of the next.
        InstallRig rig(live + c.setup, true);
        rig.core->SetTabsItemsData(ServerTables());
        if (*c.present) rig.machine.Put(c.present, "MZ");
        // An empty expected program means Install must return 0 and record no start; any other
        // program means it returns 1 with exactly one start.
        const bool starts = *c.started != 0;
        EXPECT_EQ(rig.Install(c.item, c.mode), starts ? 1 : 0);
        std::vector<kor::ShellStartRequest> started = rig.Starts();
        // The ASSERT ends the row before started[0] is read whenever the count is wrong.
        ASSERT_EQ(started.size(), starts ? 1u : 0u);
        if (!starts) continue;
        EXPECT_EQ(started[0].file, c.started);
        EXPECT_EQ(started[0].parameters, c.params);
        EXPECT_EQ(started[0].showCmd, c.showCmd);
    }
}

// A parameter text names folders with the same macros as a program path, after the item's own
// names: a program outside the disc (msiexec, the command interpreter) starts in its own folder
// and needs the disc file's full path.
TEST(InstallItem, FolderMacrosInParametersNameTheirFolders) {
    // Each row supplies the item's extra keys, the mode, and the parameter text msiexec should
    // receive.
    const struct {
        const char* name;
        const char* item;
        int32_t mode;
        const char* params;
    } cases[] = {
        {"an MSI from the disc through the system's msiexec",
         "InstallCmd=$(SYSDIR)\\msiexec.exe%%/i \"$(CURRENTDIR)\\Utilities\\Tool\\tool.msi\" /qn\n", 0,
         "/i \"C:\\Disc\\Utilities\\Tool\\tool.msi\" /qn"},
        {"every folder, any letter case",
         "SilentCmd=$(SYSDIR)\\msiexec.exe%%$(windir);$(SysDir);$(TEMPDIR);$(COMMONDESKTOPDIR);$(PROGRAMDIR)"
         "\n",
         1,
         "C:\\Windows;C:\\Windows\\System32;C:\\Users\\User\\AppData\\Local\\Temp;"
         "C:\\Users\\Public\\Desktop;C:\\Disc"},
        {"an item value holding a folder macro",
         "Log=$(TEMPDIR)\\tool.log\nInstallCmd=$(SYSDIR)\\msiexec.exe%%/l* \"$(Log)\"\n", 0,
         "/l* \"C:\\Users\\User\\AppData\\Local\\Temp\\tool.log\""},
        {"an item key of the same name is the item's",
         "CURRENTDIR=E:\\Mine\nInstallCmd=$(SYSDIR)\\msiexec.exe%%/i $(CURRENTDIR)\\a.msi\n", 0,
         "/i E:\\Mine\\a.msi"},
        {"any other undefined name is still empty",
         "InstallCmd=$(SYSDIR)\\msiexec.exe%%/i $(Nothing)a.msi $(\n", 0, "/i a.msi $("},
    };
    // The rows show macro names matching in any letter case. $(PROGRAMDIR) expands to C:\Disc with
    // no trailing backslash, even though the current folder ends in one. An item key named
    // CURRENTDIR wins over the folder macro. An undefined $(Nothing) becomes empty, while a lone
    // "$(" stays as written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row is a disc item (InstallSrc=1) without allowUnverified; the item lines are
        // appended after the source.
        InstallRig rig(std::string("[Item_1]\nInstallSrc=1\n") + c.item);
        // msiexec is put in System32 so that the $(SYSDIR) program resolves and starts in every
        // row.
        rig.machine.Put("C:\\Windows\\System32\\msiexec.exe", "MZ");
        EXPECT_EQ(rig.Install(1, c.mode), 1);
        std::vector<kor::ShellStartRequest> started = rig.Starts();
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].file, "C:\\Windows\\System32\\msiexec.exe");
        EXPECT_EQ(started[0].parameters, c.params);
    }
}

TEST(InstallItem, WithoutSupportLiveTheServersFileIsIgnored) {
    InstallRig rig("[Item_1]\nInstallSrc=2\nSilentCmd=setup.exe%%-q\n", true);
    rig.core->SetTabsItemsData(ServerTables());
    rig.machine.Put(kWork + "\\Audio_Driver\\inst.exe", "MZ");
    rig.machine.Put(kWork + "\\Audio_Driver\\setup.exe", "MZ");
    EXPECT_EQ(rig.Install(1, kor::kInstallSilent), 1);
    ASSERT_EQ(rig.Starts().size(), 1u);
    // Starts() is read again here and each call returns the recorded list, so indexing a fresh
    // call sees the same first start.
    EXPECT_EQ(rig.Starts()[0].file, kWork + "\\Audio_Driver\\setup.exe");
    EXPECT_EQ(rig.Starts()[0].parameters, "-q");
}

TEST(InstallItem, StatusTextCurrentItemAndResultSlot) {
    // StatusString is a template whose $(Title) expands from the item's section, giving "Setting
    // up Chipset now" for item 4.
    InstallRig rig("[StringTable]\nStatusString=Setting up $(Title) now\n"
                   "[Item_4]\nTitle=Chipset\nInstallSrc=1\nInstallCmd=chip.exe\nSilentCmd=chip.exe%%/s\n");
    rig.machine.Put("C:\\Disc\\chip.exe", "MZ");
    EXPECT_EQ(rig.Install(4, kor::kInstallSilent), 1);
    EXPECT_EQ(rig.core->StatusText(), "Setting up Chipset now");
    // After a silent install the core keeps the item number as its current item and the result in
    // m_LastResult.
    EXPECT_EQ(rig.core->m_nCurItem, 4);
    EXPECT_EQ(rig.core->m_LastResult, 1);

    // An interactive install clears the current item; a missing program reports 0 in both places.
    rig.machine.Get().Files().DeleteFile("C:\\Disc\\chip.exe");
    EXPECT_EQ(rig.Install(4, kor::kInstallNormal), 0);
    EXPECT_EQ(rig.core->m_nCurItem, 0);
    EXPECT_EQ(rig.core->m_LastResult, 0);
}

// One row of the copy table: the install mode, the RemoveTempDir value written into [Config], and
// whether the temporary copy should still exist afterwards.
struct CopyCase {
    const char* name;
    int32_t mode;
    const char* removeSetting; // [Config] RemoveTempDir; empty: absent
    bool copyStays;
};

// Copy=1 runs the program from a copy under the temp folder instead of from the disc. The rows
// show the copy removed after silent and prerequisite installs, unless RemoveTempDir=0, and kept
// after an interactive one even when RemoveTempDir=1.
TEST(InstallItem, OnlySilentInstallsRemoveTheirTemporaryCopy) {
    const CopyCase cases[] = {
        {"interactive, removal asked", kor::kInstallNormal, "1", true},
        {"silent, removal by default", kor::kInstallSilent, "", false},
        {"silent, removal switched off", kor::kInstallSilent, "0", true},
        {"prerequisite, removal asked", kor::kInstallPrerequisite, "1", false},
    };
    // The copy's path is the temp folder, then the program's last folder Audio, then setup.exe.
    const std::string copy = "C:\\Users\\User\\AppData\\Local\\Temp\\Audio\\setup.exe";
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string setup = "[Item_1]\nInstallSrc=1\nCopy=1\nInstallCmd=Drivers\\Audio\\setup.exe\n"
                            "SilentCmd=Drivers\\Audio\\setup.exe\n";
        // An empty setting leaves out the whole [Config] section, so the "silent, removal by
        // default" row tests the default.
        if (*c.removeSetting) setup += std::string("[Config]\nRemoveTempDir=") + c.removeSetting + "\n";
        InstallRig rig(setup);
        rig.machine.Put("C:\\Disc\\Drivers\\Audio\\setup.exe", "MZ");
        EXPECT_EQ(rig.Install(1, c.mode), 1);
        ASSERT_EQ(rig.Starts().size(), 1u);
        EXPECT_EQ(rig.Starts()[0].file, copy);
        // The check runs after Install has waited for the run and drained the queue, so any
        // removal the completion makes has already happened.
        EXPECT_EQ(rig.machine.Get().Files().FileExists(copy), c.copyStays);
    }
}

// HotfixFlag is compared with the hotfixes the simulated WMI reports. "kb500" matches KB500
// despite its case and skips the pre-command, while KB501 and an empty flag let it run. The
// pre-command's parameters expand $(Title) from the item.
TEST(InstallItem, PreCommandRunsBesideTheMainCommandUnlessItsHotfixIsInstalled) {
    const std::string setup =
        "[Item_1]\nInstallSrc=1\nSilentCmd=setup.exe\nPreSilentCmd=pre.exe%%/x $(Title)\n"
        "Title=Audio\nHotfixFlag=";
    struct Case {
        const char* flag;
        bool preRuns;
    } const cases[] = {{"kb500", false}, {"KB501", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        InstallRig rig(setup + c.flag + "\n");
        // The simulated WMI lists KB500 as its one hotfix; its first fact is left unset.
        rig.machine.Get().wmi = std::make_unique<kor::SimWmi>(kor::SimWmiFacts{std::nullopt, {"KB500"}});
        rig.machine.Put("C:\\Disc\\setup.exe", "MZ");
        rig.machine.Put("C:\\Disc\\pre.exe", "MZ");
        // The result is 1 in every row, whether or not the pre-command runs.
        EXPECT_EQ(rig.Install(1, kor::kInstallSilent), 1); // never the main command
        std::vector<kor::ShellStartRequest> started = rig.Starts();
        // The pre-command is looked up by its path, because the test does not fix the order of the
        // two starts.
        auto pre = std::find_if(started.begin(), started.end(),
                                [](const auto& s) { return s.file == "C:\\Disc\\pre.exe"; });
        EXPECT_EQ(started.size(), c.preRuns ? 2u : 1u);
        // The ASSERT stops the row before pre is dereferenced when the pre-command's presence is
        // wrong.
        ASSERT_EQ(pre != started.end(), c.preRuns);
        if (c.preRuns) {
            EXPECT_EQ(pre->parameters, "/x Audio");
        }
    }
}

// missing.exe is never put on the machine, so the pre-command cannot start; Install still returns
// 1 and records only setup.exe.
TEST(InstallItem, APreCommandThatCannotStartLeavesTheMainCommandAlone) {
    InstallRig rig("[Item_1]\nInstallSrc=1\nInstallCmd=setup.exe\nPreInstallCmd=missing.exe\n");
    rig.machine.Put("C:\\Disc\\setup.exe", "MZ");
    EXPECT_EQ(rig.Install(1, kor::kInstallNormal), 1);
    ASSERT_EQ(rig.Starts().size(), 1u);
    EXPECT_EQ(rig.Starts()[0].file, "C:\\Disc\\setup.exe");
}

// PostInstall hands the install to the core's worker and reports through onDone. Normally it runs
// the mode asked for, but while the core status is CORE_INITIALIZING a normal-mode request runs
// SilentCmd instead.
TEST(InstallItem, TheWorkersInstallCommandRunsSilentlyWhileTheCoreInitialises) {
    InstallRig rig("[Item_1]\nInstallSrc=1\nInstallCmd=normal.exe\nSilentCmd=silent.exe\n");
    rig.machine.Put("C:\\Disc\\normal.exe", "MZ");
    rig.machine.Put("C:\\Disc\\silent.exe", "MZ");
    std::atomic<int32_t> result{-1};
    kor::TKorNetCore& core = *rig.core;
    auto onDone = [&](int32_t r) {
        // The completion clears the busy flag itself; the check on m_Status below relies on this.
        core.ClearBusy();
        result = r;
    };
    core.PostInstall(1, kor::kInstallNormal, onDone);
    // Each Drain returns only after 20 quiet rounds, so at most 2000 rounds are pumped while
    // waiting for onDone.
    for (int i = 0; i < 2000 && result == -1; ++i)
        rig.Drain();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(core.m_Status & kor::CORE_BUSY, 0u);
    ASSERT_EQ(rig.Starts().size(), 1u);
    EXPECT_EQ(rig.Starts()[0].file, "C:\\Disc\\normal.exe");

    // Overwriting the status with CORE_INITIALIZING alone is what turns the same kInstallNormal
    // request into a silent run.
    core.m_Status = kor::CORE_INITIALIZING;
    result = -1;
    core.PostInstall(1, kor::kInstallNormal, onDone);
    for (int i = 0; i < 2000 && result == -1; ++i)
        rig.Drain();
    EXPECT_EQ(result, 1);
    ASSERT_EQ(rig.Starts().size(), 2u);
    EXPECT_EQ(rig.Starts()[1].file, "C:\\Disc\\silent.exe");
    // The silent run sets the current item, as the silent install in the status test does.
    EXPECT_EQ(core.m_nCurItem, 1);
}

} // namespace
