// The wait rule an install fills from its item: the keys of its mode, and the process named for
// that mode in WExeNS.
#include "InstallRig.h"

namespace {

using installtest::InstallRig;

// One row: the WExeNS text (empty means the key is absent), the mode, and the IsWait and WaitExe
// values expected for that mode.
struct NameCase {
    const char* names; // WExeNS; empty: absent
    int32_t mode;
    bool isWait;
    const char* waitExe;
};

// In the rows, the first WExeNS entry names the normal mode's process and the second names the
// silent and prerequisite modes' process. A {NORMAL} entry, in any case, names no process, and a
// single entry serves every mode. Names come back in upper case.
TEST(GetInstallMethodParams, TheProcessNamedForTheMode) {
    const NameCase cases[] = {
        {"{NORMAL},SETUPX.EXE", kor::kInstallNormal, false, ""},
        {"{NORMAL},SETUPX.EXE", kor::kInstallPrerequisite, false, ""},
        {"{NORMAL},setupx.exe", kor::kInstallSilent, true, "SETUPX.EXE"},
        {"inst.exe,{normal}", kor::kInstallNormal, true, "INST.EXE"},
        {"inst.exe,{normal}", kor::kInstallSilent, false, ""},
        // One entry names the process for every mode.
        {"inst.exe", kor::kInstallSilent, true, "INST.EXE"},
        // An empty entry names no process: "contains nothing" would match any process at all.
        {",inst.exe", kor::kInstallNormal, false, ""},
        {"", kor::kInstallSilent, false, ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " mode " + std::to_string(c.mode));
        InstallRig rig("");
        // With no names the config text is empty, so item 7 has no section at all.
        auto config = kor::TmiFile::FromText(*c.names ? std::string("[Item_7]\nWExeNS=") + c.names : "");
        // Both fields are preloaded so the rows also show that every call overwrites IsWait and
        // WaitExe, including calls that name no process.
        rig.core->m_InstallMethodParams.WaitExe = "LEFTOVER";
        rig.core->m_InstallMethodParams.IsWait = true;
        kor::InstallMethodParams& p = kor::GetInstallMethodParams(*rig.core, *config, 7, c.mode);
        // The call returns the core's own m_InstallMethodParams, not a separate copy.
        EXPECT_EQ(&p, &rig.core->m_InstallMethodParams);
        EXPECT_EQ(p.IsWait, c.isWait);
        EXPECT_EQ(p.WaitExe, c.waitExe);
    }
}

// The normal mode reads WProcNum, WTime and ForceWait; the silent and prerequisite modes read the
// S-prefixed keys. RebootDelay comes from SRebootDelay in every mode, so normal also gets 12. An
// empty item gets ProcNum 3, TimeOut -1, HasTimeOut 0 and RebootDelay 0. HasTimeOut is 1 for
// WTime=30 and 0 for -1.
TEST(GetInstallMethodParams, EachModeReadsItsOwnKeys) {
    InstallRig rig("");
    auto config = kor::TmiFile::FromText("[Item_7]\nWProcNum=5\nWTime=30\nForceWait=1\n"
                                         "SWProcNum=6\nSWTime=-1\nSForceWait=0\nSRebootDelay=12\n"
                                         "[Item_8]\n");
    struct Case {
        int32_t item, mode, procNum, timeOut, hasTimeOut;
        bool forceWait;
        int32_t rebootDelay;
    } const cases[] = {
        {7, kor::kInstallNormal, 5, 30, 1, true, 12},
        {7, kor::kInstallSilent, 6, -1, 0, false, 12},
        {7, kor::kInstallPrerequisite, 6, -1, 0, false, 12},
        {8, kor::kInstallNormal, 3, -1, 0, false, 0}, // the defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " mode " + std::to_string(c.mode));
        const kor::InstallMethodParams& p = kor::GetInstallMethodParams(*rig.core, *config, c.item, c.mode);
        EXPECT_EQ(p.ProcNum, c.procNum);
        EXPECT_EQ(p.TimeOut, c.timeOut);
        EXPECT_EQ(p.HasTimeOut, c.hasTimeOut);
        EXPECT_EQ(p.ForceWait, c.forceWait);
        EXPECT_EQ(p.RebootDelay, c.rebootDelay);
    }
    // Without an InstallMethod key the method reads as 0.
    EXPECT_EQ(kor::ReadInstallMethod(*config, 7), 0);
    EXPECT_EQ(kor::ReadInstallMethod(*kor::TmiFile::FromText("[Item_7]\nInstallMethod=2\n"), 7), 2);
}

TEST(GetInstallMethodParams, LogLines) {
    InstallRig rig("");
    // The space after the comma is dropped, as the expected log line "{NORMAL},setupx.exe" shows.
    auto config = kor::TmiFile::FromText("[Item_7]\nWExeNS={NORMAL}, setupx.exe\n[Item_8]\n");
    kortest::LogCapture log;
    kor::GetInstallMethodParams(*rig.core, *config, 7, kor::kInstallSilent);
    kor::GetInstallMethodParams(*rig.core, *config, 8, kor::kInstallSilent);
    const std::vector<std::string> expected = {
        "====Enter GetInstallMethodParams Func====", "Item = 7", "Mode = 1", "WExeNS = {NORMAL},setupx.exe",
        "IsWait = 1", "WaitExe = SETUPX.EXE", "====Leave GetInstallMethodParams Func====",
        // Without WExeNS only the two frame lines.
        "====Enter GetInstallMethodParams Func====", "====Leave GetInstallMethodParams Func===="};
    // The whole log is compared line for line, so any added, missing or reordered line fails the
    // test.
    EXPECT_EQ(log.Lines(), expected);
}

} // namespace
