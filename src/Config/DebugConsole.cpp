#include "Config/DebugConsole.h"

#include <memory>

#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

std::mutex g_lock; // guards the instance
std::unique_ptr<TDebugConsole> g_console;

} // namespace

TDebugConsole::TDebugConsole(bool enabled) : Enabled(enabled ? 1 : 0) {
    if (enabled && CurrentMachine().console) m_open = CurrentMachine().Console().Open();
    SetLogSink(this);
}

TDebugConsole::~TDebugConsole() {
    SetLogSink(nullptr);
    if (m_open && CurrentMachine().console) CurrentMachine().Console().Close();
    m_open = false;
}

void TDebugConsole::WriteLine(std::string_view text) {
    if (m_open && Enabled == 1) CurrentMachine().Console().Write(std::string(text) + "\n", kColourWhite);
}

void TDebugConsole::WriteTagged(std::string_view tag, std::string_view value, int colour) {
    if (!m_open || Enabled == 0) return;
    // One call per colour change.
    auto& console = CurrentMachine().Console();
    console.Write(std::string(tag) + " ... [", kColourWhite);
    console.Write(value, colour);
    console.Write("]\n", kColourWhite);
}

void TDebugConsole::Trace(std::string_view text) {
    std::lock_guard<std::mutex> lock(m_traceLock);
    if (m_tracePath.empty()) return;
    Files().AppendFile(m_tracePath, std::string(text) + "\r\n");
}

bool TDebugConsole::OpenTrace(const std::string& path) {
    if (!Files().WriteFile(path, "")) return false;
    std::lock_guard<std::mutex> lock(m_traceLock);
    m_tracePath = path;
    return true;
}

void TDebugConsole::CloseTrace() {
    std::lock_guard<std::mutex> lock(m_traceLock);
    m_tracePath.clear();
}

TDebugConsole& GetDebugConsole(bool enabled) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_console) {
        g_console = std::make_unique<TDebugConsole>(enabled);
        // Everything else logs through it, so it goes last.
        ProcessObjects().Created(kObjDebugConsole, {}, [] {
            std::unique_ptr<TDebugConsole> old;
            {
                std::lock_guard<std::mutex> hold(g_lock);
                old = std::move(g_console);
            }
        });
    }
    return *g_console;
}

void ReleaseDebugConsole() {
    ProcessObjects().Release(kObjDebugConsole);
}

bool OpenTraceFile(const std::string& path) {
    return GetDebugConsole().OpenTrace(path);
}

void CloseTraceFile() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_console) g_console->CloseTrace();
}

} // namespace kor
