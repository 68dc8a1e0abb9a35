// bench_korsetup.exe: KorSetup.exe's main window against the bare window of bench_window.exe, in
// one run. Prints the time from process creation to the window shown for both and their ratio;
// how long one page change of the biggest tab and one hover redraw of an item take until painted
// (median and worst); and KorSetup's working set once every tab has been shown.
//   bench_korsetup.exe --korsetup=<KorSetup.exe> --disc=<Setup.ini> --profile=<profile.ini>
//                      --bare=<bench_window.exe> --work=<folder> [--changes=50]
// KorSetup runs as a copy in the work folder beside a KorSetup.ini naming the profile, whose
// boxes are answered with OK.
#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "BenchProcess.h"
#include "Platform/Win32/WinText.h"
#include "Screenshot.h"
#include "Setup/Controls/ScrollBar.h"
#include "Setup/Controls/TabStrip.h"
#include "Setup/Form/FormIds.h"

namespace {

using korbench::Ms;
using korbench::Now;

struct Options {
    std::map<std::wstring, std::wstring> values;
    std::wstring Get(const std::wstring& name) const {
        auto it = values.find(name);
        return it == values.end() ? std::wstring() : it->second;
    }
};

Options ParseOptions() {
    Options options;
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        std::wstring arg = argv[i];
        const size_t eq = arg.find(L'=');
        if (arg.rfind(L"--", 0) == 0 && eq != std::wstring::npos)
            options.values[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
    }
    ::LocalFree(argv);
    return options;
}

std::string ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The work folder holds the program's copy, its settings and the profile with OK answers.
bool PrepareCopy(const Options& options, std::wstring& exe) {
    const std::wstring work = options.Get(L"work");
    ::CreateDirectoryW(work.c_str(), nullptr);
    exe = work + L"\\KorSetup.exe";
    if (!::CopyFileW(options.Get(L"korsetup").c_str(), exe.c_str(), FALSE)) return false;
    const std::string profile = ReadAll(options.Get(L"profile"));
    if (profile.empty()) return false;
    std::ofstream(std::filesystem::path(work + L"\\profile.ini"), std::ios::binary)
        << profile << "\r\n[Prompts]\r\nAnswers=Ok\r\n";
    std::ofstream(std::filesystem::path(work + L"\\KorSetup.ini"), std::ios::binary)
        << "[Config]\r\nProfile=" << kor::FromWide(work) << "\\profile.ini\r\nProfileRegistry=0\r\n";
    return true;
}

// Paints whatever the last message left invalid, in the form and all its controls. The paint
// messages are sent, so this returns once the other process has painted.
void ForcePaint(HWND form) {
    ::RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool PaintPending(HWND form) {
    bool pending = ::GetUpdateRect(form, nullptr, FALSE) != FALSE;
    ::EnumChildWindows(
        form,
        [](HWND child, LPARAM param) -> BOOL {
            if (::IsWindowVisible(child) && ::GetUpdateRect(child, nullptr, FALSE))
                *reinterpret_cast<bool*>(param) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&pending));
    return pending;
}

std::string Text(HWND window) {
    wchar_t text[2048] = {};
    ::GetWindowTextW(window, text, 2048);
    return kor::FromWide(text);
}

struct Series {
    std::vector<double> ms;
    void Add(ULONGLONG from) { ms.push_back(Ms(Now(), from)); }
    double Median() const {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        if (v.empty()) return -1;
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    double Worst() const { return ms.empty() ? -1 : *std::max_element(ms.begin(), ms.end()); }
};

struct Form {
    HWND form, tabs, bar, description;
};

// Shows every tab once; returns the tab with the most scroll positions (-1: none scrolls).
int ShowEveryTab(const Form& f, Series& tabChanges, int& biggestMax) {
    const int count = static_cast<int>(::SendMessageW(f.tabs, kor::kTabGetCount, 0, 0));
    int biggest = -1;
    biggestMax = 0;
    for (int tab = 0; tab < count; ++tab) {
        const ULONGLONG t0 = Now();
        ::SendMessageW(f.tabs, kor::kTabSelect, static_cast<WPARAM>(tab), 0);
        ForcePaint(f.form);
        tabChanges.Add(t0);
        if (!::IsWindowVisible(f.bar)) continue;
        const int max = static_cast<int>(::SendMessageW(f.bar, kor::kScrollGetMax, 0, 0));
        if (max > biggestMax) biggest = tab, biggestMax = max;
    }
    return biggest;
}

// After a page change and the forced paint: nothing is left to paint, and the screen right then
// equals the screen once everything has settled; prints how many of the tries agreed.
void CheckPaintWaits(const Form& f, int max, int tries) {
    int emptyRegions = 0, sameCapture = 0;
    for (int i = 0; i < tries; ++i) {
        ::SendMessageW(f.bar, kor::kScrollSetPosition, static_cast<WPARAM>(1 + i % max), 0);
        ForcePaint(f.form);
        if (!PaintPending(f.form)) ++emptyRegions;
        const kortest::Capture now =
            kortest::CaptureWindowWith(f.form, kortest::CaptureArea::Client, kortest::CaptureMethod::Screen);
        ::Sleep(300);
        const kortest::Capture later =
            kortest::CaptureWindowWith(f.form, kortest::CaptureArea::Client, kortest::CaptureMethod::Screen);
        if (!now.Empty() && now.pixels == later.pixels) ++sameCapture;
    }
    std::printf("korsetup_bench: paint check: nothing left to paint after %d of %d forced paints, "
                "screen already final after %d of %d\n",
                emptyRegions, tries, sameCapture, tries);
}

void TimePageChanges(const Form& f, int max, int changes) {
    Series series, painting;
    int moved = 0, position = 0, step = 1;
    HWND slot1 = ::GetDlgItem(f.form, kor::kIdItem1);
    ::SendMessageW(f.bar, kor::kScrollSetPosition, 0, 0);
    ForcePaint(f.form);
    for (int i = 0; i < changes; ++i) {
        if (position + step < 0 || position + step > max) step = -step;
        position += step;
        const std::string before = Text(slot1);
        const ULONGLONG t0 = Now();
        ::SendMessageW(f.bar, kor::kScrollSetPosition, static_cast<WPARAM>(position), 0);
        const ULONGLONG t1 = Now();
        ForcePaint(f.form);
        series.Add(t0);
        painting.Add(t1);
        if (Text(slot1) != before) ++moved;
    }
    std::printf("korsetup_bench: page change median %.2f ms, worst %.2f ms (%d changes over %d positions, "
                "%d moved the first item); of it painting median %.2f ms, worst %.2f ms\n",
                series.Median(), series.Worst(), changes, max + 1, moved, painting.Median(),
                painting.Worst());
}

// Alternates between the first two item slots: the pointer leaves one (not timed), then moves
// onto the other, whose hover state and the description change.
void TimeHovers(const Form& f, int hovers) {
    Series series;
    int changed = 0;
    HWND slots[2] = {::GetDlgItem(f.form, kor::kIdItem1), ::GetDlgItem(f.form, kor::kIdItem1 + 1)};
    ::SetCursorPos(0, 0);
    for (int i = 0; i < hovers; ++i) {
        HWND previous = slots[(i + 1) % 2], slot = slots[i % 2];
        ::SendMessageW(previous, WM_MOUSELEAVE, 0, 0);
        ForcePaint(f.form);
        // Lets a leave notice posted by the mouse tracking arrive before the timed move.
        ::Sleep(20);
        ForcePaint(f.form);
        const std::string before = Text(f.description);
        const ULONGLONG t0 = Now();
        ::SendMessageW(slot, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        ForcePaint(f.form);
        series.Add(t0);
        if (Text(f.description) != before) ++changed;
    }
    std::printf("korsetup_bench: hover redraw median %.2f ms, worst %.2f ms (%d hovers, %d changed the "
                "description)\n",
                series.Median(), series.Worst(), hovers, changed);
}

// What one control's paint costs when the bench asks for it: the message to the other process and
// back, and the control's own drawing. A page change repaints a dozen such controls.
void TimeOneControlPaint(const Form& f, int paints) {
    Series series;
    HWND slot1 = ::GetDlgItem(f.form, kor::kIdItem1);
    for (int i = 0; i < paints; ++i) {
        const ULONGLONG t0 = Now();
        ::RedrawWindow(slot1, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        series.Add(t0);
    }
    std::printf("korsetup_bench: one item slot repainted median %.2f ms, worst %.2f ms (%d paints)\n",
                series.Median(), series.Worst(), paints);
}

void PrintMemory(const char* what, const korbench::MemoryFigures& m) {
    std::printf("korsetup_bench: %s working set %.1f MiB (peak %.1f MiB, private %.1f MiB)\n", what,
                m.workingSet, m.peakWorkingSet, m.privateBytes);
}

int Fail(const char* why) {
    std::printf("korsetup_bench: %s\n", why);
    std::fflush(stdout);
    return 1;
}

} // namespace

int wmain() {
    const Options options = ParseOptions();
    for (const wchar_t* name : {L"korsetup", L"disc", L"profile", L"bare", L"work"})
        if (options.Get(name).empty())
            return Fail("usage: --korsetup= --disc= --profile= --bare= --work= [--changes=]");
    const int changes = std::max(1, _wtoi(options.Get(L"changes").c_str()));
    std::wstring exe;
    if (!PrepareCopy(options, exe)) return Fail("the work folder cannot be prepared");

    // The bare window twice: the first start pays for what the system caches, and is left out.
    korbench::MemoryFigures bareMemory;
    korbench::StartedProgram warmUp, bare;
    for (korbench::StartedProgram* run : {&warmUp, &bare}) {
        if (!run->Start(options.Get(L"bare"), L"--hold=500") ||
            !run->WaitForWindow(L"KorvelWindowBench", 30000))
            return Fail("the bare window did not show");
        bareMemory = korbench::ReadMemory(run->Process());
        ::WaitForSingleObject(run->Process(), 10000);
    }

    korbench::StartedProgram setup;
    if (!setup.Start(exe, L"/INIFILE=" + options.Get(L"disc"), options.Get(L"work")) ||
        !setup.WaitForWindow(L"TSetupForm", 120000))
        return Fail("KorSetup's main window did not show");
    std::printf("korsetup_bench: shown after process creation: bare window %.1f ms, KorSetup %.1f ms, "
                "ratio %.2f\n",
                bare.ShownMs(), setup.ShownMs(), setup.ShownMs() / bare.ShownMs());
    std::printf("korsetup_bench: KorSetup's window first visible (transparent or not) %.1f ms after process "
                "creation\n",
                setup.VisibleMs());
    std::fflush(stdout);

    const Form f{setup.Window(), ::GetDlgItem(setup.Window(), kor::kIdTabControl),
                 ::GetDlgItem(setup.Window(), kor::kIdFatScrollBar),
                 ::GetDlgItem(setup.Window(), kor::kIdDescription)};
    Series tabChanges;
    int max = 0;
    const int biggest = ShowEveryTab(f, tabChanges, max);
    std::printf("korsetup_bench: tab change median %.2f ms, worst %.2f ms (%zu tabs)\n", tabChanges.Median(),
                tabChanges.Worst(), tabChanges.ms.size());
    PrintMemory("KorSetup after every tab:", korbench::ReadMemory(setup.Process()));
    PrintMemory("bare window:", bareMemory);
    if (biggest < 0) return Fail("no tab has a scroll bar to page");
    ::SendMessageW(f.tabs, kor::kTabSelect, static_cast<WPARAM>(biggest), 0);
    ForcePaint(f.form);
    std::printf("korsetup_bench: paging tab %d \"%s\"\n", biggest + 1, Text(f.tabs).c_str());
    CheckPaintWaits(f, max, 5);
    TimePageChanges(f, max, changes);
    ::SendMessageW(f.bar, kor::kScrollSetPosition, 0, 0);
    TimeHovers(f, changes);
    TimeOneControlPaint(f, changes);
    std::fflush(stdout);
    if (!setup.Close(30000)) return Fail("KorSetup did not end after WM_CLOSE");
    return 0;
}
