// The run-at-logon registration: the Run value before Windows Vista, a logon task with a delay
// from Vista on, and the window's choice of program and delay.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Config/IniFile.h"
#include "Install/Systemconfig.h"
#include "Platform/Machine.h"
#include "Platform/Registry.h"
#include "Platform/Sim/SimLogonTasks.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/SimProfile.h"
#include "TestSupport.h"

using namespace kor;

namespace {

constexpr const char* kTitle = "Korvel Internet Setup";
// The simulated program path; self-registration and the no-loader choice are expected to register
// exactly this path.
constexpr const char* kProgram = "C:\\Disc\\KorSetup.exe";
// Where a loader found beside the configuration is expected to be copied to and registered from.
constexpr const char* kLoaderCopy = "C:\\Users\\User\\AppData\\Local\\Temp\\QuillonLdr.exe";

// Each Rig is a fresh simulated machine with the program file present and C:\Disc as the current
// folder, so cases in a loop do not see each other's tasks or Run values.
struct Rig {
    Rig() {
        sim.Put(kProgram, "MZ");
        EXPECT_TRUE(sim.Get().files->SetCurrentFolder("C:\\Disc"));
    }
    SimLogonTasks& Tasks() { return *SimLogonTasksOf(sim.Get()); }
    // The Run value of the registration, empty when there is none.
    std::string RunValue() {
        std::string value;
        RegReadString(Registry(), Hive::CurrentUser, kRunKey, kTitle, value);
        return value;
    }
    // Tells a present but empty Run value apart from none, which RunValue's empty result cannot.
    bool HasRunValue() {
        RegValue v;
        return Registry().ReadValue(Hive::CurrentUser, kRunKey, kTitle, RegView::Default, v);
    }
    kortest::ScopedSimMachine sim;
};

std::unique_ptr<TmiFile> Config(const std::string& text) {
    return TmiFile::FromText(text);
}

// Kinds 4 to 6 expect a logon task and kinds 0 to 3 and 7 expect the Run value. Each task is also
// checked for the fixed settings a registration carries.
TEST(AutoRun, RegistersByOsKind) {
    struct Case {
        int32_t osKind;
        bool task; // a logon task, else the Run value
    } cases[] = {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {5, true}, {6, true}, {7, false}};
    for (const Case& c : cases) {
        Rig rig;
        TAutoRun run(c.osKind, kTitle);
        EXPECT_TRUE(run.RegisterProgram("C:\\Tools\\Loader.exe", 15)) << c.osKind;
        std::optional<LogonTaskRequest> task = rig.Tasks().Find(kTitle);
        EXPECT_EQ(task.has_value(), c.task) << c.osKind;
        EXPECT_EQ(rig.HasRunValue(), !c.task) << c.osKind;
        if (task) {
            EXPECT_EQ(task->path, "C:\\Tools\\Loader.exe");
            EXPECT_EQ(task->delay, "PT15S");
            EXPECT_EQ(task->author, "Author Name");
            EXPECT_TRUE(task->highestRunLevel);
            EXPECT_TRUE(task->startWhenAvailable);
            EXPECT_TRUE(task->allowOnBatteries);
            EXPECT_EQ(task->executionTimeLimit, "");
            EXPECT_EQ(task->deleteExpiredAfter, "");
        } else {
            EXPECT_EQ(rig.RunValue(), "C:\\Tools\\Loader.exe") << c.osKind;
        }
    }
}

// Delays stay in whole seconds with no conversion (3600 stays PT3600S), and negatives clamp to
// PT0S.
TEST(AutoRun, DelayText) {
    struct Case {
        int32_t seconds;
        const char* text;
    } cases[] = {{0, "PT0S"}, {5, "PT5S"}, {15, "PT15S"}, {3600, "PT3600S"}, {-7, "PT0S"}};
    for (const Case& c : cases)
        EXPECT_EQ(LogonDelayText(c.seconds), c.text) << c.seconds;
}

// Registering twice under one title leaves a single task carrying the second path and delay.
TEST(AutoRun, RegisterAgainReplacesTheTask) {
    Rig rig;
    TAutoRun run(6, kTitle);
    ASSERT_TRUE(run.RegisterProgram("C:\\A.exe", 5));
    ASSERT_TRUE(run.RegisterProgram("C:\\B.exe", 30));
    EXPECT_EQ(rig.Tasks().Count(), 1u);
    EXPECT_EQ(rig.Tasks().Find(kTitle)->path, "C:\\B.exe");
    EXPECT_EQ(rig.Tasks().Find(kTitle)->delay, "PT30S");
}

// Covers a Run-value kind (1) and two task kinds (4, 6); either way, Unregister must leave neither
// a task nor a Run value.
TEST(AutoRun, UnregisterRemovesWhatRegisterMade) {
    for (int32_t osKind : {1, 4, 6}) {
        Rig rig;
        TAutoRun run(osKind, kTitle);
        ASSERT_TRUE(run.RegisterSelf(5));
        EXPECT_TRUE(rig.Tasks().Find(kTitle) || rig.RunValue() == kProgram) << osKind;
        EXPECT_TRUE(run.Unregister()) << osKind;
        EXPECT_EQ(rig.Tasks().Count(), 0u) << osKind;
        EXPECT_FALSE(rig.HasRunValue()) << osKind;
    }
}

TEST(AutoRun, UnregisterWithoutRegistration) {
    // A missing task is no error; a missing Run value is what the registry reports.
    Rig rig;
    EXPECT_TRUE(TAutoRun(6, kTitle).Unregister());
    EXPECT_FALSE(TAutoRun(1, kTitle).Unregister());
}

// Each case starts from a registered old task, then makes a second registration fail in one way;
// exactly one log line naming the failure is expected.
TEST(AutoRun, FailuresReportFalseWithOneLogLine) {
    struct Case {
        const char* what;
        bool registerFails, deleteFails, noScheduler;
        const char* logged;
    } cases[] = {
        {"register refused", true, false, false, "not registered"},
        {"delete refused", false, true, false, "not deleted"},
        {"no scheduler", false, false, true, "No task scheduler"},
    };
    for (const Case& c : cases) {
        Rig rig;
        TAutoRun run(6, kTitle);
        ASSERT_TRUE(run.RegisterProgram("C:\\Old.exe", 5));
        rig.Tasks().FailRegister(c.registerFails);
        rig.Tasks().FailDelete(c.deleteFails);
        std::unique_ptr<ILogonTasks> keep;
        // Moving the scheduler out of the simulated machine makes it absent for the call; it is
        // put back before the tasks are inspected.
        if (c.noScheduler) keep = std::move(rig.sim.Get().logonTasks);
        kortest::LogCapture log;
        EXPECT_FALSE(run.RegisterProgram("C:\\New.exe", 5)) << c.what;
        EXPECT_EQ(log.Lines().size(), 1u) << c.what << ": " << ::testing::PrintToString(log.Lines());
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        if (keep) rig.sim.Get().logonTasks = std::move(keep);
        // A refused deletion leaves the old task; a refused registration leaves none.
        std::optional<LogonTaskRequest> left = rig.Tasks().Find(kTitle);
        if (c.deleteFails || c.noScheduler) {
            ASSERT_TRUE(left) << c.what;
            EXPECT_EQ(left->path, "C:\\Old.exe") << c.what;
        } else {
            EXPECT_FALSE(left) << c.what;
        }
        EXPECT_FALSE(rig.HasRunValue()) << c.what;
    }
}

// The profile's [LogonTasks] section drives the simulated scheduler: Register=Fail refuses
// registration, ok and OK are both accepted, and Scheduler=0 removes the scheduler.
TEST(AutoRun, ProfileSwitchesTheScheduler) {
    struct Case {
        const char* section;
        bool present, registers;
    } cases[] = {
        {"", true, true},
        {"[LogonTasks]\nRegister=Fail\n", true, false},
        {"[LogonTasks]\nRegister=ok\nDelete=OK\n", true, true},
        {"[LogonTasks]\nScheduler=0\n", false, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        std::string path = rig.sim.Root().Write("machine.ini", std::string("[OS]\nMajor=10\n") + c.section);
        std::string error;
        ASSERT_TRUE(LoadProfileInto(rig.sim.Get(), path, error)) << error;
        EXPECT_EQ(rig.sim.Get().LogonTasks() != nullptr, c.present) << c.section;
        EXPECT_EQ(TAutoRun(6, kTitle).RegisterSelf(5), c.registers) << c.section;
    }
}

// The defaults are 5 s, or 15 s with an external drive, and [Config] LogonDelay_Def and
// LogonDelay_ExtDev replace them. An item's SLogonDelay overrides both only for that item number,
// and item -1 uses none. An unparsable value keeps the default, and a negative one gives PT0S.
TEST(RegisterRunAtLogon, DelayComesFromTheConfiguration) {
    struct Case {
        const char* what;
        bool external;
        int32_t item;
        const char* ini;
        const char* delay;
    } cases[] = {
        {"defaults, no external drive", false, -1, "", "PT5S"},
        {"defaults, external drive", true, -1, "", "PT15S"},
        {"configured, no external drive", false, -1, "[Config]\nLogonDelay_Def=8\nLogonDelay_ExtDev=40\n",
         "PT8S"},
        {"configured, external drive", true, -1, "[Config]\nLogonDelay_Def=8\nLogonDelay_ExtDev=40\n",
         "PT40S"},
        {"item overrides", true, 3, "[Config]\nLogonDelay_ExtDev=40\n[Item_3]\nSLogonDelay=90\n", "PT90S"},
        {"item without key keeps the delay", true, 3, "[Config]\nLogonDelay_ExtDev=40\n[Item_3]\nTitle=x\n",
         "PT40S"},
        {"no item: SLogonDelay of none", false, -1, "[Item_-1]\nSLogonDelay=90\n", "PT5S"},
        {"other item's key", false, 2, "[Item_3]\nSLogonDelay=90\n", "PT5S"},
        {"not a number", false, -1, "[Config]\nLogonDelay_Def=soon\n", "PT5S"},
        {"negative", false, 1, "[Item_1]\nSLogonDelay=-30\n", "PT0S"},
    };
    for (const Case& c : cases) {
        Rig rig;
        auto config = Config(c.ini);
        auto run = std::make_unique<TAutoRun>(6, kTitle);
        EXPECT_TRUE(RegisterRunAtLogon(c.item, c.external, *config, run)) << c.what;
        std::optional<LogonTaskRequest> task = rig.Tasks().Find(kTitle);
        ASSERT_TRUE(task) << c.what;
        EXPECT_EQ(task->delay, c.delay) << c.what;
        EXPECT_EQ(task->path, kProgram) << c.what;
    }
}

// A Run-value kind (1) and a task kind (6) must register the same path. A folder carrying the
// loader's name is ignored, with one log line.
TEST(RegisterRunAtLogon, LoaderCopyOrTheProgram) {
    struct Case {
        const char* what;
        int kind; // 0 none, 1 file, 2 folder
        const char* registered;
        size_t logLines;
    } cases[] = {
        {"no loader", 0, kProgram, 0},
        {"loader beside the configuration", 1, kLoaderCopy, 0},
        {"loader name is a folder", 2, kProgram, 1},
    };
    for (const Case& c : cases) {
        for (int32_t osKind : {1, 6}) {
            Rig rig;
            if (c.kind == 1) rig.sim.Put("C:\\Disc\\QuillonLdr.exe", "MZ");
            if (c.kind == 2) rig.sim.Put("C:\\Disc\\QuillonLdr.exe\\inside.txt", "x");
            auto config = Config("");
            std::unique_ptr<TAutoRun> run = std::make_unique<TAutoRun>(osKind, kTitle);
            kortest::LogCapture log;
            EXPECT_TRUE(RegisterRunAtLogon(-1, false, *config, run)) << c.what;
            EXPECT_EQ(log.Lines().size(), c.logLines)
                << c.what << ": " << ::testing::PrintToString(log.Lines());
            if (osKind == 6) {
                ASSERT_TRUE(rig.Tasks().Find(kTitle)) << c.what;
                EXPECT_EQ(rig.Tasks().Find(kTitle)->path, c.registered) << c.what;
            } else {
                EXPECT_EQ(rig.RunValue(), c.registered) << c.what;
            }
        }
    }
}

// A null run pointer is filled in with an object carrying the title, and the program's folder is
// written under kSetupExeKey.
TEST(RegisterRunAtLogon, WritesTheProgramFolderAndCreatesTheObject) {
    Rig rig;
    auto config = Config("");
    std::unique_ptr<TAutoRun> run;
    EXPECT_TRUE(RegisterRunAtLogon(-1, false, *config, run));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Name, kTitle);
    std::string folder;
    EXPECT_TRUE(RegReadString(Registry(), Hive::CurrentUser, kSetupExeKey, "Path", folder));
    EXPECT_EQ(folder, "C:\\Disc");
    // Whichever way the machine's Windows registers, the program is what starts.
    EXPECT_TRUE(rig.RunValue() == kProgram ||
                (rig.Tasks().Find(kTitle) && rig.Tasks().Find(kTitle)->path == kProgram));
}

// A refused task registration makes RegisterRunAtLogon return false.
TEST(RegisterRunAtLogon, RefusedRegistrationIsReported) {
    Rig rig;
    rig.Tasks().FailRegister(true);
    auto config = Config("");
    auto run = std::make_unique<TAutoRun>(6, kTitle);
    EXPECT_FALSE(RegisterRunAtLogon(-1, true, *config, run));
    // The folder for the loader is written all the same.
    std::string folder;
    EXPECT_TRUE(RegReadString(Registry(), Hive::CurrentUser, kSetupExeKey, "Path", folder));
}

} // namespace
