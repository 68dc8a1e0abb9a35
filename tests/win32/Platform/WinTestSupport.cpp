/*
 * Provides the process-level helpers for the Win32 tests. Names are made unique by joining the
 * process id with a counter that keeps rising. A scratch folder is created under the temp folder
 * on construction and deleted with all its content on destruction. Events are made manual-reset
 * and start unsignalled. A child is this same executable started again with a role switch,
 * optionally with its output sent to a given handle. WaitChild turns the wait on that child into
 * its exit code, or -1.
 */
#include "WinTestSupport.h"

#include <atomic>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"

namespace kortest {

std::string UniqueName(const std::string& prefix) {
    static std::atomic<int> counter{0};
    // The counter is pre-incremented, so the first name of a run ends in "-1", for example
    // "KorvelTest-4242-1". Because it is atomic, threads calling at once still get different
    // numbers.
    return prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

WinScratch::WinScratch() {
    auto shell = kor::MakeWin32Shell();
    m_path = shell->GetSpecialFolder(kor::SpecialFolder::Temp) + "\\" + UniqueName("KorvelTest");
    kor::MakeWin32FileSystem()->CreateFolders(m_path);
}

WinScratch::~WinScratch() {
    kor::MakeWin32FileSystem()->DeleteFolderTree(m_path);
}

kor::UniqueHandle MakeEvent(const std::string& name) {
    // TRUE makes the event manual-reset and FALSE leaves it unsignalled. Because it has a name, a
    // child process can open the same event by that name.
    return kor::UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, kor::ToWide(name).c_str()));
}

bool WaitFor(HANDLE h, unsigned ms) {
    // Returns false on a timeout, and also on WAIT_ABANDONED or WAIT_FAILED.
    return WaitForSingleObject(h, ms) == WAIT_OBJECT_0;
}

Child StartChild(const std::string& role, const std::vector<std::string>& args, HANDLE stdOut) {
    Child child;
    // The executable path is quoted so that a space in it does not split the command line. The
    // arguments are appended as they are, so any argument that needs quotes must carry them
    // itself.
    std::string line = "\"" + kor::MakeWin32Shell()->ExecutablePath() + "\" --kor-child=" + role;
    for (const auto& a : args)
        line += " " + a;
    // CreateProcessW may write into the command-line buffer, so it is given the writable buffer of
    // this wstring.
    std::wstring wline = kor::ToWide(line);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    DWORD flags = 0;
    if (stdOut) {
        // With STARTF_USESTDHANDLES all three handles must be filled in, so input stays the
        // parent's own.
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = stdOut;
        si.hStdError = stdOut;
        flags = DETACHED_PROCESS;
    }
    PROCESS_INFORMATION pi{};
    // Handles are inherited only when stdOut is given, and stdOut must itself be inheritable to
    // reach the child.
    if (!CreateProcessW(nullptr, wline.data(), nullptr, nullptr, stdOut ? TRUE : FALSE, flags, nullptr,
                        nullptr, &si, &pi)) {
        // On failure the returned Child has an empty process handle and pid 0. WaitChild then
        // gives -1.
        return child;
    }
    // The primary thread handle is not needed. Closing it does not affect the child.
    CloseHandle(pi.hThread);
    child.process.Reset(pi.hProcess);
    child.pid = pi.dwProcessId;
    return child;
}

long WaitChild(Child& child, unsigned ms) {
    // Returns -1 both for a Child whose start failed and for a timeout.
    if (!child.process || !WaitFor(child.process.Get(), ms)) return -1;
    DWORD code = 0;
    GetExitCodeProcess(child.process.Get(), &code);
    return static_cast<long>(code);
}

} // namespace kortest
