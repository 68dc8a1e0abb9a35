// The network state, power, trust, prompt and logon-task seams: what both machines answer alike.
// The real side never restarts anything; its boxes are answered by a second thread pressing a
// button.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ContractSides.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimSession.h"
#ifdef _WIN32
#include "Platform/Win32/WinApi.h"
#endif

namespace kortest {
namespace {

using Clock = std::chrono::steady_clock;
using kor::SignatureVerdict;

// Each test gets its own SideMachine for the Side parameter.
class SessionContract : public ::testing::TestWithParam<Side> {
protected:
    SideMachine machine{GetParam()};
};

TEST_P(SessionContract, ConnectionAnswerCarriesKnownFlags) {
    // Presetting every bit lets the test see that IsConnected overwrote `flags`: only the low 7
    // bits may remain. When connected, at least one of the 0x47 bits (bits 0, 1, 2 and 6) must be
    // set.
    uint32_t flags = 0xDEADBEEF;
    const bool connected = machine.Get().Network()->IsConnected(flags);
    EXPECT_EQ(flags & ~0x7Fu, 0u) << std::hex << flags;
    if (connected) {
        EXPECT_NE(flags & 0x47u, 0u) << "modem, LAN, proxy or configured: " << std::hex << flags;
    }
}

TEST_P(SessionContract, AddressChangeArmsWaitsAndCancels) {
    kor::INetworkState& network = *machine.Get().Network();
    auto start = Clock::now();
    // With nothing armed, a 3000 ms wait must return within 1 s.
    EXPECT_FALSE(network.WaitAddressChange(3000)) << "nothing armed";
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)) << "returns at once";

    ASSERT_TRUE(network.ArmAddressChange());
    start = Clock::now();
    EXPECT_FALSE(network.WaitAddressChange(100));
    // An armed wait must honour its 100 ms timeout; the 80 ms bound allows for timer slack.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(80)) << "waits its time";
    // Cancelling twice must be harmless. After a cancel the wait returns at once, and arming again
    // must still work. The test ends cancelled, so nothing stays armed.
    network.CancelAddressChange();
    network.CancelAddressChange();
    start = Clock::now();
    EXPECT_FALSE(network.WaitAddressChange(3000));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000)) << "cancelled: returns at once";
    EXPECT_TRUE(network.ArmAddressChange());
    network.CancelAddressChange();
}

TEST_P(SessionContract, PrivilegesOfTheProcessToken) {
    kor::IPower& power = *machine.Get().Power();
    EXPECT_TRUE(power.EnablePrivilege("SeShutdownPrivilege"));
    EXPECT_FALSE(power.EnablePrivilege("SeCreateTokenPrivilege")) << "held by no administrator";
    EXPECT_FALSE(power.EnablePrivilege("SeNoSuchPrivilege"));
    EXPECT_FALSE(power.EnablePrivilege(""));
}

TEST_P(SessionContract, UnsignedAndMissingFiles) {
    kor::IFileSystem& files = machine.Get().Files();
    const std::string program = machine / "program.exe";
    const std::string self = machine.SelfProgram();
    // The real side copies the test program itself, while the simulated side writes a two-byte
    // stub. Both must read as Unsigned, while a missing file is Unknown.
    if (machine.IsReal())
        ASSERT_TRUE(files.CopyFile(self, program, false)) << self;
    else
        ASSERT_TRUE(files.WriteFile(program, "MZ"));
    const std::string text = machine / "readme.txt";
    ASSERT_TRUE(files.WriteFile(text, "A text file carries no signature.\r\n"));

    kor::ITrust& trust = *machine.Get().Trust();
    EXPECT_EQ(trust.VerifySignature(program), SignatureVerdict::Unsigned);
    EXPECT_EQ(trust.VerifySignature(text), SignatureVerdict::Unsigned);
    EXPECT_EQ(trust.VerifySignature(machine / "missing.exe"), SignatureVerdict::Unknown);
}

// Presses the button of the next box: the simulated side takes a scripted answer, the real side a
// thread that finds the box by its caption and posts the button's command.
class Presser {
public:
    // The simulated side queues the answer before Show runs. The real side polls every 20 ms, up
    // to 500 times (about 10 s), for a visible dialog-class window with this caption, then posts
    // the button id as a WM_COMMAND.
    Presser(SideMachine& machine, const std::string& caption, int32_t button) {
        if (!machine.IsReal()) {
            kor::SimPromptsOf(machine.Get())->QueueAnswer(button);
            return;
        }
#ifdef _WIN32
        m_thread = std::thread([caption, button] {
            for (int i = 0; i < 500; ++i) {
                HWND box = FindWindowA("#32770", caption.c_str());
                if (box && IsWindowVisible(box)) {
                    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
                    return;
                }
                Sleep(20);
            }
        });
#endif
    }
    // Joining here means the pressing thread has finished before the next box is shown.
    ~Presser() {
        if (m_thread.joinable()) m_thread.join();
    }
    Presser(const Presser&) = delete;
    Presser& operator=(const Presser&) = delete;

private:
    std::thread m_thread;
};

TEST_P(SessionContract, PromptReturnsTheButtonPressed) {
    kor::PromptRequest box;
    box.text = "LAN Driver is ready, please check the network cable is properly plugged in.";
    // A unique caption keeps the thread from pressing some other box with the same title.
    box.caption = machine.Unique("KorvelPrompt");
    box.buttons = kor::kPromptRetryCancel;
    box.icon = kor::kPromptWarning;
    box.serviceNotification = true;
    for (int32_t button : {kor::kAnswerRetry, kor::kAnswerCancel}) {
        int32_t answer = kor::kAnswerNone;
        {
            Presser press(machine, box.caption, button);
            answer = machine.Get().Prompts()->Show(box);
        }
        EXPECT_EQ(answer, button);
    }
}

TEST_P(SessionContract, LogonTaskDeletionAndRegistration) {
    kor::ILogonTasks& tasks = *machine.Get().LogonTasks();
    const std::string name = "Korvel contract task";
    // Deleting a task that does not exist counts as success, so calling Delete twice must succeed
    // both times.
    EXPECT_TRUE(tasks.Delete(name)) << "no such task is no error";
    EXPECT_TRUE(tasks.Delete(name));
    kor::LogonTaskRequest request;
    request.name = name;
    request.path = "C:\\Windows\\notepad.exe";
    request.delay = "PT5S";
    request.author = "Author Name";
    // The capture starts just before Register, so only Register's lines are counted.
    LogCapture log;
    const bool registered = tasks.Register(request);
    // A scheduler that refuses (Wine's lacks the logon trigger) says so in one line.
    if (!registered) {
        EXPECT_EQ(log.Lines().size(), 1u) << ::testing::PrintToString(log.Lines());
    }
    // The simulated scheduler must accept the task. The real one may refuse, provided it logs
    // exactly one line.
    if (!machine.IsReal()) {
        EXPECT_TRUE(registered);
    }
    // The task is deleted whether or not it was registered, so no task is left behind.
    EXPECT_TRUE(tasks.Delete(name));
}

INSTANTIATE_TEST_SUITE_P(Sides, SessionContract, ::testing::ValuesIn(MachineSides()),
                         [](const auto& info) { return SideName(info.param); });

} // namespace
} // namespace kortest
