// The connection timer's fetches on the main thread while the worker changes the configuration
// source: both read the support-model catalogue and free the process's copy after use. Meant to
// be run under the address and thread sanitizers too.
#include <gtest/gtest.h>

#include <chrono>

#include "Config/ConfigReader.h"
#include "CoreRig.h"
#include "servers/FaultServer.h"

using kortest::CoreRig;

TEST(CoreSourceChange, TheConnectionFlipsWhileTheSourceChanges) {
    kortest::FaultServer server;
    server.Serve("/downloadsite/setup/Browser.xml", {kortest::kBrowserXml});
    server.Serve("/downloadsite/setup/KV-Z690/Setup.ini", {"[KORInfo]\nSupportLive=1\n"});
    kor::CoreServers settings;
    settings.configServer = settings.supportSite = settings.downloadMirror = server.Url("");
    CoreRig rig(kortest::BoardProfile(kortest::LanDevice(true)), settings);
    ASSERT_TRUE(kor::GetConfigReader(rig.Sim().Put("C:\\Disc\\Setup.ini", "[KORInfo]\nSupportLive=1\n")));
    kor::TKorNetCore& core = rig.Start();
    const std::string work = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup";
    // The catalogue file is fetched once; from then on both threads load it from the disk.
    ASSERT_FALSE(core.GetBrowserXMLFromInternet().empty());

    constexpr int kChanges = 30;
    kor::_CMD change;
    change.m_nCmd = kor::CMD_CHANGE_CONFIG;
    change.m_nParam = 1;
    change.m_szSrc = server.Url("/downloadsite/setup");
    change.m_szDst = work;
    for (int i = 0; i < kChanges; ++i)
        core.PostCommands(&change, 1);

    // What the timer does on every flip of the connection, as fast as the main thread can.
    bool connected = true;
    int ticks = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end &&
           (core.QueuedBatches() != 0 || (core.m_Status.load() & kor::CORE_BUSY))) {
        connected = !connected;
        rig.Network().SetConnected(connected, 0, false);
        core.SetConfigPath(core.GetModelFileFromInternet(work + "\\", "Config", "Setup.ini"));
        core.SetLiveUpdXmlPath(core.GetLiveUpdXMLFromInternet(kortest::kModel));
        rig.Queue().RunPending();
        ++ticks;
    }
    rig.PumpUntil([] { return false; }, 200);
    EXPECT_EQ(core.QueuedBatches(), 0u);
    EXPECT_FALSE(core.m_Status.load() & kor::CORE_BUSY);
    // Every change was answered: the server's copy while connected, a failure while not.
    size_t answers = 0, successes = 0;
    for (const kor::CoreNotice& n : rig.Notices()) {
        if (n.message != kor::WM_CORE_EVENT) continue;
        ++answers;
        if (n.code == kor::UIMSG_CHANGE_CONFIG_SUCCESS) {
            ++successes;
            EXPECT_EQ(n.path, work + "\\Setup.ini");
        } else {
            EXPECT_EQ(n.code, kor::UIMSG_CHANGE_CONFIG_FAIL);
        }
    }
    EXPECT_EQ(answers, static_cast<size_t>(kChanges));
    EXPECT_GT(ticks, 1);
}
