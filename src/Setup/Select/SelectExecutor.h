#pragma once
// Runs a pre-action program for the selection window: its output read through a pipe and thrown
// away, its exit code kept, the window's messages handled while it runs.
#include <functional>

#include "Setup/Model/SelectPreActions.h"

namespace kor {

class Win32Executor : public TExecutor {
public:
    // pump: handles the window's pending messages; called between reads.
    explicit Win32Executor(std::function<void()> pump) : m_pump(std::move(pump)) {}
    int32_t Run(const std::string& commandLine) override;

private:
    std::function<void()> m_pump;
};

} // namespace kor
