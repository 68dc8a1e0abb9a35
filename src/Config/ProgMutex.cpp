/*
 * Decides at construction whether this process is the first instance, by whether a mutex named
 * after the executable already exists. A later instance reads the message number from the per-user
 * registry key and broadcasts either a close request, followed by a short sleep, or a
 * bring-to-front request; it keeps neither mutex nor window. The first instance creates the mutex,
 * registers and publishes the message, and opens a notify window whose callback feeds OnMessage.
 */
#include "Config/ProgMutex.h"

#include <cstring>

#include "Config/CommandLine.h"
#include "Config/DebugConsole.h"
#include "Platform/Machine.h"

namespace kor {
namespace {
constexpr uint32_t kUninstallWaitMs = 200;
}

// E.g. "KorSetup.exe" gives "Software\KorSetup.exe"; both the read and the write in this file use
// the CurrentUser hive.
std::string TProgMutex::RegistryKey(const std::string& exeFileName) {
    return "Software\\" + exeFileName;
}

TProgMutex::TProgMutex(const std::string& exeFileName, std::string_view commandLineText,
                       ProgMutexReactions reactions)
    : m_reactions(std::move(reactions)) {
    Machine& machine = CurrentMachine();
    const bool uninstall = HasSwitch(commandLineText, "/UNINSTALL");
    const std::string key = RegistryKey(exeFileName);

    if (machine.Processes().MutexExists(exeFileName)) {
        // Another instance runs: ask it to close or to come forward, and stay without a window.
        RegValue value;
        uint32_t number = 0;
        // The value is accepted only when it is exactly four bytes; anything else leaves number at
        // 0, so nothing is broadcast.
        if (machine.Registry().ReadValue(Hive::CurrentUser, key, kRegisterMessageValue, RegView::Default,
                                         value) &&
            value.data.size() == sizeof number)
            std::memcpy(&number, value.data.data(), sizeof number);
        m_registeredMessage = number;
        if (number != 0) {
            if (uninstall) {
                machine.Messages().Broadcast(number, kProgMutexClose, 0);
                machine.Clock().SleepMs(kUninstallWaitMs);
            } else {
                machine.Messages().Broadcast(number, kProgMutexBringToFront, 0);
            }
        }
        return;
    }
    // With uninstall and no running instance there is no mutex and no window, and
    // RegisteredMessage stays 0.
    if (uninstall) return; // nothing to close and nothing to start

    m_mutex = machine.Processes().CreateMutex(exeFileName);
    if (!m_mutex) LogTagged("Single-instance mutex not created", exeFileName, kColourRed);
    uint32_t number = machine.Messages().RegisterMessage(exeFileName);
    if (number != 0) {
        std::vector<uint8_t> data(sizeof number);
        std::memcpy(data.data(), &number, sizeof number);
        bool written =
            machine.Registry().CreateKey(Hive::CurrentUser, key, RegView::Default, true) &&
            RegWriteBinary(machine.Registry(), Hive::CurrentUser, key, kRegisterMessageValue, data);
        // A number is kept only when it was also written to the registry, so a failed write leaves
        // OnMessage ignoring every message.
        if (written) m_registeredMessage = number;
    }
    m_notifyWindow = machine.Messages().CreateNotifyWindow(
        [this](uint32_t message, uintptr_t wParam, intptr_t) { OnMessage(message, wParam); });
    if (!m_notifyWindow) LogTagged("Single-instance window not created", exeFileName, kColourRed);
}

TProgMutex::~TProgMutex() {
    // The window goes first so that no message reaches a half-destroyed object.
    m_notifyWindow.reset();
    m_mutex.reset();
}

void TProgMutex::OnMessage(uint32_t message, uintptr_t wParam) {
    uint32_t mine = m_registeredMessage.load();
    if (mine == 0 || message != mine) return;
    // A wParam other than 1 or 2 triggers nothing, and an empty reaction is skipped.
    if (wParam == kProgMutexClose && m_reactions.close) m_reactions.close();
    if (wParam == kProgMutexBringToFront && m_reactions.bringToFront) m_reactions.bringToFront();
}

} // namespace kor
