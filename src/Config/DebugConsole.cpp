#include "Config/DebugConsole.h"

#include <memory>

#include "Platform/Machine.h"

namespace kor {
namespace {

std::mutex g_lock;  // guards the instance, the observer and the trace path
std::unique_ptr<TDebugConsole> g_console;
TDebugConsole::Observer g_observer;
std::string g_tracePath;

void Notify(const std::string& line) {
    TDebugConsole::Observer observer;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        observer = g_observer;
    }
    if (observer) observer(line);
}

}  // namespace

TDebugConsole::TDebugConsole(bool enabled) : Enabled(enabled ? 1 : 0) {
    if (enabled && CurrentMachine().console) m_open = CurrentMachine().Console().Open();
}

TDebugConsole::~TDebugConsole() {
    if (m_open && CurrentMachine().console) CurrentMachine().Console().Close();
    m_open = false;
}

void TDebugConsole::WriteLine(std::string_view text) {
    std::string line(text);
    if (m_open && Enabled == 1) CurrentMachine().Console().Write(line + "\n", kColourWhite);
    Notify(line);
}

void TDebugConsole::WriteTagged(std::string_view tag, std::string_view value, int colour) {
    if (m_open && Enabled != 0) {
        // One call per colour change; lines of other threads may interleave between them.
        auto& console = CurrentMachine().Console();
        console.Write(std::string(tag) + " ... [", kColourWhite);
        console.Write(value, colour);
        console.Write("]\n", kColourWhite);
    }
    Notify(std::string(tag) + " ... [" + std::string(value) + "]");
}

void TDebugConsole::SetObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_observer = std::move(observer);
}

TDebugConsole& GetDebugConsole(bool enabled) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_console) g_console = std::make_unique<TDebugConsole>(enabled);
    return *g_console;
}

void ReleaseDebugConsole() {
    std::unique_ptr<TDebugConsole> old;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        old = std::move(g_console);
    }
}

void LogLine(std::string_view text) { GetDebugConsole().WriteLine(text); }

void LogTagged(std::string_view tag, std::string_view value, int colour) {
    GetDebugConsole().WriteTagged(tag, value, colour);
}

bool OpenTraceFile(const std::string& path) {
    // Recreated empty at every start.
    if (!Files().WriteFile(path, "")) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    g_tracePath = path;
    return true;
}

void TraceLine(std::string_view text) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_tracePath.empty()) return;
    Files().AppendFile(g_tracePath, std::string(text) + "\r\n");
}

void CloseTraceFile() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_tracePath.clear();
}

}  // namespace kor
