/*
 * Tests LoadLayout, which builds the main window's layout from three things: a configuration, a
 * core that collects the item tables, and the inputs of one run. SetUp writes a language file, two
 * pictures and a Setup.ini into the simulated file system, reads the Setup.ini as the
 * configuration and fills LayoutInputs. TearDown releases the reader and clears the machine names.
 * FakeCore counts CollectItems calls and records the NoItem string it saw, so a test can show the
 * items were collected before the language file replaced that string. The last test checks
 * ProcessLayoutInputs, which gathers the inputs from the running process instead.
 */
#include <gtest/gtest.h>

#include "Config/ConfigReader.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Setup/Model/MainLayout.h"
#include "Survey/Korspec.h"
#include "WindowFixture.h"

using namespace kor;
using kortest::ItemSection;

namespace {

// The core's side of the layout: the tables it would have collected, and what the configuration
// said while it collected them.
class FakeCore : public ILayoutCore {
public:
    explicit FakeCore(TmiFile& config) : m_config(config) {}
    // Snapshots NoItem at collection time; the first test compares it with what the reader returns
    // after LoadLayout, which exposes the order of collection and language overlay.
    void CollectItems() override {
        ++collections;
        noItemWhenCollecting = m_config.ReadString("StringTable", "NoItem", "");
    }
    TSetupTabs SetupTabs() const override { return headers; }
    TTabsItems TabsItems() const override { return lists; }

    // Three tab headers; lists holds one item list per header by position, the third left empty.
    TSetupTabs headers{1, 2, 3};
    TTabsItems lists{{11, 12}, {13}, {}};
    int collections = 0;
    std::string noItemWhenCollecting;

private:
    TmiFile& m_config;
};

// Setup.ini body with CRLF line ends. The [Substitution] chain K7-Z690. to G1 to Layout_K7 is what
// places TabNameXY. The [K7-Z690.] section overrides the generic BackgroundImage. SetupTitle
// expands Model_Name and OS_Name into the caption.
const char* const kSetup = "[OSLanguage]\r\n0407=German=Lang_DE.ini\r\n"
                           "[OSVersion]\r\nWNT_10.0A=W10=Windows 10 Pro\r\n"
                           "[StringTable]\r\nSetupTitle=$(Model_Name) Support on $(OS_Name)\r\n"
                           "NoItem=Nothing here\r\nK7-Z690=K7 Pro Gaming\r\n"
                           "[Substitution]\r\nK7-Z690.=G1\r\nG1=Layout_K7\r\n"
                           "[Layout_K7]\r\nTabNameXY=10,10\r\n"
                           "[Layout]\r\nDescriptionXY=300,200\r\nOSNameXY=400,20\r\n"
                           "BackgroundImage=C:\\Disc\\bg.jpg\r\nStatusStrWidth=300\r\n"
                           "[K7-Z690.]\r\nBackgroundImage=C:\\Disc\\k7.png\r\n"
                           "[Resource]\r\nFont1=C:\\Disc\\a.ttf\r\n"
                           "[KORInfo]\r\nModel=K7-Z690.\r\n"
                           "[LiveUpdItem]\r\nTitle=Update now\r\n"
                           "[Contact]\r\nEmailAddress=a@b.test\r\n";

class MainLayoutTest : public kortest::WindowModelTest {
protected:
    void SetUp() override {
        // Language file that [OSLanguage] names for 0407; once loaded, its NoItem replaces the one
        // in Setup.ini.
        sim.Put("C:\\Disc\\Lang_DE.ini", "[StringTable]\r\nNoItem=Nichts\r\n");
        sim.Put("C:\\Disc\\bg.jpg", "x");
        sim.Put("C:\\Disc\\k7.png", "x");
        // Item sections follow the fixed text: headers 1 to 3, where 2 carries DefaultTab=1 and 3
        // is a Contact header, and items 11 to 13 that FakeCore lists under them.
        const std::string path =
            sim.Put("C:\\Disc\\Setup.ini",
                    std::string(kSetup) + ItemSection(1, "Drivers", "Driver") +
                        ItemSection(2, "Tools", "Application", {"DefaultTab=1"}) +
                        ItemSection(3, "Contact", "Contact") + ItemSection(11, "LAN", "Driver") +
                        ItemSection(12, "Audio", "Driver") + ItemSection(13, "Util", "Application"));
        // ASSERT_TRUE inside SetUp ends the test early if the file could not be read.
        config = GetConfigReader(path);
        ASSERT_TRUE(config);
        inputs.languageId = "0407";
        inputs.boardModel = "K7-Z690.";
        inputs.osVersionString = "WNT_10.0A";
        inputs.systemInfo = kortest::FixedSystemInfo("K7-Z690.", "K7-Z690");
        // Per field, a configured value wins over these defaults: the test expects the e-mail from
        // [Contact] but the address and web from here.
        inputs.contactDefaults = {"Built-in address", "x@y.test", "https://y.test"};
        // With a registry, LoadLayout stores the caption; CaptionIsNotStoredWithoutARegistry nulls
        // it.
        inputs.registry = &sim.Get().Registry();
    }
    void TearDown() override {
        // The reader and machine names are global, so each test resets them for the next.
        ReleaseConfigReader();
        SetMachineNames({});
    }
    std::shared_ptr<TmiFile> config;
    LayoutInputs inputs;
};

} // namespace

TEST_F(MainLayoutTest, ItemsAreCollectedBeforeTheOverlays) {
    FakeCore core(*config);
    MainLayout layout = LoadLayout(*config, core, inputs);
    // One collection, done while Setup.ini's NoItem was in force; afterward the reader answers
    // with the language file's value.
    EXPECT_EQ(core.collections, 1);
    EXPECT_EQ(core.noItemWhenCollecting, "Nothing here");
    EXPECT_EQ(config->ReadString("StringTable", "NoItem", ""), "Nichts");
    // The substitution section placed the tab name before the labels were read.
    EXPECT_TRUE(layout.tabName.placed);
    EXPECT_EQ(layout.itemQuantity, 100);
}

TEST_F(MainLayoutTest, BoardNamesOsTextAndCaption) {
    FakeCore core(*config);
    kortest::LogCapture log;
    MainLayout layout = LoadLayout(*config, core, inputs);
    // The board product K7-Z690 from FixedSystemInfo is looked up in [StringTable] to give the
    // display name.
    EXPECT_EQ(layout.systemInfo.MBProduct, "K7 Pro Gaming");
    EXPECT_NE(layout.systemInfoText.find("Product: K7 Pro Gaming"), std::string::npos)
        << layout.systemInfoText;
    EXPECT_EQ(layout.osText, "Windows 10 Pro");
    EXPECT_TRUE(log.Contains("OS: WNT_10.0A, W10, Windows 10 Pro"));
    const MachineNames names = CurrentMachineNames();
    EXPECT_EQ(names.boardProduct, "K7 Pro Gaming");
    EXPECT_EQ(names.osName, "Windows 10 Pro");
    // System_Name expands to nothing here, while OS_Name takes the long name from [OSVersion].
    EXPECT_EQ(ExpandText(0, "$(System_Name)|$(OS_Name)"), "|Windows 10 Pro");
    // SetupTitle with Model_Name as the board display name and OS_Name as the OS text.
    EXPECT_EQ(layout.caption, "K7 Pro Gaming Support on Windows 10 Pro");
    EXPECT_TRUE(layout.captionStored);
    std::string stored;
    ASSERT_TRUE(RegReadString(sim.Get().Registry(), Hive::CurrentUser, "Software\\Korvel\\Setup",
                              "MainFormTitle", stored));
    EXPECT_EQ(stored, layout.caption);
}

TEST_F(MainLayoutTest, WindowPiecesFromTheLayout) {
    FakeCore core(*config);
    MainLayout layout = LoadLayout(*config, core, inputs);
    // The board section's k7.png wins over [Layout]'s bg.jpg.
    EXPECT_EQ(layout.background, (PictureChoice{"C:\\Disc\\k7.png", PictureKind::Png}));
    EXPECT_EQ(layout.privateFonts, (std::vector<std::string>{"C:\\Disc\\a.ttf"}));
    EXPECT_TRUE(layout.description.placed);
    EXPECT_TRUE(layout.osName.placed);
    // No StatusXY key, so the status label is not placed, yet its width is still read from
    // StatusStrWidth.
    EXPECT_FALSE(layout.status.placed);
    EXPECT_EQ(layout.statusWidth, 300);
    EXPECT_EQ(layout.tabs.Captions, (std::vector<std::string>{"Drivers", "Tools", "Contact"}));
    EXPECT_EQ(layout.tabs.ContactTabIndex, 2);
    EXPECT_EQ(layout.contacts.address, "Built-in address");
    EXPECT_EQ(layout.contacts.email, "E-mail: a@b.test");
    EXPECT_EQ(layout.contacts.web, "Web: https://y.test");
    EXPECT_EQ(layout.liveUpdateCaption, "Update now");
    EXPECT_EQ(layout.scrollBar.height, 255);
}

TEST_F(MainLayoutTest, FirstLayoutSelectsTheDefaultTab) {
    FakeCore core(*config);
    MainLayout layout = LoadLayout(*config, core, inputs);
    EXPECT_EQ(layout.selectedTab, 1);
    EXPECT_EQ(layout.view.tabName, "Tools");
    EXPECT_EQ(layout.view.page, TabPage::Items);
    // The Tools tab shows item 13, the only entry of the second list.
    EXPECT_EQ(layout.view.slots[0].item, 13);
    EXPECT_TRUE(layout.view.showDescription);

    // A later layout (configuration change) keeps the tab the caller saved.
    inputs.firstLayout = false;
    inputs.selectedTab = 2;
    layout = LoadLayout(*config, core, inputs);
    EXPECT_EQ(layout.selectedTab, 2);
    EXPECT_EQ(layout.view.page, TabPage::Contact);
}

TEST_F(MainLayoutTest, CaptionIsNotStoredWithoutARegistry) {
    FakeCore core(*config);
    inputs.registry = nullptr;
    MainLayout layout = LoadLayout(*config, core, inputs);
    EXPECT_FALSE(layout.captionStored);
    std::string stored;
    EXPECT_FALSE(RegReadString(sim.Get().Registry(), Hive::CurrentUser, "Software\\Korvel\\Setup",
                               "MainFormTitle", stored));
}

TEST_F(MainLayoutTest, InputsOfTheRunningProgram) {
    // Only the language and contact defaults are passed; the rest comes from the process.
    const LayoutInputs process = ProcessLayoutInputs("0407", {"Addr", "", ""});
    EXPECT_EQ(process.languageId, "0407");
    EXPECT_EQ(process.osVersionString, TOsVersion().VersionString);
    EXPECT_EQ(process.registry, &sim.Get().Registry());
    EXPECT_EQ(process.contactDefaults.address, "Addr");
    EXPECT_TRUE(process.firstLayout);
    ASSERT_TRUE(process.installable);
    EXPECT_TRUE(process.installable(11)); // not an HD audio item on 64-bit Windows XP
    ASSERT_TRUE(process.systemInfo);
    // The string table overrides a system information value.
    auto overrides = Config("[StringTable]\r\nBIOSVendor=Vendor X\r\n");
    EXPECT_EQ(process.systemInfo(*overrides).BIOSVendor, "Vendor X");
    // Releases the enumeration engine and board identity after the calls above, so the next test
    // does not find them.
    ReleaseEnumEngine();
    ReleaseBoardIdentity();
}
