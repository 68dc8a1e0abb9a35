// What only the simulated network state, power and prompts do: a state change wakes the waiter,
// the failure switches, and the record of restarts and boxes that tests read back.
#include <gtest/gtest.h>

#include <future>

#include "Platform/Sim/SimSession.h"

using namespace kor;

namespace {

// The waiter blocks on another thread until SetConnected, which reports the change by default,
// wakes it. One arming gives one wake, so the second wait times out after 10 ms and returns false.
TEST(SimSession, StateChangeWakesTheArmedWaiterOnce) {
    SimNetworkState network;
    ASSERT_TRUE(network.ArmAddressChange());
    auto waiter = std::async(std::launch::async, [&] { return network.WaitAddressChange(10000); });
    network.SetConnected(false, 0x10);
    EXPECT_TRUE(waiter.get());
    EXPECT_FALSE(network.WaitAddressChange(10)) << "used up until armed again";

    // A change made silently, or before arming, does not fire.
    ASSERT_TRUE(network.ArmAddressChange());
    // The third argument false changes the state without waking a waiter, yet IsConnected sees the
    // new state and flags 0x12. Queries() counts that single IsConnected call.
    network.SetConnected(true, 0x12, false);
    EXPECT_FALSE(network.WaitAddressChange(10));
    uint32_t flags = 0;
    EXPECT_TRUE(network.IsConnected(flags));
    EXPECT_EQ(flags, 0x12u);
    EXPECT_EQ(network.Queries(), 1u);

    network.FailArming(true);
    EXPECT_FALSE(network.ArmAddressChange());
}

// The privilege name is matched without regard to case. A refused privilege does not stop
// RestartNow, and each request is counted, giving 2.
TEST(SimSession, PowerRefusalAndRestartRecord) {
    SimPower power;
    EXPECT_TRUE(power.EnablePrivilege("SESHUTDOWNPRIVILEGE"));
    power.RefusePrivilege(true);
    EXPECT_FALSE(power.EnablePrivilege("SeShutdownPrivilege"));
    EXPECT_TRUE(power.RestartNow());
    EXPECT_TRUE(power.RestartNow());
    EXPECT_EQ(power.RestartRequests(), 2u);
}

// The queued Ok is used first. Unscripted boxes then answer Cancel for Ok/Cancel, Ok for Ok, No
// for Yes/No, and Abort for Abort/Retry/Ignore. Shown() records all five boxes.
TEST(SimSession, UnscriptedBoxesEndWithCancelOrOk) {
    SimPrompts prompts;
    PromptRequest box;
    box.buttons = kPromptOkCancel;
    prompts.QueueAnswer(kAnswerOk);
    EXPECT_EQ(prompts.Show(box), kAnswerOk);
    EXPECT_EQ(prompts.Show(box), kAnswerCancel);
    box.buttons = kPromptOk;
    EXPECT_EQ(prompts.Show(box), kAnswerOk);
    box.buttons = kPromptYesNo;
    EXPECT_EQ(prompts.Show(box), kAnswerNo);
    box.buttons = kPromptAbortRetryIgnore;
    EXPECT_EQ(prompts.Show(box), kAnswerAbort);
    EXPECT_EQ(prompts.Shown().size(), 5u);
}

// Verdicts are looked up without regard to case. With no file check set, an unlisted file is
// Unsigned; once a check returns false it is Unknown. A listed path keeps its verdict whatever the
// check says.
TEST(SimSession, TrustVerdictsIgnoreLetterCase) {
    SimTrust trust;
    trust.SetVerdict("C:\\Down\\Setup.exe", SignatureVerdict::Valid);
    EXPECT_EQ(trust.VerifySignature("c:\\down\\SETUP.EXE"), SignatureVerdict::Valid);
    EXPECT_EQ(trust.VerifySignature("C:\\Down\\other.exe"), SignatureVerdict::Unsigned)
        << "no file check set";
    trust.SetFileCheck([](const std::string&) { return false; });
    EXPECT_EQ(trust.VerifySignature("C:\\Down\\other.exe"), SignatureVerdict::Unknown);
    EXPECT_EQ(trust.VerifySignature("C:\\Down\\Setup.exe"), SignatureVerdict::Valid) << "listed wins";
}

} // namespace
