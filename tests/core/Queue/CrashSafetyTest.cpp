// The machine goes down at every step of an install-all run: after each write of the pending
// state (and so during each download, extraction and install that follows one). The program is
// then started again as the logon would, as often as the run restarts the machine. Every item
// must be installed, and only the one whose install was in flight may be installed twice.
#include "../Core/CoreRig.h"
#include "QueueRig.h"
#include "servers/FaultServer.h"

namespace {

using queuetest::Entry;
using queuetest::QueueRig;

// The registry of a machine that dies after a number of writes: later writes never reach it.
class DyingRegistry : public kor::IRegistry {
public:
    DyingRegistry(std::unique_ptr<kor::IRegistry> inner, int writesLeft)
        : m_inner(std::move(inner)), m_writesLeft(writesLeft) {}
    bool Dead() const { return m_writesLeft <= 0 && m_counting; }
    // Runs once, at the write after which the machine dies.
    std::function<void()> onDeath;
    void Revive() { m_counting = false; }
    int Writes() const { return m_writes; }

    bool KeyExists(kor::Hive h, const std::string& k, kor::RegView v) override {
        return m_inner->KeyExists(h, k, v);
    }
    bool CreateKey(kor::Hive h, const std::string& k, kor::RegView v, bool vol) override {
        return Allow() && m_inner->CreateKey(h, k, v, vol);
    }
    bool ReadValue(kor::Hive h, const std::string& k, const std::string& n, kor::RegView v,
                   kor::RegValue& out) override {
        return m_inner->ReadValue(h, k, n, v, out);
    }
    bool WriteValue(kor::Hive h, const std::string& k, const std::string& n, kor::RegView v,
                    const kor::RegValue& value) override {
        return Allow() && m_inner->WriteValue(h, k, n, v, value);
    }
    bool DeleteValue(kor::Hive h, const std::string& k, const std::string& n, kor::RegView v) override {
        return Allow() && m_inner->DeleteValue(h, k, n, v);
    }
    bool DeleteKeyTree(kor::Hive h, const std::string& k, kor::RegView v) override {
        return Allow() && m_inner->DeleteKeyTree(h, k, v);
    }
    std::vector<std::string> SubKeys(kor::Hive h, const std::string& k, kor::RegView v) override {
        return m_inner->SubKeys(h, k, v);
    }
    std::vector<std::string> ValueNames(kor::Hive h, const std::string& k, kor::RegView v) override {
        return m_inner->ValueNames(h, k, v);
    }
    bool Flush(kor::Hive h, const std::string& k, kor::RegView v) override { return m_inner->Flush(h, k, v); }

private:
    bool Allow() {
        ++m_writes;
        if (!m_counting) return true;
        const bool allowed = m_writesLeft-- > 0;
        if (m_writesLeft == 0 && onDeath) onDeath();
        return allowed;
    }
    std::unique_ptr<kor::IRegistry> m_inner;
    int m_writesLeft;
    int m_writes = 0;
    bool m_counting = true;
};

const char* const kDisc =
    "[Item_1]\nTitle=Install All\nType=InstallAll\nInstallCmd=INSTALLALL\nSilent=1\nSelect=1\n"
    "[Item_2]\nTitle=Audio Driver\nSilent=1\nReboot=1\nSilentCmd=Drivers\\Audio\\setup.exe\n"
    "[Item_3]\nTitle=LAN Driver\nSilent=1\nSilentCmd=Drivers\\LAN\\setup.exe\n"
    "[Item_5]\nTitle=Graphics Driver\nSilent=1\nZipFile=gfx.zip\nSilentCmd=setup.exe\n"
    "[Item_6]\nTitle=Utility\nSilent=1\nSilentCmd=setup.exe\n";

struct Outcome {
    std::vector<std::string> ledger; // installers started by the runs that lived on
    int writes = 0;                  // pending-state writes of the whole run
    std::string inFlight;            // the program running when the machine died
};

// One run that dies after `writes` writes (never, for a large number) and its resumes.
Outcome RunDyingAfter(int writes) {
    QueueRig rig(kDisc);
    auto registry = std::make_unique<DyingRegistry>(std::move(rig.machine.Get().registry), writes);
    DyingRegistry* dying = registry.get();
    rig.machine.Get().registry = std::move(registry);
    kortest::TempDir scratch;
    rig.Program("C:\\Disc\\Drivers\\Audio\\setup.exe");
    rig.Program("C:\\Disc\\Drivers\\LAN\\setup.exe");
    rig.machine.Put("C:\\Disc\\gfx.zip", kortest::ZipBytes(scratch, {{"setup.exe", "MZ gfx"}}));
    kortest::FaultServer server;
    server.Serve("/files/util.zip", {kortest::ZipBytes(scratch, {{"setup.exe", "MZ util"}})});
    rig.tables = {{Entry(2, "Audio Driver"), Entry(3, "LAN Driver"), Entry(5, "Graphics Driver"),
                   Entry(6, "Utility", "/files/util.zip")}};
    rig.Restart(); // the queue over the dying registry
    rig.core->SetServerBase(server.Url(""));
    rig.queue->SetTabsItems({{2, 3, 5, 6}});
    rig.host.choose = queuetest::ChooseAll({6});
    auto starts = [&] {
        std::vector<std::string> out;
        for (const kor::ShellStartRequest& s : rig.processes->Tree().Starts())
            out.push_back(s.file);
        return out;
    };
    const std::map<int32_t, std::string> programs = {{2, "C:\\Disc\\Drivers\\Audio\\setup.exe"},
                                                     {3, "C:\\Disc\\Drivers\\LAN\\setup.exe"},
                                                     {5, queuetest::kWork + "\\Graphics Driver\\setup.exe"},
                                                     {6, queuetest::kWork + "\\Utility\\setup.exe"}};
    Outcome outcome;
    size_t seen = 0, atDeath = SIZE_MAX;
    dying->onDeath = [&] {
        atDeath = starts().size();
        // In flight: the item the stored run still begins with, when its installer had started.
        std::vector<int32_t> head = rig.Stored(kor::kDriverList);
        if (!head.empty() && programs.count(head[0]) && atDeath > 0 &&
            starts()[atDeath - 1] == programs.at(head[0]))
            outcome.inFlight = programs.at(head[0]);
    };
    rig.queue->Item1Click(1);
    for (int start = 0; start < 8; ++start) {
        rig.PumpUntil([&] { return dying->Dead() || rig.host.terminated || rig.queue->Restarting(); });
        const bool died = dying->Dead();
        // What a dead program would still have done never happened: let it end, then forget it.
        rig.Settle();
        std::vector<std::string> now = starts();
        const size_t until = died ? std::min(atDeath, now.size()) : now.size();
        outcome.ledger.insert(outcome.ledger.end(), now.begin() + static_cast<long>(seen),
                              now.begin() + static_cast<long>(std::max(seen, until)));
        seen = now.size();
        if (died) {
            dying->Revive();
            rig.host.terminated = false;
        }
        if (rig.host.terminated) break;
        // The next start: the logon's, or the user's when no run had been stored yet.
        rig.Restart();
        rig.core->SetServerBase(server.Url(""));
        rig.queue->SetTabsItems({{2, 3, 5, 6}});
        if (rig.Stored(kor::kDriverList).empty())
            rig.queue->Item1Click(1);
        else
            rig.queue->ResumePendingRun();
    }
    EXPECT_TRUE(rig.host.terminated);
    EXPECT_FALSE(rig.KeyExists());
    outcome.writes = dying->Writes();
    return outcome;
}

TEST(CrashSafety, AMachineThatDiesAfterAnyWriteStillFinishesTheRun) {
    const Outcome whole = RunDyingAfter(1000000);
    ASSERT_EQ(whole.ledger.size(), 4u) << ::testing::PrintToString(whole.ledger);
    int tried = 0;
    for (int k = 1; k < whole.writes; ++k, ++tried) {
        SCOPED_TRACE("the machine dies after write " + std::to_string(k));
        const Outcome o = RunDyingAfter(k);
        std::map<std::string, int> count;
        for (const std::string& s : o.ledger)
            ++count[s];
        EXPECT_EQ(count.size(), 4u) << ::testing::PrintToString(o.ledger);
        for (const auto& [program, n] : count)
            EXPECT_TRUE(n == 1 || (n == 2 && program == o.inFlight)) << program << " ran " << n << " times";
    }
    RecordProperty("KillPoints", tried);
    std::printf("kill points tried: %d\n", tried);
}

} // namespace
