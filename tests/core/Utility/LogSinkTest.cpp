// The log sink: one registered sink, an observer that sees every line, and a sink that logs
// while it writes (a failed trace write, say) neither deadlocks nor loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Config/DebugConsole.h"
#include "Module/Utility/Log.h"
#include "TestSupport.h"

namespace {

// Calls LogLine and TraceLine from inside its own writes; if those nested calls reached this sink
// again, each write would start another one without end.
class LoggingSink : public kor::ILogSink {
public:
    void WriteLine(std::string_view text) override {
        lines.emplace_back(text);
        kor::LogLine("nested from WriteLine");
    }
    // The int argument is ignored; only tag and value are recorded, joined with "=".
    void WriteTagged(std::string_view tag, std::string_view value, int) override {
        lines.push_back(std::string(tag) + "=" + std::string(value));
    }
    void Trace(std::string_view text) override {
        traces.emplace_back(text);
        kor::LogLine("trace write failed");
        kor::TraceLine("nested trace");
    }
    std::vector<std::string> lines, traces;
};

TEST(LogSinkTest, NestedLogLinesReachTheObserverOnly) {
    kortest::LogCapture log;
    LoggingSink sink;
    // SetLogSink returns the sink it replaces, which is put back before "after", so that line
    // reaches only the capture.
    kor::ILogSink* previous = kor::SetLogSink(&sink);
    kor::LogLine("one");
    kor::LogTagged("Tag", "value");
    kor::TraceLine("trace one");
    kor::SetLogSink(previous);
    kor::LogLine("after");

    // The nested lines are absent from the sink's records, which hold only the direct calls, while
    // LogCapture also sees the nested ones and the tagged line in its own "Tag ... [value]" form.
    EXPECT_EQ(sink.lines, std::vector<std::string>({"one", "Tag=value"}));
    EXPECT_EQ(sink.traces, std::vector<std::string>({"trace one"}));
    EXPECT_TRUE(log.Contains("nested from WriteLine"));
    EXPECT_TRUE(log.Contains("trace write failed"));
    EXPECT_TRUE(log.Contains("Tag ... [value]"));
    EXPECT_TRUE(log.Contains("after"));
    EXPECT_FALSE(log.Contains("trace one")); // trace lines are not log lines
}

TEST(LogSinkTest, TraceFileIsRecreatedAndClosedWithTheConsole) {
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Trace.txt", "old content\r\n");
    // Opening the trace file empties it, since "old content" is gone, and each trace line is
    // written with a CRLF ending.
    ASSERT_TRUE(kor::OpenTraceFile(path));
    kor::TraceLine("first");
    kor::TraceLine("second");
    std::string text;
    ASSERT_TRUE(kor::Files().ReadFile(path, text));
    EXPECT_EQ(text, "first\r\nsecond\r\n");
    // Releasing the debug console closes the trace file, so later trace lines no longer reach it.
    kor::ReleaseDebugConsole();
    kor::TraceLine("dropped");
    ASSERT_TRUE(kor::Files().ReadFile(path, text));
    EXPECT_EQ(text, "first\r\nsecond\r\n");
}

} // namespace
