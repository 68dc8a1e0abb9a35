/*
 * StartedProgram launches a program with CreateProcessW and takes its creation time from
 * GetProcessTimes. WaitForWindow then polls for a window of the given class owned by that process
 * id, stamping times in the same 100-nanosecond units, so ShownMs and VisibleMs are plain
 * differences from creation. Start must come first, since the others rely on its handle, id and
 * creation time. Close posts WM_CLOSE only to a window that WaitForWindow found, and it ends the
 * process if the process outlives the timeout. ReadMemory turns the counters of any process handle
 * into MiB.
 */
#include "BenchProcess.h"

#include <psapi.h>

#include "BenchClock.h"
#include "WindowFind.h"

namespace korbench {

// A zero timeout only tests whether the process still runs, so a program that already ended is
// left alone.
StartedProgram::~StartedProgram() {
    if (m_process && ::WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
        ::TerminateProcess(m_process.Get(), 1);
}

bool StartedProgram::Start(const std::wstring& exe, const std::wstring& arguments,
                           const std::wstring& folder) {
    // The quotes keep an exe path with spaces as one argument.
    std::wstring command = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    // Only the process handle is kept; the thread handle was closed just above.
    m_process.Reset(pi.hProcess);
    m_id = pi.dwProcessId;
    m_created = ProcessCreated(pi.hProcess);
    // A process that started but whose creation time cannot be read still counts as a failure,
    // because every figure is measured from that time.
    return m_created != 0;
}

bool StartedProgram::WaitForWindow(const wchar_t* className, DWORD timeoutMs) {
    // The deadline is in 100-nanosecond units, so a timeout of 30000 ms adds 300,000,000.
    const ULONGLONG deadline = Now() + ULONGLONG{timeoutMs} * 10000;
    // Polled every millisecond: the figure is at most that late.
    while (Now() < deadline) {
        // The visible time is taken only once, at the first poll that finds it.
        if (m_visible == 0 && kortest::FindVisibleWindow(m_id, className)) m_visible = Now();
        if (HWND window = kortest::FindOpaqueWindow(m_id, className)) {
            m_shown = Now();
            // Shown between the two looks: visible and opaque came together.
            if (m_visible == 0) m_visible = m_shown;
            m_window = window;
            return true;
        }
        // The one-millisecond wait is the poll interval and also detects a program that ends
        // before its window shows.
        if (::WaitForSingleObject(m_process.Get(), 1) != WAIT_TIMEOUT) return false;
    }
    return false;
}

double StartedProgram::ShownMs() const {
    // Ms gives -1 when no window was ever shown, because m_shown is still 0 and therefore lies
    // before m_created.
    return Ms(m_shown, m_created);
}

double StartedProgram::VisibleMs() const {
    return Ms(m_visible, m_created);
}

bool StartedProgram::Close(DWORD timeoutMs) {
    if (!m_process) return false;
    // Without a found window nothing is posted, so the wait runs out and the process is
    // terminated.
    if (m_window) ::PostMessageW(m_window, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(m_process.Get(), timeoutMs) == WAIT_OBJECT_0) return true;
    ::TerminateProcess(m_process.Get(), 1);
    return false;
}

MemoryFigures ReadMemory(HANDLE process) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    MemoryFigures figures;
    if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                sizeof counters))
        return figures;
    constexpr double kMiB = 1024.0 * 1024.0;
    figures.workingSet = static_cast<double>(counters.WorkingSetSize) / kMiB;
    figures.peakWorkingSet = static_cast<double>(counters.PeakWorkingSetSize) / kMiB;
    // Wine leaves PrivateUsage empty for other processes; the commit charge is the same figure.
    figures.privateBytes =
        static_cast<double>(counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage) / kMiB;
    // Every figure stays at -1 when the counters cannot be read.
    return figures;
}

} // namespace korbench
