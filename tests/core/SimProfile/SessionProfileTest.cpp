// The [Network], [Trust] and [Prompts] sections: what each key sets in the simulated machine, and
// the warnings for words and numbers the sections do not take.
#include <gtest/gtest.h>

#include "Config/IniFile.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimSession.h"
#include "Profile/SimProfile.h"
#include "Profile/SimSessionProfile.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// A substring match lets a test check a warning by its known start, such as "Flags: above",
// without the rest.
bool HasWarning(const std::vector<std::string>& warnings, const std::string& fragment) {
    for (const std::string& w : warnings)
        if (w.find(fragment) != std::string::npos) return true;
    return false;
}

// Flags are read as hex with or without "0x", so "20" gives 0x20. Connected falls back to the [OS]
// value only when [Network] gives no usable one: "yes" warns and the fallback true is used, while
// "2" warns and leaves it unset. 1FFFFFFFF is too big for 32 bits.
TEST(SessionProfile, NetworkKeysAndTheirWarnings) {
    const struct {
        const char* text;
        std::optional<bool> osConnected;
        std::optional<bool> connected;
        std::optional<uint32_t> flags;
        bool addressChangeFails;
        const char* warning; // nullptr: none
    } cases[] = {
        {"", {}, {}, {}, false, nullptr},
        {"[Network]\nConnected=0\nFlags=20\nAddressChangeFails=1\n", {}, false, 0x20u, true, nullptr},
        {"[Network]\nFlags=0x40\n", {}, {}, 0x40u, false, nullptr},
        // The older [OS] key counts only when [Network] is silent.
        {"", false, false, {}, false, nullptr},
        {"[Network]\nConnected=1\n", false, true, {}, false, nullptr},
        {"[Network]\nConnected=yes\n", true, true, {}, false, "[Network] Connected: not a number: yes"},
        {"[Network]\nConnected=2\n", {}, {}, {}, false, "[Network] Connected: above 1: 2"},
        {"[Network]\nFlags=1FFFFFFFF\n", {}, {}, {}, false, "[Network] Flags: above"},
        {"[Network]\nFlags=0xZZ\n", {}, {}, {}, false, "[Network] Flags: not hex: 0xZZ"},
        {"[Network]\nCable=1\n", {}, {}, {}, false, "[Network] unknown key Cable"},
    };
    for (const auto& c : cases) {
        auto ini = TmiFile::FromText(c.text);
        std::vector<std::string> warnings;
        const SimSessionSpec spec = ParseSessionProfile(*ini, c.osConnected, warnings);
        EXPECT_EQ(spec.connected, c.connected) << c.text;
        EXPECT_EQ(spec.flags, c.flags) << c.text;
        EXPECT_EQ(spec.addressChangeFails, c.addressChangeFails) << c.text;
        if (c.warning) {
            // Exactly one warning is expected, so a bad key must not also raise a second, more
            // general warning.
            EXPECT_EQ(warnings.size(), 1u) << c.text;
            EXPECT_TRUE(HasWarning(warnings, c.warning))
                << c.text << " gave " << ::testing::PrintToString(warnings);
        } else {
            EXPECT_TRUE(warnings.empty()) << c.text << ": " << ::testing::PrintToString(warnings);
        }
    }
}

// Verdict words ignore case and surrounding spaces (" Invalid "). "Trusted" and an empty value
// each warn and are skipped, leaving two verdicts with their paths kept as written. Answers are
// split on commas, trimmed and matched without regard to case, and the empty item is dropped. The
// three warnings are c.exe, d.exe and the Buttons key.
TEST(SessionProfile, TrustVerdictsAndPromptAnswers) {
    auto ini = TmiFile::FromText("[Trust]\n"
                                 "C:\\Down\\a.exe=valid\n"
                                 "C:\\Down\\b.exe= Invalid \n"
                                 "C:\\Down\\c.exe=Trusted\n"
                                 "C:\\Down\\d.exe=\n"
                                 "[Prompts]\n"
                                 "Answers=Retry, retry,,CANCEL,Ok\n"
                                 "Buttons=Retry\n");
    std::vector<std::string> warnings;
    const SimSessionSpec spec = ParseSessionProfile(*ini, {}, warnings);
    ASSERT_EQ(spec.verdicts.size(), 2u);
    EXPECT_EQ(spec.verdicts[0].first, "C:\\Down\\a.exe");
    EXPECT_EQ(spec.verdicts[0].second, SignatureVerdict::Valid);
    EXPECT_EQ(spec.verdicts[1].second, SignatureVerdict::Invalid);
    EXPECT_EQ(spec.answers, (std::vector<int32_t>{kAnswerRetry, kAnswerRetry, kAnswerCancel, kAnswerOk}));
    EXPECT_EQ(warnings.size(), 3u) << ::testing::PrintToString(warnings);
    auto questions = TmiFile::FromText("[Prompts]\nAnswers=yes, NO, Abort,ignore\n");
    std::vector<std::string> none;
    EXPECT_EQ(ParseSessionProfile(*questions, {}, none).answers,
              (std::vector<int32_t>{kAnswerYes, kAnswerNo, kAnswerAbort, kAnswerIgnore}));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(HasWarning(warnings, "[Trust] C:\\Down\\c.exe: not a verdict"));
    EXPECT_TRUE(HasWarning(warnings, "[Trust] C:\\Down\\d.exe: not a verdict"));
    EXPECT_TRUE(HasWarning(warnings, "[Prompts] unknown key Buttons"));

    // One bad word drops the whole script.
    auto bad = TmiFile::FromText("[Prompts]\nAnswers=Retry,Later,Cancel\n");
    warnings.clear();
    EXPECT_TRUE(ParseSessionProfile(*bad, {}, warnings).answers.empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("not an answer (Ok, Cancel, Retry, Yes, No, Abort, Ignore): Later"),
              std::string::npos)
        << warnings[0];
}

// The lines end in CRLF. [Network] Connected=0 overrides [OS] Connected=1. The [Trust] key is
// written in another case than the [Files] entry it must match.
const char* const kSessionProfile = "[OS]\r\nConnected=1\r\n"
                                    "[Files]\r\nC:\\Down\\listed.exe=\r\nC:\\Down\\plain.exe=\r\n"
                                    "[Network]\r\nConnected=0\r\nAddressChangeFails=1\r\n"
                                    "[Trust]\r\nc:\\down\\LISTED.exe=Invalid\r\n"
                                    "[Prompts]\r\nAnswers=Retry,Retry\r\n";

TEST(SessionProfile, LoadedIntoTheSimulatedMachine) {
    kortest::TempDir dir;
    const std::string path = dir.Write("pc.ini", kSessionProfile);
    kortest::ScopedSimMachine sim;
    kortest::LogCapture log;
    std::string error;
    ASSERT_TRUE(LoadProfileInto(sim.Get(), path, error)) << error;
    EXPECT_FALSE(log.Contains("Machine profile warning")) << ::testing::PrintToString(log.Lines());

    uint32_t flags = 0;
    // There is no Flags key, yet the disconnected machine reports 0x10. Arming fails because
    // AddressChangeFails=1.
    EXPECT_FALSE(sim.Get().Network()->IsConnected(flags));
    EXPECT_EQ(flags, 0x10u);
    EXPECT_FALSE(sim.Get().Network()->ArmAddressChange());

    ITrust& trust = *sim.Get().Trust();
    // listed.exe takes its [Trust] verdict. plain.exe is in [Files] with no verdict, so it is
    // Unsigned, and missing.exe is in neither, so it is Unknown.
    EXPECT_EQ(trust.VerifySignature("C:\\Down\\listed.exe"), SignatureVerdict::Invalid);
    EXPECT_EQ(trust.VerifySignature("C:\\Down\\plain.exe"), SignatureVerdict::Unsigned);
    EXPECT_EQ(trust.VerifySignature("C:\\Down\\missing.exe"), SignatureVerdict::Unknown);

    PromptRequest box;
    box.buttons = kPromptRetryCancel;
    IPrompts& prompts = *sim.Get().Prompts();
    EXPECT_EQ(prompts.Show(box), kAnswerRetry);
    EXPECT_EQ(prompts.Show(box), kAnswerRetry);
    // With both scripted Retry answers used, a Retry/Cancel box falls back to Cancel, and all
    // three boxes are recorded.
    EXPECT_EQ(prompts.Show(box), kAnswerCancel); // the script is used up
    EXPECT_EQ(SimPromptsOf(sim.Get())->Shown().size(), 3u);
}

// With no [Network], [Trust] or [Prompts] sections, the machine stays connected with flags 0x12
// and arming works. The arm made by that check is then cancelled.
TEST(SessionProfile, WithoutTheSectionsTheMachineKeepsItsDefaults) {
    kortest::TempDir dir;
    const std::string path = dir.Write("pc.ini", "[OS]\r\nMajor=10\r\n");
    kortest::ScopedSimMachine sim;
    std::string error;
    ASSERT_TRUE(LoadProfileInto(sim.Get(), path, error)) << error;
    uint32_t flags = 0;
    EXPECT_TRUE(sim.Get().Network()->IsConnected(flags));
    EXPECT_EQ(flags, 0x12u);
    EXPECT_TRUE(sim.Get().Network()->ArmAddressChange());
    sim.Get().Network()->CancelAddressChange();
}

} // namespace
