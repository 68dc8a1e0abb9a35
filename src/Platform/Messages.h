#pragma once
// Registered window messages between instances of the program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kor {

class INotifyWindow {
public:
    virtual ~INotifyWindow() = default;
};

class IMessages {
public:
    virtual ~IMessages() = default;
    // 0 on failure.
    virtual uint32_t RegisterMessage(const std::string& name) = 0;
    // Posts to all top-level windows.
    virtual bool Broadcast(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // A hidden window whose handler sees every message that reaches it; null on failure.
    virtual std::unique_ptr<INotifyWindow>
    CreateNotifyWindow(std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> handler) = 0;
};

} // namespace kor
