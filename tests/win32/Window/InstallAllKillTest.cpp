// The install-all run of InstallAllTest ended by force at its step boundaries under Wine: right
// after a write of the stored state (the settings' [Test] CrashAfterListWrite makes the program end
// itself there, with no clean-up), while the LAN driver downloads from the throttled mirror, and
// while an installer runs (the test ends the program by its process id once the installer's
// ledger line shows). Each time the next start follows as the logon would (the user's start and
// click when nothing was stored yet), until the run ends. Every installer runs once, except the
// one in flight at the kill, and the journal records every installer start.
// KOR_WINE_KILLPOINTS=all tries every write; the default set keeps the run short.
// KOR_WINE_KILLPOINT=<n> tries only the n-th point (from 0), for a failing case.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "InstallAllRig.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/FormIds.h"

namespace {

using kortest::kInstallAllItems;

// Writes of the stored state in a clean run: 15 in the first start (the mode, the four lists,
// the transfers' three, two per install), 5 in the logon start (two per install, the deletion).
constexpr int kFirstStartWrites = 15;
constexpr int kLogonWrites = 5;
// The exit code of a program ended by its crash setting.
constexpr DWORD kCrashExitCode = 0xC0DE;

enum class Kill { AfterWrite, AfterLogonWrite, InDownload, InInstall };

struct KillPoint {
    Kill kind;
    int n;          // the write's number in that start
    const char* id; // the installer cut (InInstall)
    std::string Name() const {
        switch (kind) {
        case Kill::AfterWrite:
            return "first start, after write " + std::to_string(n);
        case Kill::AfterLogonWrite:
            return "logon start, after write " + std::to_string(n);
        case Kill::InDownload:
            return "during the download";
        default:
            return std::string("during the install of ") + id;
        }
    }
};

class InstallAllKill : public kortest::InstallAllRig {
protected:
    void TearDown() override {
        InstallAllRig::TearDown();
        if (HasFailure()) std::cout << ProgramLogs().substr(0, 100000) << "\n--- ledger\n" << Ledger();
    }

    // The settings of one start: armed, the crash setting of a write kill, or the throttled mirror.
    void Settings(const KillPoint& point, bool armed) {
        std::string test;
        if (armed && (point.kind == Kill::AfterWrite || point.kind == Kill::AfterLogonWrite))
            test = "CrashAfterListWrite=" + std::to_string(point.n) + "\r\n";
        WriteSettings(armed && point.kind == Kill::InDownload, test);
    }

    // The installer of the id sleeps, so that the test can end the program while it runs.
    void SlowInstaller(const char* id) {
        const std::string path = m_dir + "\\Setup.ini";
        std::string ini = kortest::ReadFileBytes(path);
        const std::string from = std::string("/id=") + id + " ";
        for (size_t at = ini.find(from); at != std::string::npos; at = ini.find(from, at + 1))
            ini.insert(at + from.size(), "/sleep=3000 ");
        std::ofstream(std::filesystem::path(kor::ToWide(path)), std::ios::binary) << ini;
    }

    // The head of the stored install list; 0 when there is none.
    int StoredHead() {
        int32_t entries[128] = {};
        DWORD size = sizeof entries;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Korvel\\Setup", L"DriverList", RRF_RT_REG_BINARY,
                         nullptr, entries, &size) != ERROR_SUCCESS)
            return 0;
        return size >= 4 ? entries[0] : 0;
    }

    // After a write kill: the installer that started last is in flight when its item still heads
    // the stored run.
    std::string InFlightAfterWriteKill() {
        std::string last;
        std::istringstream in(Ledger());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("start ", 0) == 0) last = line.substr(6, line.find_first_of(" \r", 6) - 6);
        const int head = StoredHead();
        for (const kortest::InstallAllItem& item : kInstallAllItems)
            if (item.item == head && last == item.id) return last;
        return "";
    }

    bool Stored() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvel\\Setup", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        const bool has =
            RegQueryValueExW(key, L"DriverList", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        return has;
    }

    // Waits until this start ends by itself, or shows an idle window with nothing stored (then it
    // is closed); false when neither happens.
    bool FinishStart() {
        for (int waited = 0; waited < 240000; waited += 500) {
            if (WaitForEnd(500)) return true;
            if (!Stored() && (m_form = kortest::FindSetupForm(m_pid)) != nullptr) {
                Sleep(3000);
                if (Stored() || WaitForEnd(0)) continue;
                PostMessageW(m_form, WM_CLOSE, 0, 0);
                return WaitForEnd(30000);
            }
        }
        return false;
    }

    void Kill() {
        TerminateProcess(m_process.Get(), 1);
        WaitForEnd(30000);
    }

    // The window's status line tells of the download (the throttled mirror makes it last seconds).
    bool DownloadRunning() {
        if (!m_form || !IsWindow(m_form)) m_form = kortest::FindSetupForm(m_pid);
        return m_form &&
               kortest::WindowText(GetDlgItem(m_form, kor::kIdLabelStatus)).find("Downloading") == 0;
    }

    // Ends the program when the kill point is one the test makes; true when the program died
    // at the kill point (by the test or by its crash setting).
    bool Cut(const KillPoint& point, std::string& inFlight) {
        if (point.kind == Kill::InDownload) {
            EXPECT_TRUE(WaitFor([&] { return DownloadRunning(); }, 120000)) << "the download was not seen";
            Kill();
            EXPECT_EQ(Journal().find("Item_5\tdownload"), std::string::npos) << "the download had ended";
            return true;
        }
        if (point.kind == Kill::InInstall) {
            const std::string line = std::string("start ") + point.id;
            EXPECT_TRUE(WaitFor([&] { return Ledger().find(line) != std::string::npos; }, 180000))
                << "the installer did not start";
            Kill();
            inFlight = point.id;
            return true;
        }
        if (!FinishStart()) return false;
        DWORD code = 0;
        GetExitCodeProcess(m_process.Get(), &code);
        inFlight = InFlightAfterWriteKill();
        return code == kCrashExitCode;
    }

    void Run(const KillPoint& point) {
        SCOPED_TRACE(point.Name());
        const auto began = std::chrono::steady_clock::now();
        MakeDisc("installall-kill");
        ASSERT_FALSE(HasFatalFailure());
        if (point.kind == Kill::InInstall) SlowInstaller(point.id);
        const int armedStart = point.kind == Kill::AfterLogonWrite ? 2 : 1;
        Settings(point, armedStart == 1);
        ASSERT_TRUE(StartProgram("start-1"));
        ClickInstallAll("kill");
        ASSERT_FALSE(HasFatalFailure());
        std::string inFlight;
        bool killed = false;
        if (armedStart == 1) {
            killed = Cut(point, inFlight);
            Settings(point, false);
        } else {
            ASSERT_TRUE(FinishStart()) << "the first start did not end";
        }
        for (int start = 2; start <= 6; ++start) {
            const bool stored = Stored();
            if (!stored && LedgerCount("start").empty()) {
                // Nothing stored and nothing installed: the user starts the program and clicks.
                ASSERT_TRUE(StartProgram("start-" + std::to_string(start)));
                ClickInstallAll("again");
                ASSERT_FALSE(HasFatalFailure());
            } else if (stored) {
                if (start == armedStart) Settings(point, true);
                if (!RegisteredProgram().empty()) {
                    ASSERT_TRUE(PlayLogon("start-" + std::to_string(start)));
                } else {
                    ASSERT_TRUE(StartProgram("start-" + std::to_string(start)));
                }
            } else {
                break;
            }
            if (start == armedStart) {
                killed = Cut(point, inFlight);
                Settings(point, false);
            } else {
                ASSERT_TRUE(FinishStart()) << "start " << start << " did not end";
            }
        }
        EXPECT_TRUE(killed) << "the program was not ended at the kill point";
        EXPECT_FALSE(PendingKeyExists());
        const std::map<std::string, int> starts = LedgerCount("start");
        const std::string journal = Journal();
        int unstarted = 0;
        for (const kortest::InstallAllItem& item : kInstallAllItems) {
            const int count = starts.count(item.id) ? starts.at(item.id) : 0;
            // An installer still running when the program was ended is waited for at the next
            // start, not started beside itself: every item starts once.
            EXPECT_EQ(count, 1) << item.id << (inFlight == item.id ? " (in flight)" : "") << "\n" << Ledger();
            const std::string tag = "Item_" + std::to_string(item.item) + "\tinstall\t";
            int started = 0;
            for (size_t at = journal.find(tag); at != std::string::npos; at = journal.find(tag, at + 1)) {
                const size_t line = journal.find('\n', at);
                started += journal.substr(at, line - at).find("\tStarted\t") != std::string::npos;
            }
            // Every start of the installer is in the journal; the step in flight at the kill may
            // have been journalled just before its installer would have started.
            EXPECT_GE(started, count) << item.id << "\n" << journal;
            EXPECT_LE(started, count + 1) << item.id << "\n" << journal;
            unstarted += started - count;
        }
        EXPECT_LE(unstarted, 1) << journal;
        EXPECT_NE(journal.find("\tend\t"), std::string::npos) << journal;
        std::printf("[ KILLPOINT ] %s: %d program starts, %.1f s\n", point.Name().c_str(), m_starts,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    }
};

std::vector<KillPoint> Points() {
    std::vector<KillPoint> points;
    const char* all = std::getenv("KOR_WINE_KILLPOINTS");
    if (all && std::string(all) == "all") {
        for (int n = 1; n <= kFirstStartWrites; ++n)
            points.push_back({Kill::AfterWrite, n, ""});
        for (int n = 1; n <= kLogonWrites; ++n)
            points.push_back({Kill::AfterLogonWrite, n, ""});
    } else {
        // The mode alone, the source list, the install list (the last of the stored lists), the
        // download's and the extraction's removals, both head removals of an install, the
        // restarting item's last write; in the logon start both writes of an install and the end.
        for (int n : {1, 2, 5, 6, 7, 10, 11, 15})
            points.push_back({Kill::AfterWrite, n, ""});
        for (int n : {1, 2, 5})
            points.push_back({Kill::AfterLogonWrite, n, ""});
    }
    points.push_back({Kill::InDownload, 0, ""});

    points.push_back({Kill::InInstall, 0, "reader"});
    points.push_back({Kill::InInstall, 0, "audio"});
    if (const char* only = std::getenv("KOR_WINE_KILLPOINT")) {
        const size_t n = std::strtoul(only, nullptr, 10);
        return n < points.size() ? std::vector<KillPoint>{points[n]} : std::vector<KillPoint>{};
    }
    return points;
}

TEST_F(InstallAllKill, EveryStepBoundary) {
    const std::vector<KillPoint> points = Points();
    const auto began = std::chrono::steady_clock::now();
    for (const KillPoint& point : points) {
        Run(point);
        if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) Kill();
    }
    std::printf("[ KILLPOINTS ] %zu kill points under Wine in %.0f s\n", points.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

} // namespace
