// What a wrong or hostile server gives the worker: error pages, a configuration far too large,
// and names that climb out of the download folders. Each ends in the command's own failure,
// writes nothing outside the work folders, and leaves the worker ready for the next command.
#include <gtest/gtest.h>

#include "Config/ConfigReader.h"
#include "CoreRig.h"
#include "Network/Downloadfilethread.h"
#include "Network/Korzipfileprocthread.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimProcessTree.h"
#include "servers/FaultServer.h"

using kor::CoreNotice;
using kor::WM_CORE_EVENT;
using kortest::BoardProfile;
using kortest::CoreRig;
using kortest::Fault;
using kortest::LanDevice;

namespace {

constexpr const char* kLiveSetup = "[KORInfo]\nSupportLive=1\n";
const std::string kWork = "C:\\USERS\\USER\\DOWNLOADS\\KorSetup";

const char* kBrowserXml = R"(<?xml version="1.0"?>
<Root><SupportModel>
<Item Model="KV-Z690"><Cfg Name="Config">/KV-Z690/Setup.ini</Cfg><Res Name="CD_Res">/KV-Z690/CDRes.zip</Res></Item>
</SupportModel></Root>)";

kor::CoreServers ServersOf(const kortest::FaultServer& http) {
    kor::CoreServers s;
    s.downloadMirror = http.Url("/mirror/");
    s.configServer = http.Url("");
    s.supportSite = http.Url("");
    return s;
}

bool Ended(const CoreRig& rig) {
    for (const CoreNotice& n : rig.Notices())
        if (n.message == WM_CORE_EVENT || n.code == kor::UIMSG_INIT_DONE) return true;
    return false;
}

// A configuration change to the disc copy, which always succeeds: the worker took the command.
bool TakesTheNextCommand(CoreRig& rig) {
    rig.Sim().Put("C:\\Next\\Setup.ini", "[Config]\n");
    kor::_CMD next;
    next.m_nCmd = kor::CMD_CHANGE_CONFIG;
    next.m_szDst = "C:\\Next\\Setup.ini";
    rig.Core().PostCommands(&next, 1);
    return rig.WaitNotice(WM_CORE_EVENT, kor::UIMSG_CHANGE_CONFIG_SUCCESS).path == next.m_szDst;
}

kor::_SetupItem Entry(const std::string& title, const std::string& url, const std::string& file = "") {
    kor::_SetupItem entry;
    entry.m_nItem = 5;
    entry.m_szTitle = title;
    entry.m_szURL = url;
    entry.m_szFileExecute = file;
    return entry;
}

std::string TextOf(const std::string& windowsPath) {
    std::string text;
    kor::Files().ReadFile(windowsPath, text);
    return text;
}

} // namespace

TEST(CoreBadServer, ErrorPagesAndOversizedFilesEndInTheCommandsFailure) {
    const std::string huge(30 * 1024 * 1024, ';');
    struct Case {
        const char* name;
        bool initialise; // else a configuration change to the server
        const char* path;
        bool error500;      // else 30 MB of text
        uint32_t code;      // the WM_CORE_EVENT that ends the command
        const char* logged; // a fragment of a log line
    } cases[] = {
        {"catalogue answered 500", true, "/downloadsite/setup/Browser.xml", true, kor::UIMSG_CONFIG_NOT_FOUND,
         "(HTTP 500)"},
        {"configuration answered 500", true, "/downloadsite/setup/KV-Z690/Setup.ini", true,
         kor::UIMSG_CONFIG_NOT_FOUND, "(HTTP 500)"},
        {"configuration of 30 MB at start-up", true, "/downloadsite/setup/KV-Z690/Setup.ini", false,
         kor::UIMSG_CONFIG_NOT_FOUND, "more than the limit of 4194304"},
        {"configuration change answered 500", false, "/downloadsite/setup/KV-Z690/Setup.ini", true,
         kor::UIMSG_CHANGE_CONFIG_FAIL, "(HTTP 500)"},
        {"configuration change to 30 MB", false, "/downloadsite/setup/KV-Z690/Setup.ini", false,
         kor::UIMSG_CHANGE_CONFIG_FAIL, "more than the limit of 4194304"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::FaultServer http;
        http.Serve("/downloadsite/setup/Browser.xml", {kBrowserXml});
        http.Serve(c.path, c.error500 ? kortest::Resource{"<html>Internal error</html>", Fault::ServerError}
                                      : kortest::Resource{huge});
        CoreRig rig(BoardProfile(LanDevice(true)), ServersOf(http));
        // Started with a configuration from elsewhere, so start-up fetches the disc's one.
        ASSERT_TRUE(kor::GetConfigReader(rig.Sim().Put("C:\\Other\\Setup.ini", kLiveSetup)));
        kortest::LogCapture log;
        kor::TKorNetCore& core = rig.Start();
        const std::string target = c.initialise ? "C:\\Disc\\Setup.ini" : "C:\\Server\\Setup.ini";
        if (c.initialise) {
            core.PostInitialize();
        } else {
            kor::_CMD change;
            change.m_nCmd = kor::CMD_CHANGE_CONFIG;
            change.m_nParam = 1;
            change.m_szSrc = http.Url("/downloadsite/setup");
            change.m_szDst = "C:\\Server";
            core.PostCommands(&change, 1);
        }
        ASSERT_TRUE(rig.PumpUntil([&] { return Ended(rig); }, 60000));
        ASSERT_EQ(rig.Notices().back().message, WM_CORE_EVENT);
        EXPECT_EQ(rig.Notices().back().code, c.code);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_FALSE(kor::Files().FileExists(target));
        // An error page is asked for again, as any failed fetch; a file over the limit is not.
        size_t asked = 0;
        for (const std::string& head : http.Requests())
            if (head.starts_with(std::string("GET ") + c.path + " ")) ++asked;
        EXPECT_EQ(asked, c.error500 ? 4u : 1u);
        EXPECT_TRUE(TakesTheNextCommand(rig));
    }
}

// The catalogue is the servers' word: a file to execute, a URL or a title that climbs out of the
// folders downloads own must neither start a program nor write anywhere else.
TEST(CoreBadServer, NamesThatLeaveTheWorkFolderAreRefused) {
    const std::string escape = "..\\..\\..\\..\\..\\Windows\\x.exe";
    struct Case {
        const char* name;
        kor::_SetupItem entry;
        std::function<void(kor::TKorNetCore&, kor::CoreDone)> post;
        std::string logged;
    } cases[] = {
        {"a file to execute outside the work folder", Entry("Tool", "files/tool.zip", escape),
         [](kor::TKorNetCore& core, kor::CoreDone done) { core.PostInstall(5, 1, std::move(done)); },
         "Downloaded program refused"},
        {"a download named outside the download folder", Entry("Tool", "files/" + escape),
         [](kor::TKorNetCore& core, kor::CoreDone done) { core.PostDownload(5, 0, std::move(done)); },
         "Download destination refused"},
        {"an extraction folder outside the work folder", Entry("..\\..\\..\\..\\Windows", "files/tool.zip"),
         [](kor::TKorNetCore& core, kor::CoreDone done) { core.PostExtract(5, std::move(done)); },
         "Extraction folder refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::TempDir scratch;
        kortest::FaultServer http;
        // What each name would bring if it were followed.
        http.Serve("/mirror/files/" + escape, {"MZ from the server"});
        CoreRig rig(BoardProfile(LanDevice(true)), ServersOf(http));
        rig.Sim().Put("C:\\Windows\\x.exe", "MZ system");
        rig.Sim().Put(kWork + "_\\tool.zip", kortest::ZipBytes(scratch, {{"x.exe", "MZ unpacked"}}));
        rig.Sim().Put("C:\\Disc\\Setup.ini", std::string(kLiveSetup) +
                                                 "[Item_5]\nTitle=Tool\nType=Driver\nInstallSrc=2\n"
                                                 "SilentCmd=x.exe\nURL=" +
                                                 kWork + "_\\tool.zip\n");
        ASSERT_TRUE(kor::GetConfigReader("C:\\Disc\\Setup.ini"));
        auto before = kortest::FolderSnapshot(rig.Sim().Root().Path());
        kortest::LogCapture log;
        kor::TKorNetCore& core = rig.Start();
        core.SetTabsItemsData({{c.entry}});
        int32_t result = -1;
        c.post(core, [&](int32_t r) {
            result = r;
            core.ClearBusy();
        });
        ASSERT_TRUE(rig.PumpUntil([&] { return result != -1; }, 20000));
        EXPECT_NE(result, 1); // not started, not downloaded, not extracted
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_TRUE(log.Contains("x.exe") || log.Contains("Windows"));
        EXPECT_TRUE(kor::SimProcessesOf(rig.Sim().Get())->Tree().Starts().empty());
        EXPECT_EQ(TextOf("C:\\Windows\\x.exe"), "MZ system");
        // Only the work folders may have changed.
        auto after = kortest::FolderSnapshot(rig.Sim().Root().Path());
        for (auto* files : {&after, &before})
            std::erase_if(*files, [](const auto& e) {
                return e.first.find("DOWNLOADS/KorSetup") != std::string::npos;
            });
        EXPECT_EQ(after, before);
        EXPECT_TRUE(TakesTheNextCommand(rig));
    }
}

// A server's Setup.ini names the language file; a name leading out of the program's folder is
// neither read where it points nor fetched there.
TEST(CoreBadServer, ALanguageFileNamedOutsideTheProgramFolderIsRefused) {
    CoreRig rig(BoardProfile(LanDevice(true)));
    rig.Sim().Put("C:\\Windows\\lang.ini", "[StringTable]\nA=system\n");
    rig.Sim().Put("C:\\Disc\\Setup.ini", "[OSLanguage]\n0409=German=..\\Windows\\lang.ini\n");
    std::shared_ptr<kor::TmiFile> config = kor::GetConfigReader("C:\\Disc\\Setup.ini");
    ASSERT_TRUE(config);
    kortest::LogCapture log;
    kor::TKorNetCore& core = rig.Start();
    EXPECT_EQ(core.GetLanguageFileFromInternet(config.get()), "");
    EXPECT_TRUE(log.Contains("Language file refused"));
    EXPECT_EQ(TextOf("C:\\Windows\\lang.ini"), "[StringTable]\nA=system\n");
}
