/*
 * Starts a command line with its standard input, output and error all on one anonymous pipe,
 * drains and discards what it writes, and returns its exit code. The loop polls rather than blocks
 * so the pump can keep handling window messages, and it returns only after the process has ended
 * and a pass read nothing. A failed pipe or process start gives 0, and a failed exit-code query
 * gives -1.
 */
#include "Setup/Select/SelectExecutor.h"

#include <vector>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

namespace kor {

int32_t Win32Executor::Run(const std::string& commandLine) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readRaw = nullptr, writeRaw = nullptr;
    if (!CreatePipe(&readRaw, &writeRaw, &inherit, 0)) {
        LogApiError("CreatePipe", commandLine, GetLastError());
        return 0;
    }
    UniqueHandle readEnd(readRaw), writeEnd(writeRaw);
    // Only the program's end is inherited.
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    si.hStdInput = writeEnd.Get();
    si.hStdOutput = writeEnd.Get();
    si.hStdError = writeEnd.Get();
    std::wstring line = ToWide(commandLine);
    PROCESS_INFORMATION pi{};
    // Handle inheritance is on so the child receives the pipe's write end.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        LogApiError("CreateProcessW", commandLine, GetLastError());
        return 0;
    }
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    writeEnd.Reset(); // the pipe ends when the program (and what it started) closes its end
    std::vector<char> buffer(4095);
    for (;;) {
        DWORD waiting = 0, got = 0;
        bool readSome = false;
        if (PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0 &&
            ReadFile(readEnd.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
            got > 0)
            readSome = true;
        // Ended by the wait, not by the code: a program may well exit with 259 (STILL_ACTIVE).
        const bool ended = WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
        DWORD code = 0;
        if (!GetExitCodeProcess(process.Get(), &code)) return -1;
        // Requiring an empty read after the end keeps draining output that was still in the pipe
        // when the process exited.
        if (ended && !readSome) return static_cast<int32_t>(code);
        if (m_pump) m_pump();
        // If nothing was read, this waits up to 20 ms for the process to end instead of spinning;
        // after a read the loop goes round at once to drain more.
        if (!readSome) WaitForSingleObject(process.Get(), 20);
    }
}

} // namespace kor
