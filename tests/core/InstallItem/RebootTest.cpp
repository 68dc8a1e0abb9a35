// The restart after the initialisation's own install: the firmware variable the board record
// names is set to 1 through the variable service, then the simulated power button records one
// restart (a test never restarts anything real).
#include "Hardware/HardwareSettings.h"
#include "Hardware/Readwrite.h"
#include "Hardware/Variable.h"
#include "InstallRig.h"
#include "Profile/SimProfile.h"
#include "Survey/OsVersion.h"

namespace {

// A board whose firmware keeps the restart variable at 0 and names it in its record.
const char* const kBoard = R"([ACPI]
SmiCommandPort=0xB2
[Firmware]
Variable.KorRestart={EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}|3|00
[Board]
FirmwareRecord=1
FirmwareModel=KR7 PRO
FirmwareRestartVariable=KorRestart
)";

struct RebootRig {
    explicit RebootRig(const std::string& profile) {
        std::string path = sim.Root().Write("board.ini", profile);
        std::string error;
        EXPECT_TRUE(kor::LoadProfileInto(sim.Get(), path, error)) << error;
        // What the ACPI walk finds in the FADT at start-up.
        kor::SharedHardwareSettings().smiCommandPort = 0xB2;
        sim.Get().clock = std::make_unique<installtest::QuickClock>(std::chrono::milliseconds(1));
    }
    uint32_t Restarts() { return kor::SimPowerOf(sim.Get())->RestartRequests(); }
    // The variable as the firmware keeps it now; empty when it cannot be read.
    std::vector<uint8_t> Variable(uint32_t& attributes) {
        kor::TReadWrite* rw = kor::GetReadWrite(kor::TOsVersion().OsKind);
        std::vector<uint8_t> data(16);
        uint64_t size = data.size();
        if (!rw || !kor::GetVariableService(*rw)->GetVariable("KorRestart", kor::kKorvelVariableGuid, nullptr,
                                                              data.data(), size, attributes))
            return {};
        data.resize(size);
        return data;
    }
    kortest::ScopedSimMachine sim;
};

TEST(RebootAfterInitInstall, SetsTheRestartVariableWithItsAttributesThenRestartsOnce) {
    RebootRig rig(kBoard);
    kortest::LogCapture log;
    kor::RebootAfterInitInstall();
    EXPECT_EQ(rig.Restarts(), 1u);
    uint32_t attributes = 0;
    EXPECT_EQ(rig.Variable(attributes), std::vector<uint8_t>{1});
    EXPECT_EQ(attributes, 3u);
    for (const char* line :
         {"Variable Name ... [KorRestart]", "After GetVariable_Attributes ... [0x00000003]",
          "After GetVariable_Flag ... [0x00000001]", "After SetVariable_Attributes ... [0x00000003]"})
        EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_FALSE(log.Contains("SetVariable ... [Error]"));
}

TEST(RebootAfterInitInstall, NothingAboutTheVariableStopsTheRestart) {
    struct Case {
        const char* name;
        std::string profile;
        const char* logged; // empty: no variable line at all
        bool hardware = true;
    } const cases[] = {
        {"no board record", "[ACPI]\nSmiCommandPort=0xB2\n", ""},
        {"a record naming no variable", "[Board]\nFirmwareRecord=1\n", ""},
        {"no hardware channel", kBoard, "No variable service", false},
        {"the variable is missing",
         std::string(kBoard).replace(std::string(kBoard).find("KorRestart="), 10, "Other"),
         "After SetVariable_Flag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RebootRig rig(c.profile);
        if (!c.hardware) rig.sim.Get().transport.reset();
        kortest::LogCapture log;
        kor::RebootAfterInitInstall();
        EXPECT_EQ(rig.Restarts(), 1u);
        if (*c.logged)
            EXPECT_TRUE(log.Contains(c.logged));
        else
            EXPECT_FALSE(log.Contains("Variable Name"));
    }
}

TEST(RebootNow, RestartsEvenWithoutThePrivilegeButNeverWithoutAPowerFacility) {
    kortest::ScopedSimMachine sim;
    kor::SimPowerOf(sim.Get())->RefusePrivilege(true);
    EXPECT_TRUE(kor::RebootNow());
    EXPECT_EQ(kor::SimPowerOf(sim.Get())->RestartRequests(), 1u);
    sim.Get().power.reset();
    EXPECT_FALSE(kor::RebootNow());
}

} // namespace
