#pragma once
// Real processes under test: fakesetup.exe beside the test program, the reports its members write,
// and a machine whose processes, clock, files and shell are the real ones.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Install/ExecuteProgram.h"
#include "Platform/MainThreadQueue.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "TestSupport.h"

namespace realtest {

using kor::FromWide;
using kor::ToWide;
using kor::UniqueHandle;

inline std::string FakeSetupPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return FromWide(path.substr(0, path.find_last_of(L'\\') + 1)) + "fakesetup.exe";
}

// The same fake installer built for the other width (i686 beside an x86_64 test, and the reverse).
inline std::string OtherWidthFakeSetupPath() {
    const std::string path = FakeSetupPath();
    return path.substr(0, path.size() - 4) + (sizeof(void*) == 4 ? "-x86_64.exe" : "-i686.exe");
}

// An x86_64 test can run the i686 installer only where the host runs 32-bit x86 code; some virtual
// machines have no 32-bit mode at all, and Wine then cannot start it. The i686 test needs no check.
inline bool OtherWidthRuns() {
    if (sizeof(void*) == 4) return true;
    std::wstring command = L"\"" + ToWide(OtherWidthFakeSetupPath()) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    DWORD code = 1;
    return WaitForSingleObject(process.Get(), 30000) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(process.Get(), &code) && code == 0;
}

inline bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

inline uint64_t NowSince1601Ms() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

inline std::map<std::string, std::string> ReadReport(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(std::filesystem::path(ToWide(path)));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq != std::string::npos && line.rfind("child=", 0) != 0)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// No run may take longer; a run still going then is stopped and the test fails.
inline constexpr auto kRunLimit = std::chrono::seconds(60);

struct RunOutcome {
    bool started = false;
    bool withinLimit = false;
    int32_t reported = -7; // the start report; -7 when none came
    double seconds = 0;
    uint64_t endedAt = 0; // ms since 1601, when the wait was over
    std::vector<std::string> log;
    bool Logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    bool LoggedPart(const std::string& part) const {
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : log)
            text += line + "\n";
        return text;
    }
};

// One run of exe, waited for and hidden, by the method under the rule, with its start report;
// stopped if it outlasts the limit.
inline RunOutcome RunProgram(kor::ExeParameter exe, int32_t method,
                             const kor::InstallMethodParams& rule = {}) {
    RunOutcome out;
    exe.WaitExit = true;
    exe.ShowCmd = 0;
    std::atomic<int32_t> reported{out.reported};
    exe.StartedResult = &reported;
    kor::MainThreadQueue queue;
    kortest::LogCapture log;
    const auto begin = std::chrono::steady_clock::now();
    {
        kor::ExecuteProgram run(method, &rule, exe, &queue);
        EXPECT_TRUE(run.Start());
        while (!run.Finished() && std::chrono::steady_clock::now() - begin < kRunLimit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out.withinLimit = run.Finished();
        out.endedAt = NowSince1601Ms();
        run.RequestStop();
        run.Wait();
        out.started = run.Started();
        queue.RunPending(); // the start report is dropped once its run is gone
    }
    queue.RunPending();
    out.reported = reported.load();
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    out.log = log.Lines();
    return out;
}

// Real processes, clock, files and shell in an otherwise simulated machine. Every fakesetup.exe
// that wrote a report into the folder and still runs is ended by its id at the end.
class RealRig {
public:
    RealRig() {
        m_machine.Get().processes = kor::MakeWin32Processes();
        m_machine.Get().clock = kor::MakeWin32Clock();
        m_machine.Get().files = kor::MakeWin32FileSystem();
        m_machine.Get().shell = kor::MakeWin32Shell();
    }
    ~RealRig() {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ToWide(Dir())))) {
            if (entry.path().extension() != L".txt") continue;
            auto report = ReadReport(FromWide(entry.path().wstring()));
            if (report.count("pid") && !report.count("end")) EndProcess(std::stoul(report["pid"]));
        }
    }
    const std::string& Dir() const { return m_dir.Path(); }
    std::string Report() const { return " /report=\"" + Dir() + "\""; }
    std::map<std::string, std::string> Of(const std::string& id) const {
        return ReadReport(Dir() + "\\" + id + ".txt");
    }
    // A member just started may not have written its report yet: it gets a few seconds.
    bool Alive(const std::string& id) const {
        auto report = Of(id);
        for (int waited = 0; !report.count("pid") && waited < 10000; waited += 50) {
            Sleep(50);
            report = Of(id);
        }
        if (!report.count("pid")) return false;
        UniqueHandle h(OpenProcess(SYNCHRONIZE, FALSE, std::stoul(report["pid"])));
        return h && WaitForSingleObject(h.Get(), 0) == WAIT_TIMEOUT;
    }

private:
    static void EndProcess(DWORD pid) {
        UniqueHandle h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (h && TerminateProcess(h.Get(), 1)) WaitForSingleObject(h.Get(), 5000);
    }
    kortest::ScopedSimMachine m_machine;
    kortest::TempDir m_dir;
};

} // namespace realtest
