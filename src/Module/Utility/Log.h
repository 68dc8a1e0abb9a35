#pragma once
// The diagnostic log as every layer sees it: lines go to the one registered sink (the debug
// console of the running program) and to an optional observer (tests). Nothing here knows the
// machine; the sink does.
#include <functional>
#include <string>
#include <string_view>

namespace kor {

enum ConsoleColour { kColourWhite = 7, kColourGreen = 10, kColourRed = 12, kColourYellow = 14 };

class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual void WriteLine(std::string_view text) = 0;
    // tag + " ... [" + value + "]" with the value in colour.
    virtual void WriteTagged(std::string_view tag, std::string_view value, int colour) = 0;
    // One line of the hardware-layer trace file.
    virtual void Trace(std::string_view text) = 0;
};

// The sink is borrowed: it must unregister (SetLogSink(nullptr)) before it goes away. Returns the
// previous one.
ILogSink* SetLogSink(ILogSink* sink);

// Sees every complete log line (not trace lines), sink or not.
using LogObserver = std::function<void(const std::string& line)>;
void SetLogObserver(LogObserver observer);

void LogLine(std::string_view text);
void LogTagged(std::string_view tag, std::string_view value, int colour = kColourGreen);
void TraceLine(std::string_view text);

} // namespace kor
