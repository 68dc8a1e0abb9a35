/*
 * Checks how core notices become UI reactions. HandleCoreEvent and HandleCoreStatus each take a
 * CoreNotice built by the local Notice helper, plus a program name or step label. Each returns a
 * CoreDecision whose action, texts and paths are compared with small tables. The last test instead
 * works on the process-wide configuration state: it opens one reader, reopens another file, then
 * releases the enumeration engine and the reader and clears the global path so later tests start
 * empty.
 */
#include <gtest/gtest.h>

#include "Config/ConfigReader.h"
#include "Config/Startup.h"
#include "Enumeration/Scdenumengine.h"
#include "Setup/Model/CoreMessageModel.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// Sets only the fields these handlers read; text keeps its default, and path is empty for notices
// that carry none.
CoreNotice Notice(uint32_t message, uint32_t code, intptr_t lParam, std::string path = {}) {
    CoreNotice notice;
    notice.message = message;
    notice.code = code;
    notice.lParam = lParam;
    notice.path = std::move(path);
    return notice;
}

} // namespace

// For the three not-ready and not-found codes, lParam 0 means show a message and exit, while any
// other lParam (1, 7 or -1) exits at once with no message. The caption is the given program name
// only when a message is set.
TEST(CoreMessageModelTest, CoreEvents) {
    const struct {
        uint32_t code;
        intptr_t lParam;
        CoreReaction action;
        const char* message;
    } cases[] = {
        {UIMSG_LAN_DRIVER_NOT_READY, 0, CoreReaction::HideShowMessageAndExit, "LAN Driver is NOT ready"},
        {UIMSG_LAN_DRIVER_NOT_READY, 1, CoreReaction::ExitNow, ""},
        {UIMSG_CONFIG_NOT_FOUND, 0, CoreReaction::HideShowMessageAndExit,
         "Can not find configuration file, this program will close. Please download file by BIOS"},
        {UIMSG_CONFIG_NOT_FOUND, 7, CoreReaction::ExitNow, ""},
        {UIMSG_LAN_DEVICE_NOT_READY, 0, CoreReaction::HideShowMessageAndExit, "LAN Device is NOT ready"},
        {UIMSG_LAN_DEVICE_NOT_READY, -1, CoreReaction::ExitNow, ""},
        {UIMSG_CHANGE_CONFIG_FAIL, 0, CoreReaction::RestoreFileSource, ""},
        {3, 0, CoreReaction::None, ""},
        {99, 1, CoreReaction::None, ""},
    };
    for (const auto& c : cases) {
        const CoreDecision d = HandleCoreEvent(Notice(WM_CORE_EVENT, c.code, c.lParam), "KorSetup");
        EXPECT_EQ(d.action, c.action) << c.code << "/" << c.lParam;
        EXPECT_EQ(d.message, c.message) << c.code;
        // An empty message must come with an empty caption, so the expected caption is derived
        // from the message rather than listed in the table.
        EXPECT_EQ(d.caption, d.message.empty() ? "" : "KorSetup") << c.code;
    }
}

// A successful configuration change carries the new file's path in the notice, and the handler
// logs it with the LPARAM text.
TEST(CoreMessageModelTest, ConfigurationChangeCarriesThePath) {
    kortest::LogCapture log;
    CoreDecision d =
        HandleCoreEvent(Notice(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_SUCCESS, 1, "C:\\W\\Setup.ini"), "K");
    EXPECT_EQ(d.action, CoreReaction::ApplyNewConfig);
    EXPECT_EQ(d.path, "C:\\W\\Setup.ini");
    EXPECT_EQ(d.corePath, "C:\\W\\Setup.ini");
    EXPECT_TRUE(log.Contains("Receive UIMSG_CHANGE_CONFIG_SUCCESS from CoreThread. LPARAM=C:\\W\\Setup.ini"));

    // 3 prefix characters plus 600 letters make a 603-character path: path keeps it whole, while
    // corePath is cut to its first 512 characters.
    const std::string longPath = "C:\\" + std::string(600, 'a');
    d = HandleCoreEvent(Notice(WM_CORE_EVENT, UIMSG_CHANGE_CONFIG_SUCCESS, 1, longPath), "K");
    EXPECT_EQ(d.path, longPath);
    EXPECT_EQ(d.corePath, longPath.substr(0, 512));
}

// Step results append done or error to the given label after five dots. UIMSG_INIT_DONE with
// lParam 1 shows the window and with 0 restarts, and other codes do nothing.
TEST(CoreMessageModelTest, CoreStatus) {
    const struct {
        uint32_t code;
        intptr_t lParam;
        CoreReaction action;
        const char* splash;
    } cases[] = {
        {UIMSG_STEP_DONE, 0, CoreReaction::SplashText, "Checking network.....done"},
        {UIMSG_STEP_ERROR, 5, CoreReaction::SplashText, "Checking network.....error"},
        {UIMSG_INIT_DONE, 1, CoreReaction::ShowWindow, ""},
        {UIMSG_INIT_DONE, 0, CoreReaction::RestartSecond, ""},
        {UIMSG_STEP_BEGIN, 1, CoreReaction::None, ""},
        {42, 0, CoreReaction::None, ""},
    };
    for (const auto& c : cases) {
        const CoreDecision d = HandleCoreStatus(Notice(WM_CORE_STATUS, c.code, c.lParam), "Checking network");
        EXPECT_EQ(d.action, c.action) << c.code << "/" << c.lParam;
        EXPECT_EQ(d.splashText, c.splash) << c.code;
    }
    EXPECT_STREQ(kRestartArgument, "/SECOND");

    // An offline start-up shows the window and then tells why; an online one says nothing.
    CoreNotice offline = Notice(WM_CORE_STATUS, UIMSG_INIT_DONE, 1);
    offline.text = "LAN Driver is not ready, please install LAN driver first.";
    CoreDecision d = HandleCoreStatus(offline, "Idle");
    EXPECT_EQ(d.action, CoreReaction::ShowWindow);
    EXPECT_EQ(d.message, offline.text);
    EXPECT_EQ(d.caption, "Warning");
    d = HandleCoreStatus(Notice(WM_CORE_STATUS, UIMSG_INIT_DONE, 1), "Idle");
    EXPECT_TRUE(d.message.empty());
}

// The disc file is opened first so the test can see both the reader and the global path move to
// the server file.
TEST(CoreMessageModelTest, ReopenConfigurationSwitchesReaderAndPath) {
    kortest::ScopedSimMachine sim;
    const std::string disc = sim.Put("C:\\Disc\\Setup.ini", "[StringTable]\r\nSetupTitle=Disc\r\n");
    const std::string server =
        sim.Put("C:\\DL\\KorSetup\\Setup.ini", "[StringTable]\r\nSetupTitle=Server\r\n");
    ASSERT_TRUE(GetConfigReader(disc));
    std::shared_ptr<TmiFile> config = ReopenConfiguration(server);
    ASSERT_TRUE(config);
    EXPECT_EQ(config, ConfigReader());
    EXPECT_EQ(config->ReadString("StringTable", "SetupTitle", ""), "Server");
    EXPECT_EQ(GlobalConfigPath(), server);
    // Reopening also leaves an enumeration engine in place, which the cleanup below must release.
    EXPECT_NE(GetEnumEngine(), nullptr);
    // The engine, the reader and the global path are shared by the whole process, so each is reset
    // here for the tests that follow.
    ReleaseEnumEngine();
    ReleaseConfigReader();
    SetGlobalConfigPath("");
}
