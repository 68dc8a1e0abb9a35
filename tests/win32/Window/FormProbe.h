#pragma once
// Looking at KorSetup.exe's main window from another process: paths, texts, the window itself and
// stable screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <windows.h>

#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "Screenshot.h"
#include "Setup/Gdi/GdiHandles.h"

namespace kortest {

inline std::string WinPath(std::string posix) {
    std::replace(posix.begin(), posix.end(), '/', '\\');
    return "Z:" + posix;
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::path(kor::ToWide(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return kor::FromWide(text);
}

inline bool Shown(HWND window) {
    return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);
}

// Copies KorSetup.exe into the folder with samples/e2e-profiles/<profile> as profile.ini, its
// message boxes answered with OK; the program's path, empty when the copy failed.
inline std::string PlaceProgram(const std::string& folder, const std::string& profile) {
    const std::string exe = folder + "\\KorSetup.exe";
    if (!CopyFileW(kor::ToWide(WinPath(std::string(KOR_BINARY_DIR) + "/apps/KorSetup/KorSetup.exe")).c_str(),
                   kor::ToWide(exe).c_str(), FALSE))
        return "";
    std::ofstream(std::filesystem::path(kor::ToWide(folder + "\\profile.ini")), std::ios::binary)
        << ReadFileBytes(WinPath(std::string(KOR_SOURCE_DIR) + "/samples/e2e-profiles/" + profile))
        << "\r\n[Prompts]\r\nAnswers=Ok\r\n";
    return exe;
}

// Starts the program in the folder; output (inheritable, or null) takes its standard output.
inline bool Launch(const std::string& commandLine, const std::string& folder, HANDLE output,
                   kor::UniqueHandle& process, DWORD& pid) {
    std::wstring command = kor::ToWide(commandLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (output) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = output;
        si.hStdError = output;
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr,
                        kor::ToWide(folder).c_str(), &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    process.Reset(pi.hProcess);
    pid = pi.dwProcessId;
    return true;
}

// The visible main window of the process; null when none.
inline HWND FindForm(DWORD pid) {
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
            if (owner == s->pid && std::wstring(cls) == L"TSetupForm" && IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A test that runs the program: its process, ended when the test ends, and its main window.
class FormProcessTest : public ::testing::Test {
protected:
    void SetUp() override { m_gdiplus = std::make_unique<kor::GdiplusSession>(); }
    void TearDown() override {
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.Get(), 1);
    }

    // Starts the program with its standard output (the /DEBUG log) going to <folder>\\log.txt.
    bool StartLogged(const std::string& commandLine, const std::string& folder) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        m_logPath = folder + "\\log.txt";
        kor::UniqueHandle log(CreateFileW(kor::ToWide(m_logPath).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0,
                                          nullptr));
        return log && Launch(commandLine, folder, log.Get(), m_process, m_pid);
    }

    std::string Log() { return m_logPath.empty() ? "" : ReadFileBytes(m_logPath); }

    // How often the log holds the text so far.
    size_t LogCount(const std::string& what) {
        const std::string text = Log();
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    void PrintLogEnd() {
        const std::string log = Log();
        std::cout << "--- program log (end) ---\n"
                  << log.substr(log.size() - std::min<size_t>(log.size(), 6000));
    }

    // Waits up to the limit for the condition; false when the program ended or time ran out first.
    template <typename Condition> bool WaitFor(Condition condition, int limitMs) {
        for (int waited = 0; waited < limitMs; waited += 100) {
            if (condition()) return true;
            if (WaitForSingleObject(m_process.Get(), 100) != WAIT_TIMEOUT) return condition();
        }
        return condition();
    }

    std::unique_ptr<kor::GdiplusSession> m_gdiplus;
    std::string m_logPath;
    kor::UniqueHandle m_process;
    DWORD m_pid = 0;
    HWND m_form = nullptr;
};

// Saves <folder>\<name>.png once the program (which paints on its own thread) has drawn: two
// pictures in a row agree.
inline void ScreenshotForm(HWND form, const std::string& folder, const std::string& name) {
    SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Capture shot = CaptureWindow(form, CaptureArea::Window);
    for (int i = 0; i < 20; ++i) {
        Sleep(150);
        Capture next = CaptureWindow(form, CaptureArea::Window);
        const bool stable = next.pixels == shot.pixels;
        shot = std::move(next);
        if (stable) break;
    }
    const std::string path = folder + "\\" + name + ".png";
    EXPECT_TRUE(SavePng(shot, kor::ToWide(path))) << path;
    EXPECT_FALSE(shot.Empty()) << name;
    EXPECT_FALSE(IsUniform(shot)) << name << " is blank";
}

} // namespace kortest
