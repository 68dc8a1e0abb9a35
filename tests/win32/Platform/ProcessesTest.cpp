/*
 * Tests the process, mutex, registered-message and console parts of the Win32 machine layer.
 * Several tests start a second copy of this program through kortest::StartChild with a role name,
 * and the child-role dispatcher runs that role before GoogleTest starts. Named events created here
 * and opened by the child set the order of steps: the test waits on the ready event before
 * checking the child, and it signals the quit event to release it. UniqueName keeps names apart
 * between runs. The child's exit code carries its result back.
 */
#include <gtest/gtest.h>

#include "Module/Utility/Text.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "WinTestSupport.h"

namespace kor {
namespace {

// This is shorter than the 20000 ms the child roles wait, so the test gives up on a child before
// the child gives up on its own.
constexpr unsigned kWaitMs = 15000;

// Returns the first entry with the given pid, or nullptr when the list has none.
const ProcessInfo* FindPid(const std::vector<ProcessInfo>& list, uint32_t pid) {
    for (const auto& p : list)
        if (p.pid == pid) return &p;
    return nullptr;
}

TEST(Win32ProcessList, ContainsThisProcessByExecutableName) {
    auto processes = MakeWin32Processes();
    auto list = processes->Snapshot();
    const ProcessInfo* self = FindPid(list, processes->CurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(EqualsNoCase(self->exeName, "kortest_win32_Platform.exe")) << self->exeName;
}

// A second process holds the mutex; it shows here, in the process list as our child, and goes
// away with the process.
TEST(Win32Mutex, IsSeenAcrossProcesses) {
    auto processes = MakeWin32Processes();
    std::string mutex = kortest::UniqueName("KorvelTestMutex");
    std::string ready = kortest::UniqueName("KorvelTestReady");
    std::string quit = kortest::UniqueName("KorvelTestQuit");
    auto readyEvent = kortest::MakeEvent(ready);
    auto quitEvent = kortest::MakeEvent(quit);
    ASSERT_TRUE(readyEvent && quitEvent);
    // The arguments follow the mutex role's order: mutex, ready event, quit event. Once ready is
    // signalled, the mutex has to be visible here and the child has to list this process as its
    // parent. Once quit is signalled, the child returns 0 and the mutex disappears with its only
    // holder.
    auto child = kortest::StartChild("mutex", {mutex, ready, quit});
    ASSERT_TRUE(child.process.Valid());
    ASSERT_TRUE(kortest::WaitFor(readyEvent.Get(), kWaitMs));
    EXPECT_TRUE(processes->MutexExists(mutex));
    const ProcessInfo* entry = FindPid(processes->Snapshot(), child.pid);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->parentPid, processes->CurrentProcessId());
    SetEvent(quitEvent.Get());
    EXPECT_EQ(kortest::WaitChild(child, kWaitMs), 0);
    EXPECT_FALSE(processes->MutexExists(mutex));
}

TEST(Win32RegisteredMessages, SameNameSameId) {
    auto messages = MakeWin32Messages();
    std::string name = kortest::UniqueName("KorvelTestMessage");
    uint32_t a = messages->RegisterMessage(name);
    // Registered message ids start at 0xC000. Registering the same name again gives the same id,
    // and a different name gives a different id.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(messages->RegisterMessage(name), a);
    EXPECT_NE(messages->RegisterMessage(name + "x"), a);
}

TEST(Win32RegisteredMessages, BroadcastReachesANotifyWindowHere) {
    auto messages = MakeWin32Messages();
    uint32_t id = messages->RegisterMessage(kortest::UniqueName("KorvelTestMessage"));
    std::vector<std::pair<uintptr_t, intptr_t>> seen;
    auto window = messages->CreateNotifyWindow([&](uint32_t msg, uintptr_t w, intptr_t l) {
        if (msg == id) seen.emplace_back(w, l);
    });
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(messages->Broadcast(id, 1, -5));
    // The handler runs only when a message is dispatched, so this thread's own queue must be
    // pumped until the broadcast arrives or kWaitMs runs out.
    ULONGLONG end = GetTickCount64() + kWaitMs;
    while (seen.empty() && GetTickCount64() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 1u);
    EXPECT_EQ(seen[0].second, -5);
    window.reset(); // the handler's captures die with the test; the window must not call it later
    // A second broadcast, pumped once after the window has been destroyed, must not add to seen.
    EXPECT_TRUE(messages->Broadcast(id, 1, -5));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(Win32RegisteredMessages, BroadcastReachesAnotherProcess) {
    auto messages = MakeWin32Messages();
    std::string name = kortest::UniqueName("KorvelTestMessage");
    std::string ready = kortest::UniqueName("KorvelTestReady");
    auto readyEvent = kortest::MakeEvent(ready);
    ASSERT_TRUE(readyEvent);
    auto child = kortest::StartChild("listen", {name, ready});
    ASSERT_TRUE(child.process.Valid());
    ASSERT_TRUE(kortest::WaitFor(readyEvent.Get(), kWaitMs));
    ASSERT_TRUE(messages->Broadcast(messages->RegisterMessage(name), 2, 345));
    // The listen role exits with wParam * 1000 + lParam, so 2 and 345 give 2 * 1000 + 345 = 2345.
    EXPECT_EQ(kortest::WaitChild(child, kWaitMs), 2345);
}

// Under a pipe the console text must reach the pipe too.
TEST(Win32ConsoleTest, EchoesToAPipedStandardOutput) {
    // The pipe handles are created inheritable, but the read end is then made non-inheritable, so
    // the child inherits only the write end.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    ASSERT_TRUE(CreatePipe(&readRaw, &writeRaw, &sa, 0));
    UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    std::string text = kortest::UniqueName("console-line");
    auto child = kortest::StartChild("console", {text}, writeEnd.Get());
    ASSERT_TRUE(child.process.Valid());
    writeEnd.Reset(); // the pipe ends when the child's copy closes
    std::string got;
    char buf[256];
    DWORD n = 0;
    // ReadFile reports end of pipe only after every write handle is closed, so this loop ends when
    // the child exits. The child writes the text followed by "\n".
    while (::ReadFile(readEnd.Get(), buf, sizeof(buf), &n, nullptr) && n > 0)
        got.append(buf, n);
    EXPECT_EQ(kortest::WaitChild(child, kWaitMs), 0);
    EXPECT_EQ(got, text + "\n");
}

} // namespace
} // namespace kor
