#pragma once
// A program the window bench starts and watches from outside: its process, when it was created
// and when its window first showed.
#include <string>

#include "Platform/Win32/WinHandles.h"

namespace korbench {

class StartedProgram {
public:
    StartedProgram() = default;
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Starts "exe" arguments in folder (empty: the bench's own); false when it cannot start.
    bool Start(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder = {});
    // Waits until a window of the class is visible and opaque; false when the program ends or
    // timeoutMs passes first. The time it was seen is kept.
    bool WaitForWindow(const wchar_t* className, DWORD timeoutMs);
    // Milliseconds from the process's creation to the window seen, and to the window first seen
    // visible, still transparent or not.
    double ShownMs() const;
    double VisibleMs() const;
    HWND Window() const { return m_window; }
    HANDLE Process() const { return m_process.Get(); }
    // Posts WM_CLOSE to the window and waits for the end; the process is ended when it stays.
    bool Close(DWORD timeoutMs);

private:
    kor::UniqueHandle m_process;
    DWORD m_id = 0;
    ULONGLONG m_created = 0;
    ULONGLONG m_shown = 0;
    ULONGLONG m_visible = 0;
    HWND m_window = nullptr;
};

// Working set, its peak and the private bytes of a process, in MiB; negative when unreadable.
struct MemoryFigures {
    double workingSet = -1, peakWorkingSet = -1, privateBytes = -1;
};
MemoryFigures ReadMemory(HANDLE process);

} // namespace korbench
