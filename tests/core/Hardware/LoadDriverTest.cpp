/*
 * Tests driver loading and hardware settings on a simulated machine. TLoadDriver runs against
 * FakeDriverTransport, which logs every service and device call so a test can check their order:
 * open the device, create or open the service, start it, open again, and from the destructor stop
 * and delete it. Other tests cover the driver paths and image sizes for each OsKind, and the order
 * in which SelectHardwareTransport tries a real driver, a profile file and a live model. The rest
 * check how ReadHardwareSettings resolves relative paths, drops malformed keys and supplies
 * defaults.
 */
#include <gtest/gtest.h>

#include "HardwareFixture.h"
#include "Platform/Machine.h"

using namespace kor;
using namespace kortest;

namespace {

// A service manager and device namespace that record what the loader does. The device opens once
// the service has been started (or from the start when already running).
class FakeDriverTransport : public IHardwareTransport {
public:
    // Logs every open and returns null while nothing is running, as an absent device would. Once
    // running, it records whether the image exists at the path the service was registered with, or
    // at expectedFile when no service was created or opened. Its channel fails every Control call,
    // because these tests only check that the device opens.
    std::unique_ptr<IDeviceChannel> OpenDevice(const std::string& path, bool deleteOnClose) override {
        log.push_back("open " + path + (deleteOnClose ? " delete-on-close" : ""));
        if (!running) return nullptr;
        imageSeen = Files().FileExists(binary.empty() ? expectedFile : binary);
        struct Channel : IDeviceChannel {
            bool Control(uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t&) override {
                return false;
            }
        };
        return std::make_unique<Channel>();
    }
    // Records the image path the loader registers and answers Existing or Created according to
    // exists.
    ServiceOpen CreateOrOpenService(const std::string& name, const std::string& path) override {
        log.push_back("service " + name + " " + path);
        binary = path;
        return exists ? ServiceOpen::Existing : ServiceOpen::Created;
    }
    // A start makes the device openable only when startable is set, so after a failed start every
    // later open also fails.
    bool StartService(const std::string& name) override {
        log.push_back("start " + name);
        running = startable;
        return startable;
    }
    bool StopService(const std::string& name) override {
        log.push_back("stop " + name);
        return true;
    }
    bool DeleteService(const std::string& name) override {
        log.push_back("delete " + name);
        return true;
    }
    std::vector<std::string> log;
    std::string binary, expectedFile;
    // running decides whether the device opens, exists whether the service is reported as already
    // present, and startable whether StartService succeeds; imageSeen is set by the last
    // successful open.
    bool running = false, exists = false, startable = true, imageSeen = false;
};

class LoadDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 34568 bytes is the image size that DriverImageSize gives for OsKind 3 and 6.
        image = sim.Put("C:\\image\\drv.sys", std::string(34568, 'D'));
        settings.driverImagePath = image;
        settings.sharedKey = kTestKey;
        // Both driver folders exist, so whichever one the OsKind picks can receive the copied
        // image.
        Files().CreateFolders("C:\\Windows\\SysWOW64\\Drivers");
        Files().CreateFolders("C:\\Windows\\System32\\Drivers");
        // Captures each message-box text instead of showing it. TearDown clears the hook because
        // the lambda holds this, which dies with the fixture.
        SetDriverMessageBox([this](const std::string& text) { shown.push_back(text); });
    }
    void TearDown() override { SetDriverMessageBox(nullptr); }
    ScopedSimMachine sim;
    std::string image;
    HardwareSettings settings;
    std::vector<std::string> shown;
    FakeDriverTransport transport;
};

// OsKind 1 and 4 map to System32\Drivers, 2, 3, 5 and 6 to SysWOW64\Drivers, 0 to a .vxd file
// directly in System32, and 7 to an empty path.
TEST_F(LoadDriverTest, PathsByOsKind) {
    const std::string win = "C:\\Windows", sys = "C:\\Windows\\System32";
    EXPECT_EQ(DriverFilePath(1, win, sys), "C:\\Windows\\System32\\Drivers\\KorSetupDrv103.sys");
    EXPECT_EQ(DriverFilePath(4, win, sys), "C:\\Windows\\System32\\Drivers\\KorSetupDrv103.sys");
    for (int kind : {2, 3, 5, 6}) {
        EXPECT_EQ(DriverFilePath(kind, win, sys), "C:\\Windows\\SysWOW64\\Drivers\\KorSetupDrv103.sys")
            << kind;
    }
    EXPECT_EQ(DriverFilePath(0, win, sys), "C:\\Windows\\System32\\KorSetupDrv103.vxd");
    EXPECT_EQ(DriverFilePath(7, win, sys), "");
    EXPECT_EQ(DriverDevicePath(3, "x"), "\\\\.\\KorSetupDrv103");
    EXPECT_EQ(DriverDevicePath(0, "C:\\Windows\\System32\\KorSetupDrv103.vxd"),
              "\\\\.\\C:\\Windows\\System32\\KorSetupDrv103.vxd");
    // The image sizes follow the same grouping of kinds, with 0 for kind 7.
    const std::pair<int, size_t> sizes[] = {{0, 5173},  {1, 27400}, {4, 27400}, {2, 62216},
                                            {5, 62216}, {3, 34568}, {6, 34568}, {7, 0}};
    for (auto [kind, size] : sizes)
        EXPECT_EQ(DriverImageSize(kind), size) << kind;
}

TEST_F(LoadDriverTest, SixtyFourBitWindowsInstallsFromSysWow64AndCleansUp) {
    transport.expectedFile = "C:\\Windows\\SysWOW64\\Drivers\\KorSetupDrv103.sys";
    {
        // The inner scope makes the destructor run, and with it the stop and delete, before the
        // log is checked.
        TLoadDriver driver(3, settings, &transport);
        EXPECT_TRUE(driver.DeviceOpen());
        EXPECT_EQ(driver.DriverFile(), transport.expectedFile);
        EXPECT_TRUE(transport.imageSeen);                         // written before the service started
        EXPECT_FALSE(Files().FileExists(transport.expectedFile)); // and deleted after
        EXPECT_TRUE(shown.empty());
    }
    // The first open fails because nothing runs yet. That leads to registering the SysWOW64 copy,
    // starting the service and opening again, and the destructor then adds the stop and delete.
    EXPECT_EQ(transport.log, (std::vector<std::string>{
                                 "open \\\\.\\KorSetupDrv103",
                                 "service KorSetupDrv103 C:\\Windows\\SysWOW64\\Drivers\\KorSetupDrv103.sys",
                                 "start KorSetupDrv103", "open \\\\.\\KorSetupDrv103", "stop KorSetupDrv103",
                                 "delete KorSetupDrv103"}));
}

TEST_F(LoadDriverTest, ASecondInstanceReusesTheRunningDriverOrExistingService) {
    // The device is already running, so the first open succeeds and no service call comes before
    // the stop that the destructor still issues.
    transport.running = true;
    {
        TLoadDriver driver(1, settings, &transport);
        EXPECT_TRUE(driver.DeviceOpen());
    }
    EXPECT_EQ(transport.log.front(), "open \\\\.\\KorSetupDrv103");
    EXPECT_EQ(transport.log[1], "stop KorSetupDrv103");

    FakeDriverTransport second;
    // The service exists but is stopped, so the failed open leads to opening the service with the
    // System32 path that kind 1 uses.
    second.exists = true;
    TLoadDriver driver(1, settings, &second);
    EXPECT_TRUE(driver.DeviceOpen());
    EXPECT_EQ(second.log[1], "service KorSetupDrv103 C:\\Windows\\System32\\Drivers\\KorSetupDrv103.sys");
}

TEST_F(LoadDriverTest, FailuresShowTheOneMessage) {
    struct Case {
        const char* name;
        int32_t osKind;
        bool withImage;
        bool startable;
    };
    // Each failure path (a kind with no driver path, no image to install, or a service that will
    // not start) must show kDriverLoadFailText exactly once.
    const Case cases[] = {
        {"OsKind above 6", 7, true, true},
        {"no image", 3, false, true},
        {"service does not start", 3, true, false},
    };
    for (const Case& c : cases) {
        shown.clear();
        FakeDriverTransport t;
        t.startable = c.startable;
        HardwareSettings s = settings;
        if (!c.withImage) s.driverImagePath.clear();
        TLoadDriver driver(c.osKind, s, &t);
        EXPECT_FALSE(driver.DeviceOpen()) << c.name;
        EXPECT_EQ(shown, std::vector<std::string>{kDriverLoadFailText}) << c.name;
    }
}

TEST_F(LoadDriverTest, LegacySystemOpensWithDeleteOnClose) {
    transport.running = true;
    // Kind 0 opens the .vxd file path itself and asks for delete on close.
    TLoadDriver driver(0, settings, &transport);
    EXPECT_TRUE(driver.DeviceOpen());
    EXPECT_EQ(transport.log.front(), "open \\\\.\\C:\\Windows\\System32\\KorSetupDrv103.vxd delete-on-close");
}

// The real transport wins when the driver image file exists, even with a profile set. A missing
// image falls back to the profile, and the live factory is called only when there is no profile.
TEST(SelectTransportTest, RealDriverThenProfileThenLiveModel) {
    ScopedSimMachine sim;
    auto crypto = HostCrypto();
    std::string profile = sim.Put("C:\\p.ini", kBoardProfile);
    std::string image = sim.Put("C:\\drv.sys", "MZ");
    bool liveAsked = false;
    auto live = [&]() -> std::unique_ptr<IHardwareModel> {
        liveAsked = true;
        return std::make_unique<ProfileModel>(
            ParseHardware("[PCI.1]\nAddress=00:00.0\nVendorId=0x1022\nDeviceId=0x1480\n"));
    };
    auto real = std::make_unique<FakeDriverTransport>();
    IHardwareTransport* realRaw = real.get();

    HardwareSettings s;
    s.driverImagePath = image;
    s.profilePath = profile;
    EXPECT_EQ(SelectHardwareTransport(s, std::move(real), live, crypto.get()).get(), realRaw);

    s.driverImagePath = "C:\\missing.sys";
    auto byProfile = SelectHardwareTransport(s, std::make_unique<FakeDriverTransport>(), live, crypto.get());
    ASSERT_TRUE(byProfile);
    EXPECT_FALSE(byProfile->NeedsDriverImage());
    EXPECT_FALSE(liveAsked);
    // Without a key in the settings the client and the stand-in agree on the process key.
    TReadWrite rw(3, s, byProfile.get(), crypto.get());
    EXPECT_EQ(rw.ReadPciConfig32(0, 0, 0, 0), 0x3E108086u);

    s.profilePath.clear();
    auto byLive = SelectHardwareTransport(s, nullptr, live, crypto.get());
    ASSERT_TRUE(byLive);
    EXPECT_TRUE(liveAsked);
    TReadWrite rwLive(3, s, byLive.get(), crypto.get());
    // The live factory's one-function profile answers here: device 0x1480 over vendor 0x1022.
    EXPECT_EQ(rwLive.ReadPciConfig32(0, 0, 0, 0), 0x14801022u);

    // With no real transport and no live factory, a missing profile path and a nonexistent profile
    // file both give no transport.
    EXPECT_EQ(SelectHardwareTransport(s, nullptr, nullptr, crypto.get()), nullptr);
    s.profilePath = "C:\\nope.ini";
    EXPECT_EQ(SelectHardwareTransport(s, nullptr, nullptr, crypto.get()), nullptr);
}

TEST(SettingsTest, RelativeFilesAreTakenFromTheSettingsFolder) {
    ScopedSimMachine sim;
    struct Case {
        const char* value;
        const char* expected;
    };
    // Relative values are joined to the settings file's folder without resolving "..". Drive, root
    // and UNC paths are kept, and an empty value stays empty; Profile, TraceFile and DriverImage
    // all follow this rule.
    const Case cases[] = {
        {"p.ini", "C:\\Disc\\p.ini"},
        {"Profiles\\p.ini", "C:\\Disc\\Profiles\\p.ini"},
        {"..\\p.ini", "C:\\Disc\\..\\p.ini"},
        {"D:\\p.ini", "D:\\p.ini"},
        {"\\p.ini", "\\p.ini"},
        {"\\\\srv\\share\\p.ini", "\\\\srv\\share\\p.ini"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string path = sim.Put("C:\\Disc\\KorSetup.ini", std::string("[Config]\nProfile=") + c.value +
                                                                 "\nTraceFile=" + c.value +
                                                                 "\nDriverImage=" + c.value + "\n");
        HardwareSettings s = ReadHardwareSettings(path);
        EXPECT_EQ(s.profilePath, c.expected) << c.value;
        EXPECT_EQ(s.traceFile, c.expected) << c.value;
        EXPECT_EQ(s.driverImagePath, c.expected) << c.value;
    }
}

TEST(SettingsTest, ReadsConfigSectionAndDropsMalformedKeys) {
    ScopedSimMachine sim;
    std::string path =
        sim.Put("C:\\KorSetup.ini", "[Config]\nDriverKey=0123456789ABCDEF0123456789ABCDEF\nProfile=p.ini\n"
                                    "DetectPCIEBase=1\nPCIEBaseTop=0xF0000000\nPCIEBaseAddress=0xE0000000\n");
    HardwareSettings s = ReadHardwareSettings(path);
    EXPECT_EQ(s.sharedKey, kTestKey);
    EXPECT_EQ(s.profilePath, "C:\\p.ini"); // beside the settings, as the program reads it
    EXPECT_EQ(s.detectPcieBase, 1);
    EXPECT_EQ(s.pcieBaseTop, 0xF0000000u);
    // The file does not set pcieBaseBottom, yet the reader yields 0xB0000000 alongside a
    // PCIEBaseTop of 0xF0000000.
    EXPECT_EQ(s.pcieBaseBottom, 0xB0000000u);
    EXPECT_EQ(s.pcieBaseAddress, 0xE0000000);

    LogCapture log;
    // A malformed DriverKey is dropped, the other fields keep their defaults of 2 and -1, and no
    // log line repeats the rejected value.
    std::string bad = sim.Put("C:\\Bad.ini", "[Config]\nDriverKey=SECRET-TOO-SHORT\n");
    HardwareSettings b = ReadHardwareSettings(bad);
    EXPECT_TRUE(b.sharedKey.empty());
    EXPECT_EQ(b.detectPcieBase, 2);
    EXPECT_EQ(b.pcieBaseAddress, -1);
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("SECRET"), std::string::npos);
    // HardwareSettingsPath reports C:\Disc\KorSetup.ini, not either of the files read above.
    EXPECT_EQ(HardwareSettingsPath(), "C:\\Disc\\KorSetup.ini");
}

TEST(SettingsTest, RestartEndsProcessOnlyWhenSetToOneUnderTest) {
    ScopedSimMachine sim;
    struct Case {
        const char* text;
        bool ends;
    } cases[] = {{"", false},
                 {"[Test]\nRestartEndsProcess=1\n", true},
                 {"[Test]\nRestartEndsProcess=0\n", false},
                 {"[Test]\nRestartEndsProcess=2\n", false},
                 {"[Test]\nRestartEndsProcess=yes\n", false},
                 {"[Config]\nRestartEndsProcess=1\n", false}};
    // Only the exact value 1 under [Test] sets restartEndsProcess; other values, an empty file, or
    // the key under [Config] leave it false.
    for (const Case& c : cases)
        EXPECT_EQ(ReadHardwareSettings(sim.Put("C:\\KorSetup.ini", c.text)).restartEndsProcess, c.ends)
            << c.text;
}

TEST(SettingsTest, ScriptTimeLimitInSecondsIsNeverOff) {
    // A missing limit quietly defaults to 60 seconds. Zero and negative values are not taken as
    // off but are replaced by 60, with a log line naming ScriptTimeLimit.
    struct Case {
        const char* file;
        uint32_t seconds;
        bool logged;
    } cases[] = {
        {"[Config]\n", 60, false},
        {"[Config]\nScriptTimeLimit=5\n", 5, false},
        {"[Config]\nScriptTimeLimit=600\n", 600, false},
        {"[Config]\nScriptTimeLimit=0\n", 60, true},
        {"[Config]\nScriptTimeLimit=-1\n", 60, true},
    };
    ScopedSimMachine sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LogCapture log;
        HardwareSettings s = ReadHardwareSettings(sim.Put("C:\\KorSetup.ini", c.file));
        EXPECT_EQ(s.scriptTimeLimitS, c.seconds);
        EXPECT_EQ(log.Contains("ScriptTimeLimit"), c.logged);
    }
}

} // namespace
