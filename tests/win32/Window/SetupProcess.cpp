/*
 * Starts KorSetup.exe for the window tests and reads its windows from outside. StartSetup copies
 * the built program and a machine profile into a folder through PlaceProgram, writes a
 * KorSetup.ini there that names that profile, and starts the copy through Launch, optionally
 * sending its output to a file. Callers then wait with WaitForSetupForm, which polls FindSetupForm
 * for a visible TSetupForm of that process id, and may take a picture of it with StableCapture.
 * WinPath, ReadFileBytes, WindowText and Shown are small helpers the tests share.
 */
#include "SetupProcess.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/Win32/WinText.h"

namespace kortest {

// "/tmp/a" becomes "Z:\tmp\a".
std::string WinPath(std::string posix) {
    std::replace(posix.begin(), posix.end(), '/', '\\');
    return "Z:" + posix;
}

std::string ReadFileBytes(const std::string& path) {
    // An ifstream that fails to open reads nothing, so a missing file gives an empty string.
    std::ifstream in(std::filesystem::path(kor::ToWide(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // One more wide character makes room for the terminator GetWindowTextW writes; the resize then
    // drops it before conversion.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return kor::FromWide(text);
}

bool Shown(HWND window) {
    // Tests the window's own WS_VISIBLE bit, unlike IsWindowVisible, which also requires every
    // parent to be visible; a null handle gives false.
    return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);
}

std::string PlaceProgram(const std::string& folder, const std::string& profile) {
    const std::string exe = folder + "\\KorSetup.exe";
    // FALSE lets the copy replace a program left in the folder by an earlier run.
    if (!CopyFileW(kor::ToWide(WinPath(std::string(KOR_BINARY_DIR) + "/apps/KorSetup/KorSetup.exe")).c_str(),
                   kor::ToWide(exe).c_str(), FALSE))
        return "";
    std::ofstream(std::filesystem::path(kor::ToWide(folder + "\\profile.ini")), std::ios::binary)
        << ReadFileBytes(WinPath(std::string(KOR_SOURCE_DIR) + "/samples/e2e-profiles/" + profile))
        << "\r\n[Prompts]\r\nAnswers=Ok\r\n";
    return exe;
}

bool Launch(const std::string& commandLine, const std::string& folder, HANDLE output,
            kor::UniqueHandle& process, DWORD& pid) {
    // CreateProcessW may write into its command line, so it gets a modifiable copy.
    std::wstring command = kor::ToWide(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = output;
        si.hStdError = output;
    }
    PROCESS_INFORMATION pi{};
    // Handles are inherited only when an output handle is given, so that the child receives the
    // log file.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr,
                        kor::ToWide(folder).c_str(), &si, &pi))
        return false;
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(pi.hThread);
    process.Reset(pi.hProcess);
    pid = pi.dwProcessId;
    return true;
}

bool StartSetup(const std::string& outDir, const std::string& arguments, SetupProcess& started,
                const std::string& logPath) {
    const std::string exe = PlaceProgram(outDir, "win10-x64-k7-z690-offline-no-lan-driver.ini");
    if (exe.empty()) return false;
    std::ofstream(std::filesystem::path(kor::ToWide(outDir + "\\KorSetup.ini")), std::ios::binary)
        << "[Config]\r\nProfile=" << outDir << "\\profile.ini\r\nProfileRegistry=0\r\n";
    kor::UniqueHandle log;
    if (!logPath.empty()) {
        // bInheritHandle TRUE makes the log handle inheritable, and CREATE_ALWAYS empties any
        // earlier log. The parent's copy closes when log leaves scope, after the child has its
        // own.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        log.Reset(CreateFileW(kor::ToWide(logPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!log) return false;
    }
    // The executable path is quoted so a folder whose name has spaces stays one argument.
    return Launch("\"" + exe + "\" " + arguments, outDir, log.Get(), started.process, started.pid);
}

HWND FindSetupForm(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t cls[64] = {};
            GetClassNameW(window, cls, 64);
            if (owner != s->pid || std::wstring(cls) != L"TSetupForm" || !IsWindowVisible(window))
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForSetupForm(HANDLE process, DWORD pid) {
    // 900 rounds of a 100 ms wait give 90 s; any wait result other than a timeout, failure
    // included, is taken as the process having ended.
    for (int i = 0; i < 900; ++i) {
        if (WaitForSingleObject(process, 100) != WAIT_TIMEOUT) {
            ADD_FAILURE() << "the program ended before its window showed";
            return nullptr;
        }
        if (HWND form = FindSetupForm(pid)) return form;
    }
    ADD_FAILURE() << "no visible main window";
    return nullptr;
}

Capture StableCapture(HWND form, CaptureArea area, const std::string& path) {
    // The form is raised above other windows without moving, resizing or activating it, and then
    // it and its children are repainted at once.
    SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The program paints on its own thread: take the picture once two in a row agree.
    Capture shot = CaptureWindow(form, area);
    // Up to 20 more pictures 150 ms apart; when no two in a row agree, the last one taken is saved
    // and returned.
    for (int i = 0; i < 20; ++i) {
        Sleep(150);
        Capture next = CaptureWindow(form, area);
        const bool stable = next.pixels == shot.pixels;
        shot = std::move(next);
        if (stable) break;
    }
    // Failed checks are recorded as expectations, so the picture is still returned.
    EXPECT_TRUE(SavePng(shot, kor::ToWide(path))) << path;
    EXPECT_FALSE(shot.Empty()) << path;
    EXPECT_FALSE(IsUniform(shot)) << path << " is blank";
    return shot;
}

} // namespace kortest
