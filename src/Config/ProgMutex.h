#pragma once
// Single-instance guard: a mutex and a registered window message, both named after the
// executable's file name. The first instance publishes the message number in a volatile registry
// value and listens on a hidden window; later instances post it to ask the first one to come to
// the front (wParam 2) or, with "/UNINSTALL", to close (wParam 1), and then end.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Platform/Messages.h"
#include "Platform/Processes.h"

namespace kor {

inline constexpr uintptr_t kProgMutexClose = 1;
inline constexpr uintptr_t kProgMutexBringToFront = 2;
inline constexpr const char* kRegisterMessageValue = "RegisterMessage";

// What the first instance does when a later one calls; run on the thread that receives the
// message. Either may be empty.
struct ProgMutexReactions {
    std::function<void()> close;        // the normal close path of the main window
    std::function<void()> bringToFront; // restore from minimised and bring to the foreground
};

class TProgMutex {
public:
    // exeFileName with extension, e.g. "KorSetup.exe"; commandLineText upper-cased.
    TProgMutex(const std::string& exeFileName, std::string_view commandLineText,
               ProgMutexReactions reactions);
    ~TProgMutex();
    TProgMutex(const TProgMutex&) = delete;
    TProgMutex& operator=(const TProgMutex&) = delete;

    // Non-null only in the first instance, which may run.
    INotifyWindow* NotifyWindow() const { return m_notifyWindow.get(); }
    // 0 when none was registered, published or read.
    uint32_t RegisteredMessage() const { return m_registeredMessage.load(); }

    // Registry key under HKEY_CURRENT_USER that carries the message number.
    static std::string RegistryKey(const std::string& exeFileName);

private:
    void OnMessage(uint32_t message, uintptr_t wParam);

    ProgMutexReactions m_reactions;
    std::atomic<uint32_t> m_registeredMessage{0};
    std::unique_ptr<INamedObject> m_mutex;
    std::unique_ptr<INotifyWindow> m_notifyWindow;
};

} // namespace kor
