// Crash safety of an install-all run on the simulated machine with the real core worker and queue.
// The run is abandoned at every step boundary in turn: right after each write of the stored state,
// while the download runs and while each installer runs. Abandoning is what a killed process
// leaves: from that moment the machine refuses every registry, file and process change the old
// program still attempts, and its queue, core and host are dropped without any clean-up. Then the
// next start is played (the logon when the registration exists, otherwise the user starting the
// program, and clicking "Install all" again when nothing was stored yet) until the run ends.
// Every case must install every item, none twice except the one whose installer had ended in
// flight (one still running at the next start is waited for, not started again), with a journal
// that tells every start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "../../core/Core/CoreRig.h"
#include "../../core/Queue/QueueRig.h"
#include "Install/Queue/PendingLists.h"
#include "Module/Utility/Text.h"
#include "Platform/Sim/SimFileSystem.h"
#include "Platform/Sim/SimRegistry.h"
#include "servers/FaultServer.h"

namespace {

using queuetest::Entry;
using queuetest::QueueRig;

// Five items: the chipset driver is the LAN driver's prerequisite, the audio driver restarts the
// machine, the utility comes from the server as a ZIP archive.
const char* const kDisc =
    "[Config]\nItemQuantity=10\nPreItemQuantity=1\n"
    "[PreItem_1]\nTitle=Chipset Driver\nTarget=LAN Driver\n"
    "[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\nSilent=1\nSelect=1\n"
    "[Item_2]\nTitle=Audio Driver\nType=Driver\nSilent=1\nReboot=1\nSilentCmd=Drivers\\Audio\\setup.exe%%-s\n"
    "[Item_3]\nTitle=LAN Driver\nType=Driver\nSilent=1\nSilentCmd=Drivers\\LAN\\setup.exe\n"
    "[Item_4]\nTitle=Chipset Driver\nType=Driver\nSilent=1\nSilentCmd=Drivers\\Chipset\\setup.exe\n"
    "[Item_5]\nTitle=Utility\nType=Application\nSilent=1\nSilentCmd=setup.exe\n"
    "[Item_6]\nTitle=Card Reader\nType=Driver\nSilent=1\nSilentCmd=Drivers\\Reader\\setup.exe\n";

const std::vector<int32_t> kItems = {2, 3, 4, 5, 6};
constexpr int32_t kDownloaded = 5;

// The installer each item starts (a path the simulated machine runs).
std::string ProgramOf(int32_t item) {
    switch (item) {
    case 2:
        return "C:\\Disc\\Drivers\\Audio\\setup.exe";
    case 3:
        return "C:\\Disc\\Drivers\\LAN\\setup.exe";
    case 4:
        return "C:\\Disc\\Drivers\\Chipset\\setup.exe";
    case 5:
        return queuetest::kWork + "\\Utility\\setup.exe";
    default:
        return "C:\\Disc\\Drivers\\Reader\\setup.exe";
    }
}

int32_t ItemOf(const std::string& program) {
    for (int32_t item : kItems)
        if (kor::UpperCase(program) == kor::UpperCase(ProgramOf(item))) return item;
    return 0;
}

// An installer that ends at once, or one that outlives the program killed while it runs: the
// next start still finds it running (two minutes of machine time, which only the waits spend).
std::vector<kor::SimProcessSpec> Installer(bool outlives) {
    kor::SimProcessSpec spec;
    spec.exeName = "setup.exe";
    spec.endMs = outlives ? 120000 : 10;
    return {spec};
}

enum class Kill { None, AfterWrite, InDownload, InInstall };

struct KillPoint {
    Kill kind = Kill::None;
    int n = 0; // the write's number (from 1), or the item whose download or install is cut
    std::string Name() const {
        switch (kind) {
        case Kill::AfterWrite:
            return "after write " + std::to_string(n);
        case Kill::InDownload:
            return "during the download of Item_" + std::to_string(n);
        case Kill::InInstall:
            return "during the install of Item_" + std::to_string(n);
        default:
            return "no kill";
        }
    }
};

// The window as the old program sees it: once the process is dead nothing reaches the machine.
class Host : public queuetest::RecordingHost {
public:
    bool RegisterRunAtLogon(int32_t item) override {
        if (dead) return false;
        return RecordingHost::RegisterRunAtLogon(item);
    }
    bool UnregisterRunAtLogon() override {
        if (dead) return false;
        return RecordingHost::UnregisterRunAtLogon();
    }
    void TerminateApplication() override {
        if (!dead) RecordingHost::TerminateApplication();
    }
    bool dead = false;
};

struct Outcome {
    std::vector<std::string> writes; // the stored state's changes of a run without a kill, in order
    std::map<int32_t, int> starts;   // installer starts per item
    int32_t inFlight = 0;            // the item still at the head of the run when the process died
    bool killed = false;
    bool completedBoxShown = false;
    bool keyLeft = true;
    bool registered = true;
    bool stalled = false;
    int programStarts = 0, logonStarts = 0, handStarts = 0, clicksAgain = 0;
    std::string journal;
    std::string killedAfter; // the value whose write was the last one
    size_t requests = 0;     // made of the server
};

class KillRun {
public:
    explicit KillRun(KillPoint point) : m_point(point), rig(kDisc) {
        for (int32_t item : kItems)
            if (item != kDownloaded) rig.Program(ProgramOf(item));
        for (int32_t item : kItems)
            rig.processes->Tree().SetProgram(ProgramOf(item), Installer(false));
        // The utility's archive is large enough that its download can be caught while it runs.
        std::string filler(96 * 1024, '\0');
        uint32_t seed = 7;
        for (char& c : filler) {
            seed = seed * 1103515245 + 12345;
            c = static_cast<char>(seed >> 16);
        }
        m_zip = kortest::ZipBytes(m_scratch, {{"setup.exe", "MZ util"}, {"data.bin", filler}});
        Serve(point.kind == Kill::InDownload);
        if (point.kind == Kill::InInstall)
            rig.processes->Tree().SetProgram(ProgramOf(point.n), Installer(true));
        // The rig's program is replaced by one whose host knows when the process died and whose
        // main-thread queue can go with it.
        rig.queue.reset();
        rig.core.reset();
        NewProgram();
        kor::SetPendingWriteObserver([this](const char* name) {
            if (m_host.dead) return;
            m_writes.push_back(*name ? name : "(key)");
            if (m_point.kind == Kill::AfterWrite && static_cast<int>(m_writes.size()) == m_point.n) Die(name);
        });
    }
    ~KillRun() { kor::SetPendingWriteObserver(nullptr); }
    KillRun(const KillRun&) = delete;
    KillRun& operator=(const KillRun&) = delete;

    Outcome Play() {
        Outcome out;
        rig.queue->Item1Click(1);
        out.programStarts = 1;
        while (out.programStarts < 8) {
            if (!PumpStart()) {
                out.stalled = true;
                break;
            }
            if (m_host.terminated) break;
            if (m_host.dead) {
                out.killed = true;
                out.inFlight = m_inFlight;
                out.killedAfter = m_killedAfter;
            } else if (!rig.queue->Restarting()) {
                // Idle: nothing stored means the run had ended before; anything else is stuck.
                out.stalled = rig.KeyExists();
                break;
            }
            // The next start: the logon when the program is registered, the user otherwise.
            (m_host.registered ? out.logonStarts : out.handStarts) += 1;
            ++out.programStarts;
            NextStart();
            rig.queue->ResumePendingRun();
            if (rig.Stored(kor::kDriverList).empty() && rig.processes->Tree().Starts().empty()) {
                // Nothing was stored and nothing installed: the user clicks "Install all" again.
                ++out.clicksAgain;
                rig.queue->Item1Click(1);
            }
        }
        Pump([&] { return Idle() && m_main->Pending() == 0; }, 30000);
        for (const kor::ShellStartRequest& s : rig.processes->Tree().Starts())
            ++out.starts[ItemOf(s.file)];
        // Boxes a dead program still "showed" count for nothing.
        const std::vector<std::string> shown = rig.Shown();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == "InstallCompleted" && !(i >= m_deadBoxes.first && i < m_deadBoxes.second))
                out.completedBoxShown = true;
        out.keyLeft = rig.KeyExists();
        out.registered = m_host.registered;
        out.writes = m_writes;
        out.requests = m_server.Requests().size();
        kor::Files().ReadFile(queuetest::kWork + "\\InstallJournal.txt", out.journal);
        return out;
    }

private:
    void Serve(bool slow) {
        kortest::Resource zip{m_zip};
        if (slow) {
            zip.fault = kortest::Fault::Trickle;
            zip.trickleBytes = 512;
            zip.trickleMs = 40;
        }
        m_server.Serve("/files/util.zip", zip);
    }

    // What every start of the program sets up: the server, its tables, the tabs, the choice.
    void Prepare() {
        rig.core->SetServerBase(m_server.Url(""));
        rig.SetTables({{Entry(2, "Audio Driver"), Entry(3, "LAN Driver"), Entry(4, "Chipset Driver"),
                        Entry(5, "Utility", "/files/util.zip"), Entry(6, "Card Reader")}});
        rig.queue->SetTabsItems({{2, 3, 6}, {4, 5}});
        m_host.choose = [](const std::vector<int32_t>& offered, std::vector<int32_t>& items,
                           std::vector<int32_t>& sources) {
            for (int32_t n : offered)
                if (n > 0) {
                    items.push_back(n);
                    sources.push_back(n == kDownloaded ? 2 : 1);
                }
            return true;
        };
    }

    // The process dies (after: the value just written, null for a kill between writes): from now
    // on the machine keeps what it has.
    void Die(const char* after) {
        m_host.dead = true;
        m_deadBoxes.first = rig.Shown().size();
        if (after) m_killedAfter = *after ? after : "(key)";
        auto always = [](const std::string&) { return true; };
        kor::SimRegistry* registry = kor::SimRegistryOf(rig.machine.Get());
        registry->Faults().FailWhen(kor::SimOp::RegistryWrite, always);
        registry->Faults().FailWhen(kor::SimOp::RegistryDelete, always);
        kor::SimFileSystem* files = kor::SimFileSystemOf(rig.machine.Get());
        files->Faults().FailWhen(kor::SimOp::FileWrite, always);
        files->Faults().FailWhen(kor::SimOp::FileDelete, always);
        rig.processes->Faults().FailWhen(kor::SimOp::ProcessStart, always);
        // The installer that started last is in flight when its item still heads the run.
        std::vector<kor::ShellStartRequest> starts = rig.processes->Tree().Starts();
        kor::PendingLists lists(kor::Registry());
        kor::StoredList run;
        if (!starts.empty() && lists.Read(kor::kDriverList, run) && run.Head() == ItemOf(starts.back().file))
            m_inFlight = run.Head();
    }

    // Pumps one program start until it dies, restarts the machine, ends the run or has nothing
    // more to do; false when it hung.
    bool PumpStart() {
        return Pump(
            [&] {
                if (!m_host.dead && m_point.kind == Kill::InDownload && Downloading()) Die(nullptr);
                if (!m_host.dead && m_point.kind == Kill::InInstall && Started(m_point.n)) Die(nullptr);
                return m_host.dead || m_host.terminated || rig.queue->Restarting() ||
                       (Idle() && m_host.buttonsEnabled && m_main->Pending() == 0);
            },
            60000);
    }

    // The download runs and part of the archive has arrived.
    bool Downloading() {
        if ((rig.core->m_Status.load() & 0xFF) != kor::kCoreDownloading) return false;
        return !m_server.Requests().empty() && ++m_downloadPolls > 20;
    }

    bool Started(int32_t item) {
        for (const kor::ShellStartRequest& s : rig.processes->Tree().Starts())
            if (ItemOf(s.file) == item) return true;
        return false;
    }

    // Runs the program's main-thread work until done() holds; false after the time-out.
    bool Pump(const std::function<bool()>& done, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            m_main->RunPending();
            if (done()) return true;
            m_main->WaitForWork(std::chrono::milliseconds(5));
        }
        m_main->RunPending();
        return done();
    }

    bool Idle() { return !(rig.core->m_Status.load() & kor::CORE_BUSY) && rig.core->QueuedBatches() == 0; }

    // A program start: its core worker, queue and main-thread queue.
    void NewProgram() {
        m_main = std::make_unique<kor::MainThreadQueue>();
        kor::CoreOptions options;
        options.completions = m_main.get();
        options.servers.allowUnverified = true;
        rig.core = std::make_unique<kor::TKorNetCore>(options);
        rig.queue = std::make_unique<kor::TInstallQueue>(m_host, *rig.core);
        Prepare();
    }

    // The old program's objects go; a dead one's pending work goes unrun, as the process took it
    // along. A new program starts on the same machine.
    void NextStart() {
        if (!m_host.dead) Pump([&] { return Idle() && m_main->Pending() == 0; }, 30000);
        rig.queue.reset();
        rig.core.reset();
        m_main.reset();
        // A new process reads the configuration afresh.
        rig.config.reset();
        kor::ReleaseConfigReader();
        kor::ProcessObjects().ReleaseAll();
        rig.config = kor::GetConfigReader("C:\\Disc\\Setup.ini");
        kor::SimRegistryOf(rig.machine.Get())->Faults().Clear();
        kor::SimFileSystemOf(rig.machine.Get())->Faults().Clear();
        rig.processes->Faults().Clear();
        if (m_host.dead) {
            m_host.dead = false;
            m_deadBoxes.second = rig.Shown().size();
            if (m_point.kind == Kill::InDownload) Serve(false);
            if (m_point.kind == Kill::InInstall)
                rig.processes->Tree().SetProgram(ProgramOf(m_point.n), Installer(false));
            m_point = KillPoint{};
        }
        NewProgram();
    }

    KillPoint m_point;
    kortest::TempDir m_scratch;
    kortest::FaultServer m_server;
    std::string m_zip;
    Host m_host;
    std::unique_ptr<kor::MainThreadQueue> m_main;

public:
    QueueRig rig;

private:
    std::vector<std::string> m_writes;
    std::string m_killedAfter;
    int32_t m_inFlight = 0;
    int m_downloadPolls = 0;
    std::pair<size_t, size_t> m_deadBoxes{0, 0}; // the boxes shown while the program was dead
};

// What every case must end with.
void ExpectCompleteRun(const KillPoint& point, const Outcome& out) {
    SCOPED_TRACE(point.Name() + (out.killedAfter.empty() ? "" : " (" + out.killedAfter + ")"));
    EXPECT_FALSE(out.stalled);
    EXPECT_EQ(out.killed, point.kind != Kill::None);
    for (int32_t item : kItems) {
        const int expected = item == out.inFlight ? 2 : 1;
        // An installer still running when the program died is waited for by the next start.
        const int programStarts = point.kind == Kill::InInstall && item == point.n ? 1 : expected;
        EXPECT_EQ(out.starts.count(item) ? out.starts.at(item) : 0, programStarts) << "Item_" << item;
        // The journal tells every start of the item's installer and its end.
        const std::string tag = "Item_" + std::to_string(item) + "\tinstall\t";
        int started = 0, done = 0;
        for (size_t at = out.journal.find(tag); at != std::string::npos; at = out.journal.find(tag, at + 1)) {
            const std::string rest = out.journal.substr(at, out.journal.find('\n', at) - at);
            started += rest.find("\tStarted\t") != std::string::npos;
            done += rest.find("\tDone\t") != std::string::npos;
        }
        EXPECT_EQ(started, expected) << "Item_" << item << "\n" << out.journal;
        EXPECT_GE(done, 1) << "Item_" << item << "\n" << out.journal;
    }
    EXPECT_EQ(out.starts.count(0), 0u) << "an installer no item names";
    EXPECT_FALSE(out.keyLeft);
    EXPECT_FALSE(out.registered);
    EXPECT_NE(out.journal.find("\tend\t"), std::string::npos) << out.journal;
    if (out.killed && out.programStarts > 2) {
        EXPECT_NE(out.journal.find("\tresume\t"), std::string::npos);
    }
}

TEST(KillPoints, EveryStepBoundaryOfAnInstallAllRun) {
    // The run without a kill: its writes are the kill points.
    Outcome clean;
    {
        KillRun run({});
        clean = run.Play();
    }
    ExpectCompleteRun({}, clean);
    EXPECT_TRUE(clean.completedBoxShown);
    EXPECT_EQ(clean.logonStarts, 1); // the audio driver's restart
    ASSERT_GT(clean.writes.size(), 10u);

    std::vector<KillPoint> points;
    for (size_t n = 1; n <= clean.writes.size(); ++n)
        points.push_back({Kill::AfterWrite, static_cast<int>(n)});
    points.push_back({Kill::InDownload, kDownloaded});
    for (int32_t item : kItems)
        points.push_back({Kill::InInstall, item});

    // KOR_KILLPOINT=<n> tries only the n-th point (from 0), for a failing case.
    if (const char* only = std::getenv("KOR_KILLPOINT")) {
        const size_t n = std::strtoul(only, nullptr, 10);
        points = n < points.size() ? std::vector<KillPoint>{points[n]} : std::vector<KillPoint>{};
    }
    int withoutBox = 0;
    for (const KillPoint& point : points) {
        Outcome out;
        {
            KillRun run(point);
            out = run.Play();
        }
        ExpectCompleteRun(point, out);
        EXPECT_LE(out.requests, 6u) << point.Name();
        // Only a death after the stored state was deleted at the very end loses the last box.
        if (!out.completedBoxShown) {
            ++withoutBox;
            EXPECT_EQ(point.kind, Kill::AfterWrite);
            EXPECT_EQ(point.n, static_cast<int>(clean.writes.size())) << point.Name();
        }
    }
    std::cout << "[ KILLPOINTS ] " << points.size() << " kill points: " << clean.writes.size()
              << " writes of the stored state, 1 download, " << kItems.size() << " installs; " << withoutBox
              << " ended without the completion box\n";
}

} // namespace
