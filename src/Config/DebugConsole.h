#pragma once
// The diagnostic log: the debug console opened with "/DEBUG", the hardware-layer trace file,
// and the install log in the registry.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kor {

enum ConsoleColour { kColourWhite = 7, kColourGreen = 10, kColourRed = 12, kColourYellow = 14 };

class TDebugConsole {
public:
    explicit TDebugConsole(bool enabled);
    ~TDebugConsole();
    TDebugConsole(const TDebugConsole&) = delete;
    TDebugConsole& operator=(const TDebugConsole&) = delete;

    void WriteLine(std::string_view text);
    // tag + " ... [" + value + "]" with the value in colour.
    void WriteTagged(std::string_view tag, std::string_view value, int colour);
    bool IsOpen() const { return m_open; }

    // Tests watch the log through this; it sees every complete line, console open or not.
    using Observer = std::function<void(const std::string& line)>;
    static void SetObserver(Observer observer);

private:
    bool m_open = false;
    unsigned char Enabled = 0;
};

// Get-or-create: the flag counts only on the first call.
TDebugConsole& GetDebugConsole(bool enabled = false);
void ReleaseDebugConsole();

// Shorthands used throughout the program.
void LogLine(std::string_view text);
void LogTagged(std::string_view tag, std::string_view value, int colour = kColourGreen);

// The hardware-layer trace file; writes are ignored while it is closed.
bool OpenTraceFile(const std::string& path);
void TraceLine(std::string_view text);
void CloseTraceFile();

}  // namespace kor
