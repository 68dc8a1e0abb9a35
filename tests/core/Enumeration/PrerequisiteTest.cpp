// The three checks run just before an item is installed.
#include "EnumFixture.h"
#include "Platform/Sim/SimFileSystem.h"

namespace kortest {
namespace {

class PrerequisiteTest : public EnumFixture {
protected:
    // Clears the prompt so that a callback capturing a test's locals does not outlive the test.
    void TearDown() override { kor::SetItemWarningPrompt(nullptr); }
};

TEST_F(PrerequisiteTest, HdAudioNeedsTheBusDriverOnlyOn64BitXp) {
    struct Case {
        const char* os;
        const char* type;
        const char* files;
        bool ok;
    } cases[] = {
        {"Major=5\nMinor=2\nArchitecture=9\nProductType=1\n", "HDAudioDriver", "", false},
        {"Major=5\nMinor=2\nArchitecture=9\nProductType=1\n", "HDAudioDriver",
         "[Files]\nC:\\Windows\\System32\\drivers\\hdaudbus.sys=5.10.1.5013\n", true},
        {"Major=5\nMinor=2\nArchitecture=9\nProductType=1\n", "Driver", "", true},
        {"Major=10\n", "HDAudioDriver", "", true},
    };
    for (const Case& c : cases) {
        ScopedSimMachine machine;
        std::string path = machine.Root().Write("p.ini", std::string("[OS]\n") + c.os + c.files);
        std::string error;
        ASSERT_TRUE(kor::LoadProfileInto(machine.Get(), path, error)) << error;
        kor::TSCDEnumEngine local;
        auto ini = kor::TmiFile::FromText(std::string("[Item_1]\nType=") + c.type + "\n");
        // Only the Major=5 cases check the OS code.
        if (std::string(c.os).find("Major=5") != std::string::npos) {
            ASSERT_EQ(local.m_pOSVersion->VersionString, "WNT_5.2A");
        }
        EXPECT_EQ(local.CheckHdAudioPrerequisite(1, *ini), c.ok) << c.type << " " << c.files;
    }
}

TEST_F(PrerequisiteTest, WarningAsksOnlyWhenItsConditionHolds) {
    Profile("[OS]\nServicePackMajor=1\n");
    std::vector<std::string> asked;
    bool answer = false;
    // The callback records each box as caption and text, and returns the answer it is given.
    kor::SetItemWarningPrompt([&](int, const std::string& text, const std::string& caption) {
        asked.push_back(caption + ":" + text);
        return answer;
    });
    Setup("[Item_1]\nWarningMessage=Careful $(X)\nWarningCondition=OSSP = 1\n[Item_2]\nWarningMessage=M\n"
          "WarningCondition=OSSP = 2\n[Item_3]\nWarningCondition=OSSP = 1\n[Item_4]\nWarningMessage=E\n");
    // Item_1's condition holds, since OSSP is 1, so the box is shown and Cancel gives false.
    EXPECT_FALSE(Engine().ConfirmItemWarning(1, *config)); // Cancel
    answer = true;
    EXPECT_TRUE(Engine().ConfirmItemWarning(1, *config)); // OK
    EXPECT_TRUE(Engine().ConfirmItemWarning(2, *config)); // condition false: no box
    EXPECT_TRUE(Engine().ConfirmItemWarning(3, *config)); // no message
    EXPECT_TRUE(Engine().ConfirmItemWarning(4, *config)); // empty condition is a configuration error
    // Only item 1 asked, twice, with caption Warning and the message passed on without expanding
    // $(X).
    EXPECT_EQ(asked, (std::vector<std::string>{"Warning:Careful $(X)", "Warning:Careful $(X)"}));
}

TEST_F(PrerequisiteTest, RstOnWindows7NeedsBothHotfixes) {
    struct Case {
        const char* os;
        const char* hotfixes;
        const char* type;
        bool ok;
    } cases[] = {
        {"Major=6\nMinor=1\n", "KB3020369,KB3125574", "RstDriver", true},
        {"Major=6\nMinor=1\n", "KB3020369", "RstDriver", false},
        {"Major=6\nMinor=1\nArchitecture=0\n", "", "rstdriver", false},
        {"Major=6\nMinor=1\n", "", "Driver", true},
        {"Major=10\n", "", "RstDriver", true},
    };
    for (const Case& c : cases) {
        ScopedSimMachine machine;
        std::string path = machine.Root().Write("p.ini", std::string("[OS]\n") + c.os +
                                                             "[Hotfixes]\nInstalled=" + c.hotfixes + "\n");
        std::string error;
        ASSERT_TRUE(kor::LoadProfileInto(machine.Get(), path, error)) << error;
        kor::TSCDEnumEngine local;
        auto ini = kor::TmiFile::FromText(std::string("[Item_1]\nType=") + c.type + "\n");
        EXPECT_EQ(local.CheckRstPrerequisite(1, *ini), c.ok) << c.os << c.hotfixes << c.type;
    }
}

} // namespace
} // namespace kortest

namespace kortest {
namespace {

// Answers like the machine's shell and notes, per file version read, whether the reading thread
// had WOW64 redirection off at that moment.
class RedirectionWatchingShell : public kor::IShell {
public:
    // Wraps the machine's shell and forwards every call unchanged. Only GetFileVersion also
    // records something.
    RedirectionWatchingShell(std::unique_ptr<kor::IShell> inner, kor::SimFileSystem& files)
        : m_inner(std::move(inner)), m_files(files) {}
    std::string GetSpecialFolder(kor::SpecialFolder folder) override {
        return m_inner->GetSpecialFolder(folder);
    }
    uint16_t UserDefaultLanguageId() override { return m_inner->UserDefaultLanguageId(); }
    bool GetFileVersion(const std::string& path, kor::FileVersion& out) override {
        // Records the path and the redirection state at the moment of the read, before forwarding.
        reads.push_back(path + (m_files.RedirectionDisabled() ? " off" : " on"));
        return m_inner->GetFileVersion(path, out);
    }
    std::string ExecutablePath() override { return m_inner->ExecutablePath(); }
    std::string CommandLine() override { return m_inner->CommandLine(); }
    std::string GetEnvironment(const std::string& name) override { return m_inner->GetEnvironment(name); }
    int DriveType(const std::string& root) override { return m_inner->DriveType(root); }

    std::vector<std::string> reads;

private:
    std::unique_ptr<kor::IShell> m_inner;
    kor::SimFileSystem& m_files;
};

TEST_F(PrerequisiteTest, BusDriverIsLookedForWithRedirectionOff) {
    struct Case {
        bool switchFails;
        bool present;
        std::vector<std::string> reads;
    } cases[] = {
        {false, true, {"C:\\Windows\\System32\\Drivers\\Hdaudbus.sys off"}},
        {true, false, {}}, // without the switch the file is not looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchFails);
        ScopedSimMachine machine;
        std::string path = machine.Root().Write(
            "p.ini", "[Files]\nC:\\Windows\\System32\\drivers\\hdaudbus.sys=5.10.1.5013\n");
        std::string error;
        ASSERT_TRUE(kor::LoadProfileInto(machine.Get(), path, error)) << error;
        // The fixture's machine uses the simulated file system, which is what allows the failing
        // switch to be forced.
        auto* files = dynamic_cast<kor::SimFileSystem*>(&machine.Get().Files());
        ASSERT_NE(files, nullptr);
        files->SetRedirectionFails(c.switchFails);
        // The wrapper takes over the machine's own shell and is put back in its place. The machine
        // owns it, so the watch reference stays valid for the case.
        auto shell = std::make_unique<RedirectionWatchingShell>(std::move(machine.Get().shell), *files);
        RedirectionWatchingShell& watch = *shell;
        machine.Get().shell = std::move(shell);

        // Built after the shell swap, so every file-version read goes through the wrapper.
        kor::TSCDEnumEngine local;
        EXPECT_EQ(local.IsUaaBusDriverPresent(), c.present);
        EXPECT_EQ(watch.reads, c.reads);
        EXPECT_FALSE(files->RedirectionDisabled()); // switched back on afterwards
    }
}

} // namespace
} // namespace kortest
