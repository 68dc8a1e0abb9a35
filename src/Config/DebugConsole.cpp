/*
 * Holds one process-wide debug console in a process-object slot: GetDebugConsole creates it on its
 * first call, the constructor opens the machine's console only when enabled and a console is
 * present, and the object stays the log sink until its destructor clears that. Console output
 * needs both an open console and Enabled; trace output needs only a trace path, which a mutex
 * guards so that Trace, OpenTrace and CloseTrace can run on different threads.
 */
#include "Config/DebugConsole.h"

#include <memory>

#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

TProcessObject<TDebugConsole> g_console(kObjDebugConsole);

} // namespace

TDebugConsole::TDebugConsole(bool enabled) : Enabled(enabled ? 1 : 0) {
    // m_open records that this object opened the console, and the destructor closes the console
    // only in that case.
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
    // The file is created empty before the lock is taken; if that fails, the earlier trace path,
    // if any, stays in use.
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
    // Everything else logs through it, so it depends on nothing and goes last.
    return *g_console.GetOrCreate({}, [&] { return std::make_unique<TDebugConsole>(enabled); });
}

void ReleaseDebugConsole() {
    g_console.Release();
}

bool OpenTraceFile(const std::string& path) {
    return GetDebugConsole().OpenTrace(path);
}

void CloseTraceFile() {
    if (TDebugConsole* console = g_console.Current()) console->CloseTrace();
}

} // namespace kor
