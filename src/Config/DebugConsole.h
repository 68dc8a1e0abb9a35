#pragma once
// The diagnostic log of the running program: the debug console opened with "/DEBUG" and the
// hardware-layer trace file. The console registers itself as the log sink while it exists.
#include <mutex>
#include <string>
#include <string_view>

#include "Module/Utility/Log.h"

namespace kor {

class TDebugConsole : public ILogSink {
public:
    explicit TDebugConsole(bool enabled);
    ~TDebugConsole() override;
    TDebugConsole(const TDebugConsole&) = delete;
    TDebugConsole& operator=(const TDebugConsole&) = delete;

    void WriteLine(std::string_view text) override;
    void WriteTagged(std::string_view tag, std::string_view value, int colour) override;
    void Trace(std::string_view text) override;
    bool IsOpen() const { return m_open; }

    bool OpenTrace(const std::string& path);
    void CloseTrace();

    // Tests watch the log through this; it sees every complete line, console open or not.
    using Observer = LogObserver;
    static void SetObserver(Observer observer) { SetLogObserver(std::move(observer)); }

private:
    bool m_open = false;
    unsigned char Enabled = 0;
    std::mutex m_traceLock;
    std::string m_tracePath;
};

// Get-or-create: the flag counts only on the first call.
TDebugConsole& GetDebugConsole(bool enabled = false);
void ReleaseDebugConsole();

// The hardware-layer trace file, recreated empty; writes are ignored while it is closed.
bool OpenTraceFile(const std::string& path);
void CloseTraceFile();

} // namespace kor
