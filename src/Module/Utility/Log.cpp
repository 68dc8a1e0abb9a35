#include "Module/Utility/Log.h"

#include <mutex>

namespace kor {
namespace {

// One lock serialises sink calls so lines of different threads never interleave. A sink that logs
// while it writes (a failed trace write, say) would take the lock again: such nested lines reach
// the observer only.
std::mutex g_sinkLock;
ILogSink* g_sink = nullptr;
thread_local bool t_inSink = false;

std::mutex g_observerLock;
LogObserver g_observer;

void Notify(const std::string& line) {
    LogObserver observer;
    {
        std::lock_guard<std::mutex> lock(g_observerLock);
        observer = g_observer;
    }
    if (observer) observer(line);
}

template <typename Call> void ToSink(Call&& call) {
    if (t_inSink) return;
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (!g_sink) return;
    t_inSink = true;
    call(*g_sink);
    t_inSink = false;
}

} // namespace

ILogSink* SetLogSink(ILogSink* sink) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    ILogSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

void SetLogObserver(LogObserver observer) {
    std::lock_guard<std::mutex> lock(g_observerLock);
    g_observer = std::move(observer);
}

void LogLine(std::string_view text) {
    ToSink([&](ILogSink& sink) { sink.WriteLine(text); });
    Notify(std::string(text));
}

void LogTagged(std::string_view tag, std::string_view value, int colour) {
    ToSink([&](ILogSink& sink) { sink.WriteTagged(tag, value, colour); });
    Notify(std::string(tag) + " ... [" + std::string(value) + "]");
}

void TraceLine(std::string_view text) {
    ToSink([&](ILogSink& sink) { sink.Trace(text); });
}

} // namespace kor
