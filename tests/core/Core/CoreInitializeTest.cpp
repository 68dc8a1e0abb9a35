// The start-up initialisation: each way it can end, offline and online, against the simulated
// machine and a local HTTP server.
#include <gtest/gtest.h>

#include "Config/ConfigReader.h"
#include "CoreRig.h"
#include "Platform/Sim/SimParts.h"
#include "servers/FaultServer.h"

using kor::CoreNotice;
using kor::WM_CORE_EVENT;
using kor::WM_CORE_STATUS;
using kortest::BoardProfile;
using kortest::CoreRig;
using kortest::LanDevice;

namespace {

// Setup.ini text that turns on the live path; the first offline case uses a file without this key
// and checks that the network is never queried.
constexpr const char* kLiveSetup = "[KORInfo]\nSupportLive=1\n";

// The notices of a run until its end, as "<message>:<code>:<lParam>" texts.
std::vector<std::string> Trace(const CoreRig& rig) {
    std::vector<std::string> out;
    // Any message other than WM_CORE_EVENT is labelled status, so expectations compare against
    // plain texts such as event:2:0 rather than raw message values.
    for (const CoreNotice& n : rig.Notices())
        out.push_back(std::string(n.message == WM_CORE_EVENT ? "event:" : "status:") +
                      std::to_string(n.code) + ":" + std::to_string(n.lParam));
    return out;
}

// True once any event notice, or any notice whose code is UIMSG_INIT_DONE, has arrived. The tests
// pump until this holds and then check that nothing follows, so either kind of notice counts as
// the end.
bool Ended(const CoreRig& rig) {
    for (const CoreNotice& n : rig.Notices())
        if (n.message == WM_CORE_EVENT || n.code == kor::UIMSG_INIT_DONE) return true;
    return false;
}

} // namespace

// Each case builds a fresh rig, so no simulated files, prompts or opened configuration carry over,
// and each run must produce exactly one notice: its ending.
TEST(CoreInitialize, OfflineEndings) {
    struct Case {
        const char* name;
        std::string profile;
        std::vector<std::pair<std::string, std::string>> files; // Windows path, content
        std::string openedConfig;                               // a configuration opened before the start
        std::string last;                                       // the run's last notice
        // Whether the rig's prompt log must be non-empty after the run; only the cable-out case
        // expects a prompt.
        bool prompted;
    } cases[] = {
        {"no SupportLive: done at once, no network test",
         BoardProfile(),
         {{"C:\\Disc\\Setup.ini", "[Config]\n"}},
         "",
         "status:4:1",
         false},
        {"offline without Setup.ini beside the program",
         BoardProfile(),
         {{"C:\\Other\\Setup.ini", kLiveSetup}},
         "C:\\Other\\Setup.ini",
         "event:2:0",
         false},
        {"offline with CD resources: the window shows",
         BoardProfile(),
         {{"C:\\Disc\\Setup.ini", kLiveSetup}, {"C:\\Disc\\CDResource\\a.bmp", "BM"}},
         "",
         "status:4:1",
         false},
        {"offline, no LAN driver, no archive",
         BoardProfile(LanDevice(false)),
         {{"C:\\Disc\\Setup.ini", kLiveSetup}},
         "",
         "event:1:0",
         false},
        {"offline, archive but no LAN Driver item",
         BoardProfile(LanDevice(false)),
         {{"C:\\Disc\\Setup.ini", kLiveSetup}, {"C:\\Disc\\LANDRIVER.ZIP", "PK"}},
         "",
         "event:4:0",
         false},
        {"driver ready, cable out, the user cancels",
         BoardProfile(LanDevice(true)),
         {{"C:\\Disc\\Setup.ini", kLiveSetup}},
         "",
         "event:1:1",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile decides whether the board has a network adapter at all and whether its
        // driver class is set; LanDevice(true) adds the class line.
        CoreRig rig(c.profile);
        // Files are put in place before Start, since the worker is built there and reads them
        // during initialisation.
        for (const auto& [path, content] : c.files)
            rig.Sim().Put(path, content);
        // A non-empty path is opened as the process's configuration first, so the second case
        // starts from C:\Other instead of the disc copy.
        if (!c.openedConfig.empty()) {
            ASSERT_TRUE(kor::GetConfigReader(c.openedConfig));
        }
        // Every case here runs with the simulated network disconnected.
        rig.Network().SetConnected(false, 0, false);
        kor::TKorNetCore& core = rig.Start();
        // Initialisation runs on the worker; its notices only reach the rig's list when PumpUntil
        // runs the queue.
        core.PostInitialize();
        ASSERT_TRUE(rig.PumpUntil([&] { return Ended(rig); }));
        rig.PumpUntil([] { return false; }, 100); // nothing may follow the end
        std::vector<std::string> trace = Trace(rig);
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back(), c.last);
        // One notice only: the ending, with no progress notices before it on these offline paths.
        EXPECT_EQ(trace.size(), 1u);
        EXPECT_EQ(!rig.Prompts().Shown().empty(), c.prompted);
        // This selects only the first case. The CD-resource case also ends with status:4:1 but has
        // two files, so it is not required to skip the network.
        if (c.last == "status:4:1" && c.files.size() == 1) {
            EXPECT_EQ(rig.Network().Queries(), 0u);
        }
    }
}

// Two queued Retry answers plus ConnectAtQuery(3) mean the prompt appears, the first retry still
// fails, and the second retry finds the connection.
TEST(CoreInitialize, TheReconnectPromptRetriesUntilConnected) {
    kortest::FaultServer server; // knows no file
    kor::CoreServers settings;
    // All three addresses point at the empty server, so once connected every fetch fails and the
    // run ends with event:2:0, as checked last.
    settings.configServer = settings.supportSite = settings.downloadMirror = server.Url("");
    CoreRig rig(BoardProfile(LanDevice(true)), settings);
    rig.Sim().Put("C:\\Disc\\Setup.ini", kLiveSetup);
    rig.Network().SetConnected(false, 0, false);
    rig.Network().ConnectAtQuery(3); // the first retry still finds no connection
    rig.Prompts().QueueAnswer(kor::kAnswerRetry);
    rig.Prompts().QueueAnswer(kor::kAnswerRetry);
    kor::TKorNetCore& core = rig.Start();
    core.PostInitialize();
    ASSERT_TRUE(rig.PumpUntil([&] { return Ended(rig); }));
    auto shown = rig.Prompts().Shown();
    // Two prompts: the first one and the one after the first failed retry; the successful second
    // retry shows nothing more.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "LAN Driver is ready, please check the network cable is properly plugged in.\n"
                             "Click retry to reconnect or cancel to exit.");
    EXPECT_EQ(shown[0].caption, "KorSetup");
    EXPECT_EQ(shown[0].buttons, kor::kPromptRetryCancel);
    EXPECT_EQ(shown[0].icon, kor::kPromptWarning);
    EXPECT_TRUE(shown[0].serviceNotification);
    // Online now, the sequence goes on to the servers, which do not exist here.
    EXPECT_EQ(Trace(rig).back(), "event:2:0");
}

// The maker's servers for the board, served locally.
struct Servers {
    kortest::FaultServer http;
    // Only the download mirror sits under /mirror; the configuration server and support site share
    // the root, where the tests serve /downloadsite and /support paths.
    kor::CoreServers Settings() const {
        kor::CoreServers s;
        s.downloadMirror = http.Url("/mirror");
        s.configServer = http.Url("");
        s.supportSite = http.Url("");
        return s;
    }
};

using kortest::kBrowserXml;

// Serves the catalogue, the board's Setup.ini, a language file, a resource archive and the
// live-update answer; the run must end with the single status:4:1 notice and leave every fetched
// file in place.
TEST(CoreInitialize, OnlineFetchesTheBoardsFilesAndEnds) {
    Servers servers;
    kortest::TempDir scratch;
    servers.http.Serve("/downloadsite/setup/Browser.xml", {kBrowserXml});
    servers.http.Serve("/downloadsite/setup/KV-Z690/Setup.ini",
                       {"[KORInfo]\nSupportLive=1\n[Config]\nServer=1\n"});
    // Served as Lang_de.txt, while the disc Setup.ini maps language 0409, the profile's
    // LanguageId, to Lang_de.ini; the test expects the .ini name beside the disc copy afterwards.
    servers.http.Serve("/downloadsite/setup/KV-Z690/Lang_de.txt", {"[StringTable]\nA=B\n"});
    // The archive's CDResource/Back.bmp entry is expected unpacked below C:\Disc with its content
    // unchanged.
    servers.http.Serve("/downloadsite/setup/KV-Z690/CDRes.zip",
                       {kortest::ZipBytes(scratch, {{"CDResource/Back.bmp", "BM-BACK"}})});
    servers.http.Serve("/support/LiveUpdate.asp?Model=KV-Z690", {"<LiveUpdate/>"});
    // Log lines are captured here and printed only if an expectation has failed.
    kortest::LogCapture log;
    CoreRig rig(BoardProfile(LanDevice(true)), servers.Settings());
    rig.Sim().Put("C:\\Disc\\Setup.ini", std::string(kLiveSetup) + "[OSLanguage]\n0409=German=Lang_de.ini\n");
    kor::TKorNetCore& core = rig.Start();
    core.PostInitialize();
    ASSERT_TRUE(rig.PumpUntil([&] { return Ended(rig); }));
    EXPECT_EQ(Trace(rig), (std::vector<std::string>{"status:4:1"}));
    if (HasFailure())
        for (const std::string& line : log.Lines())
            std::printf("%s\n", line.c_str());
    // The simulated user's downloads folder plus KorSetup; the fetched Setup.ini and the model's
    // live-update XML are expected there.
    const std::string work = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup";
    EXPECT_EQ(core.ConfigPath(), work + "\\Setup.ini");
    EXPECT_TRUE(kor::Files().FileExists(work + "\\Setup.ini"));
    EXPECT_TRUE(kor::Files().FileExists("C:\\Disc\\Lang_de.ini"));
    std::string back;
    EXPECT_TRUE(kor::Files().ReadFile("C:\\Disc\\CDResource\\Back.bmp", back));
    EXPECT_EQ(back, "BM-BACK");
    EXPECT_EQ(core.LiveUpdXmlPath(), work + "\\KV-Z690.xml");
    // After a successful start the status word returns to CORE_IDLE and its text reads Idle.
    EXPECT_EQ(core.m_Status.load(), kor::CORE_IDLE);
    EXPECT_EQ(core.StatusText(), "Idle");
}

// Each case breaks one fetch. The run must still end with event:2:0, and the worker must then take
// a further command, which shows that the failure left it free.
TEST(CoreInitialize, BadServerAnswersEndInConfigNotFound) {
    kortest::TempDir scratch;
    const std::string goodZip = kortest::ZipBytes(scratch, {{"CDResource/a.txt", std::string(4000, 'a')}});
    // Serves the valid archive but drops the connection halfway through its bytes.
    kortest::Resource cut{goodZip, kortest::Fault::CutAfter};
    cut.cutAt = goodZip.size() / 2;
    cut.cutCount = 100; // every attempt is cut
    struct Case {
        const char* name;
        std::string browser; // empty: 404
        kortest::Resource archive;
    } cases[] = {
        {"catalogue missing", "", {"x"}},
        {"HTML instead of the catalogue", "<html><body>Maintenance</body></html>", {"x"}},
        {"truncated resource archive", kBrowserXml, {"PK\x03\x04truncated"}},
        {"connection dropped mid-transfer", kBrowserXml, cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Servers servers;
        if (!c.browser.empty()) servers.http.Serve("/downloadsite/setup/Browser.xml", {c.browser});
        servers.http.Serve("/downloadsite/setup/KV-Z690/CDRes.zip", c.archive);
        CoreRig rig(BoardProfile(LanDevice(true)), servers.Settings());
        rig.Sim().Put("C:\\Disc\\Setup.ini", kLiveSetup);
        kor::TKorNetCore& core = rig.Start();
        core.PostInitialize();
        // The time-out is twice the 10 s default, leaving room for repeated attempts on the cut
        // archive.
        ASSERT_TRUE(rig.PumpUntil([&] { return Ended(rig); }, 20000));
        EXPECT_EQ(Trace(rig).back(), "event:2:0");
        // The worker takes the next command.
        kor::_CMD next;
        next.m_nCmd = kor::CMD_CHANGE_CONFIG;
        next.m_szDst = "C:\\Disc\\Setup.ini";
        // The disc copy exists and no source is set, so this change must succeed with the disc
        // path.
        core.PostCommands(&next, 1);
        EXPECT_EQ(rig.WaitNotice(WM_CORE_EVENT, kor::UIMSG_CHANGE_CONFIG_SUCCESS).path,
                  "C:\\Disc\\Setup.ini");
    }
}

// Offline without a LAN driver: the disc's archive is unpacked and its installer run once per
// start from the disc. Whatever goes wrong, and on the restarted start, the window opens offline
// and says why instead of starting the program again.
TEST(CoreInitialize, OfflineWithoutLanDriverInstallsItFromTheDiscOnce) {
    // The text the window's offline start must carry in every case where nothing was installed.
    const std::string offline = "LAN Driver is not ready, please install LAN driver first.";
    struct Case {
        const char* name;
        bool restarted;
        bool goodArchive;
        const char* silentCmd;
        const char* reboot;
        std::vector<std::string> trace;
        // How many installer starts the simulated process tree must record: one at most, and none
        // when unpacking fails, the installer is missing or the start is a restart.
        int installerStarts;
        std::string reason; // the text of the window's offline start
    } cases[] = {
        {"the program starts again",
         false,
         true,
         "LAN\\setup.exe",
         "0",
         {"status:2:0", "status:1:0", "status:1:1", "status:4:0"},
         1,
         ""},
        {"the item asks for a restart",
         false,
         true,
         "LAN\\setup.exe",
         "1",
         {"status:2:0", "status:1:0", "status:1:1"},
         1,
         ""},
        {"the restarted start installs nothing again",
         true,
         true,
         "LAN\\setup.exe",
         "0",
         {"status:4:1"},
         0,
         offline},
        {"an archive that does not unpack is not installed",
         false,
         false,
         "LAN\\setup.exe",
         "0",
         {"status:2:0", "status:3:0", "status:4:1"},
         0,
         offline},
        {"an installer that does not start",
         false,
         true,
         "LAN\\missing.exe",
         "0",
         {"status:2:0", "status:1:0", "status:3:1", "status:4:1"},
         0,
         offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::TempDir scratch;
        // The third argument marks the start as restarted, so the third case checks that nothing
        // is installed a second time.
        CoreRig rig(BoardProfile(LanDevice(false)), {}, c.restarted);
        // The LAN Driver item's SilentCmd splits at %% into the executable and its parameters; the
        // checks below expect file ...\LAN\setup.exe with parameters /s.
        rig.Sim().Put("C:\\Disc\\Setup.ini", std::string(kLiveSetup) +
                                                 "[Item_1]\nTitle=LAN Driver\nTab=1\nInstallSrc=1\n"
                                                 "ZipFile=Drivers\\LAN.zip\nSilentCmd=" +
                                                 c.silentCmd + "%%/s\nReboot=" + c.reboot + "\n");
        // A bad archive is the zip signature followed by junk, so unpacking it fails.
        std::string zip = c.goodArchive ? kortest::ZipBytes(scratch, {{"LAN/setup.exe", "MZ"}})
                                        : std::string("PK\x03\x04 cut short");
        rig.Sim().Put("C:\\Disc\\LANDRIVER.ZIP", zip);
        rig.Network().SetConnected(false, 0, false);
        kortest::LogCapture log;
        kor::TKorNetCore& core = rig.Start();
        core.PostInitialize();
        // Pumps until the trace equals the expected list exactly, then 300 ms more, so any later
        // notice makes the equality below fail.
        bool ended = rig.PumpUntil([&] { return Trace(rig) == c.trace; });
        if (!ended)
            for (const std::string& line : log.Lines())
                std::printf("%s\n", line.c_str());
        ASSERT_TRUE(ended);
        rig.PumpUntil([] { return false; }, 300);
        EXPECT_EQ(Trace(rig), c.trace);
        int starts = 0;
        // Each recorded start must be the unpacked setup.exe in the work folder's LAN Driver
        // folder.
        for (const kor::ShellStartRequest& s : kor::SimProcessesOf(rig.Sim().Get())->Tree().Starts()) {
            EXPECT_EQ(s.file, "C:\\USERS\\USER\\DOWNLOADS\\KorSetup\\LAN Driver\\LAN\\setup.exe");
            EXPECT_EQ(s.parameters, "/s");
            ++starts;
        }
        EXPECT_EQ(starts, c.installerStarts);
        // The last notice carries no text when the installer ran, and the offline reason
        // otherwise. In the restart-request case the trace has three entries and Reboot starts
        // with 1, so CORE_INITIALIZING must remain; every other case expects it cleared.
        EXPECT_EQ(rig.Notices().back().text, c.reason);
        // The initialising bit stays until the install handler ends the initialisation.
        EXPECT_EQ(core.m_Status.load() & kor::CORE_INITIALIZING,
                  c.trace.size() == 3 && c.reboot[0] == '1' ? kor::CORE_INITIALIZING : 0u);
    }
}

// The server's Setup.ini is empty. The run must end with event:2:0 alone, and no copy may appear
// at C:\Disc.
TEST(CoreInitialize, AnEmptyConfigurationFromTheServerIsNotFound) {
    Servers servers;
    servers.http.Serve("/downloadsite/setup/Browser.xml", {kBrowserXml});
    servers.http.Serve("/downloadsite/setup/KV-Z690/Setup.ini", {""});
    CoreRig rig(BoardProfile(LanDevice(true)), servers.Settings());
    // Started with a configuration from elsewhere; none beside the program, so it is fetched.
    ASSERT_TRUE(kor::GetConfigReader(rig.Sim().Put("C:\\Other\\Setup.ini", kLiveSetup)));
    kor::TKorNetCore& core = rig.Start();
    core.PostInitialize();
    ASSERT_TRUE(rig.PumpUntil([&] { return Ended(rig); }, 20000));
    EXPECT_EQ(Trace(rig), (std::vector<std::string>{"event:2:0"}));
    EXPECT_FALSE(kor::Files().FileExists("C:\\Disc\\Setup.ini"));
}
