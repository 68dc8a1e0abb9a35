#pragma once
// A test fixture for runs of KorSetup.exe whose /DEBUG log the test reads (SetupProcess.h starts
// the program and finds its window).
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
#include "SetupProcess.h"

namespace kortest {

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

// Saves <folder>\<name>.png once the program (which paints on its own thread) has drawn.
inline void ScreenshotForm(HWND form, const std::string& folder, const std::string& name) {
    StableCapture(form, CaptureArea::Window, folder + "\\" + name + ".png");
}

} // namespace kortest
