// The debug panel: what F9 shows, what Change overrides and what the rebuilt window then shows,
// and Cancel's way back to the detected state.
#include <gtest/gtest.h>

#include "Config/ConfigReader.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Platform/Files.h"
#include "Setup/Model/DebugPanel.h"
#include "Survey/Korspec.h"
#include "WindowFixture.h"

using namespace kor;

namespace {

// A layout core with no tabs or items, so each layout shows only the configuration texts and the
// identity.
class EmptyCore : public ILayoutCore {
public:
    void CollectItems() override {}
    TSetupTabs SetupTabs() const override { return {}; }
    TTabsItems TabsItems() const override { return {}; }
};

// The window as the form runs it: every layout from the shared reader with the identity applied.
class PanelWindow : public IDebugPanelWindow {
public:
    // Keeps a reference, so the identity must outlive the window; DebugPanelTest declares identity
    // before window for that reason.
    explicit PanelWindow(WindowIdentity& identity) : m_identity(identity) {}
    // Each call reads whichever reader is shared at that moment. A reader swapped by Change,
    // Cancel or SelectConfigFile therefore shows only at the next call, and layouts counts those
    // rebuilds.
    void LoadLayout() override {
        std::shared_ptr<TmiFile> config = ConfigReader();
        ASSERT_TRUE(config);
        LayoutInputs in;
        // The board model keeps its trailing dot, like [KORInfo] Model in the fixture file. The
        // identity is applied over these inputs before the layout is built.
        in.boardModel = "K7-Z690.";
        in.systemInfo = kortest::FixedSystemInfo("K7-Z690.", "K7-Z690");
        ApplyWindowIdentity(in, m_identity);
        layout = kor::LoadLayout(*config, core, in);
        ++layouts;
    }
    // Records the box as hidden and keeps the enabled flag the model passes, so tests can tell
    // Change (enabled stays true) from Cancel (false).
    void HideChangeBox(bool enabled) override {
        boxShown = false;
        boxEnabled = enabled;
    }
    void ShowDebugStatus(bool visible) override { statusShown = visible; }

    EmptyCore core;
    MainLayout layout;
    int layouts = 0;
    // boxShown starts true, so a false after Change or Cancel proves HideChangeBox ran.
    // statusShown starts false, so true proves ShowDebugStatus was called.
    bool boxShown = true;
    bool boxEnabled = true;
    bool statusShown = false;

private:
    WindowIdentity& m_identity;
};

class DebugPanelTest : public kortest::WindowModelTest {
protected:
    // The detected version must differ from WNT_6.1A, or choosing the W7 line could not be told
    // apart from keeping the detected one.
    void SetUp() override {
        detected = TOsVersion().VersionString;
        ASSERT_NE(detected, "WNT_6.1A");
        // The German file gives its own NoItemTitle, which shows when the 0407 line is picked.
        sim.Put("C:\\Disc\\Lang_DE.ini", "[StringTable]\r\nNoItemTitle=Nicht fuer $(Model_Name)\r\n");
        // The detected version gets its own OSVersion line at index 1, between a W7 line and a
        // bare WNT_6.3A with no '='. The languages likewise mix a full line, one naming a file and
        // the bare 0411.
        iniText = "[OSVersion]\r\nWNT_6.1A=W7=Windows 7\r\n" + detected +
                  "=DET=Detected Windows\r\nWNT_6.3A\r\n"
                  "[OSLanguage]\r\n0409=English=\r\n0407=German=Lang_DE.ini\r\n0411\r\n"
                  "[StringTable]\r\nSetupTitle=$(Model_Name) Support on $(OS_Name)\r\n"
                  "NoItemTitle=Not for $(Model_Name)\r\nMB_Vendor=Korvel\r\nCPU_Vendor=CPU Maker\r\n"
                  "[KORInfo]\r\nModel=K7-Z690.\r\n"
                  "[Layout]\r\nBackgroundImage=C:\\Disc\\bg.jpg\r\nOSNameXY=400,20\r\n"
                  "[K7-Z690.]\r\nBackgroundImage=C:\\Disc\\k7.png\r\n";
        // The identity starts with the disc file and English. The reader must be open before the
        // first LoadLayout, which asserts it.
        identity.configPath = sim.Put("C:\\Disc\\Setup.ini", iniText);
        identity.userLanguageId = "0409";
        ASSERT_TRUE(GetConfigReader(identity.configPath));
        window.LoadLayout();
    }
    // The reader, engine, board override and machine names are process-wide, so they are cleared
    // here to keep them out of the next test.
    void TearDown() override {
        ReleaseConfigReader();
        ReleaseEnumEngine();
        ReleaseBoardIdentity();
        SetMachineNames({});
    }
    // Passes the raw product that the current layout shows, so after a model override Fill sees
    // the overridden name.
    DebugPanelValues Fill() {
        return FillDebugPanel(*ConfigReader(), window.layout.systemInfo.MBRawProduct, "K7-Z690.", identity);
    }
    // Finds a line by its exact text, so tests pick panel rows by content rather than by position.
    static int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line) return static_cast<int>(i);
        return -1;
    }

    std::string detected;
    std::string iniText;
    WindowIdentity identity;
    PanelWindow window{identity};
};

} // namespace

// Title and vendors come from the configuration unexpanded, with $(...) intact. The model
// section's BackgroundImage wins over [Layout]'s. osSelected 1 is the detected version's line and
// languageSelected 0 is 0409.
TEST_F(DebugPanelTest, FillShowsTheWindowsState) {
    const DebugPanelValues panel = Fill();
    EXPECT_EQ(panel.modelName, "K7-Z690.");
    EXPECT_EQ(panel.mbVendor, "Korvel");
    EXPECT_EQ(panel.cpuVendor, "CPU Maker");
    // No Chipset_Vendor key exists in the file, so the field is empty.
    EXPECT_EQ(panel.chipsetVendor, "");
    EXPECT_EQ(panel.title, "$(Model_Name) Support on $(OS_Name)");
    EXPECT_EQ(panel.background, "C:\\Disc\\k7.png");
    EXPECT_EQ(panel.osLines, (std::vector<std::string>{"WNT_6.1A=W7=Windows 7",
                                                       detected + "=DET=Detected Windows", "WNT_6.3A"}));
    EXPECT_EQ(panel.osSelected, 1);
    EXPECT_EQ(panel.languageLines,
              (std::vector<std::string>{"0409=English=", "0407=German=Lang_DE.ini", "0411"}));
    EXPECT_EQ(panel.languageSelected, 0);
    EXPECT_EQ(panel.servicePack, std::to_string(identity.os.ServicePackMajor));
    EXPECT_EQ(panel.mce, identity.os.IsMediaCenter != 0);
}

// A row is selected only when its text before '=' equals the code and the line has an '='.
// WNT_5.1A and 0C0A have no line, and the WNT_6.3A and 0411 lines lack '=', so those give -1.
TEST_F(DebugPanelTest, FillSelectsNothingForCodesWithoutALine) {
    struct Case {
        const char* version;
        const char* language;
        int os;
        int lang;
    } cases[] = {
        {"WNT_6.1A", "0407", 0, 1},
        {"WNT_5.1A", "0407", -1, 1},
        // A line without "=" is not key + "=" + value.
        {"WNT_6.3A", "0411", -1, -1},
        {"WNT_6.1A", "0C0A", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.language);
        identity.os.VersionString = c.version;
        identity.userLanguageId = c.language;
        const DebugPanelValues panel = Fill();
        EXPECT_EQ(panel.osSelected, c.os);
        EXPECT_EQ(panel.languageSelected, c.lang);
    }
    // Without a per-model picture the layout's, and without that the built-in name.
    auto bare = Config("[Layout]\r\nBackgroundImage=C:\\Disc\\bg.jpg\r\n");
    EXPECT_EQ(FillDebugPanel(*bare, "", "K7-Z690.", identity).background, "C:\\Disc\\bg.jpg");
    EXPECT_EQ(FillDebugPanel(*Config(""), "", "K7-Z690.", identity).background, "Korvel");
}

// KeyOfLine returns the text before the first '=', the whole line when there is none, and empty
// when '=' comes first.
TEST_F(DebugPanelTest, LineKeysNumbersAndModelNames) {
    EXPECT_EQ(KeyOfLine("WNT_6.1A=W7=Windows 7"), "WNT_6.1A");
    EXPECT_EQ(KeyOfLine("WNT_6.3A"), "WNT_6.3A");
    EXPECT_EQ(KeyOfLine("=x"), "");
    const std::pair<const char*, int32_t> numbers[] = {
        {"2", 2},          {"0", 0},
        {"", 0},           {"x", 0},
        {"3x", 0},         {"1.5", 0},
        {"-1", -1},        {"+7", 7},
        {"-", 0},          {"2147483647", 2147483647},
        {"2147483648", 0}, {"99999999999999999999", 0},
    };
    // ServicePackNumber accepts only a whole optionally signed decimal that fits int32. For
    // example, 2147483647 passes, while 2147483648, "3x", "1.5" and a lone sign give 0.
    for (const auto& [text, want] : numbers)
        EXPECT_EQ(ServicePackNumber(text), want) << text;
    // Only trailing dots are removed; inner dots stay, and a string of dots alone becomes empty.
    EXPECT_EQ(WithoutTrailingDots("K7-Z690..."), "K7-Z690");
    EXPECT_EQ(WithoutTrailingDots("K7.Z690"), "K7.Z690");
    EXPECT_EQ(WithoutTrailingDots("..."), "");
}

// Change updates the identity and rebuilds the window, so layouts goes from 1 to 2. The
// enumeration engine's OS version, which filters items, still holds the detected one.
TEST_F(DebugPanelTest, OsOverrideReachesTheWindowButNotTheItemFilter) {
    TSCDEnumEngine* engine = GetEnumEngine();
    ASSERT_TRUE(engine && engine->m_pOSVersion);
    EXPECT_EQ(window.layout.osText, "Detected Windows");
    EXPECT_EQ(window.layout.caption, "K7-Z690 Support on Detected Windows");

    DebugPanelValues panel = Fill();
    panel.osSelected = IndexOf(panel.osLines, "WNT_6.1A=W7=Windows 7");
    panel.servicePack = "1";
    panel.mce = true;
    ChangeClick(panel, identity, window);
    EXPECT_EQ(identity.os.VersionString, "WNT_6.1A");
    EXPECT_EQ(identity.os.ServicePackMajor, 1);
    EXPECT_EQ(identity.os.IsMediaCenter, 1);
    EXPECT_EQ(window.layouts, 2);
    // The set mce flag adds MCE to the OS name, and the caption expands SetupTitle with that name
    // and the dot-stripped model.
    EXPECT_EQ(window.layout.osText, "Windows 7 MCE");
    EXPECT_EQ(window.layout.caption, "K7-Z690 Support on Windows 7 MCE");
    EXPECT_FALSE(window.boxShown);
    EXPECT_TRUE(window.boxEnabled);
    EXPECT_TRUE(window.statusShown);
    // The item filter keeps the Windows it detected.
    EXPECT_EQ(engine->m_pOSVersion->VersionString, detected);

    // F9 again shows the overridden state.
    EXPECT_EQ(Fill().osSelected, 0);
    EXPECT_EQ(Fill().servicePack, "1");
}

// With -1 selections the OS and language codes stay as they were. "SP1" is not a whole number, so
// the service pack becomes 0.
TEST_F(DebugPanelTest, ChangeWithoutSelectionKeepsTheCodeAndTakesBareLinesWhole) {
    DebugPanelValues panel = Fill();
    panel.osSelected = -1;
    panel.languageSelected = -1;
    panel.servicePack = "SP1";
    ChangeClick(panel, identity, window);
    EXPECT_EQ(identity.os.VersionString, detected);
    EXPECT_EQ(identity.userLanguageId, "0409");
    EXPECT_EQ(identity.os.ServicePackMajor, 0);

    // Bare lines have no '=', so the whole line is taken as the code.
    panel.osSelected = IndexOf(panel.osLines, "WNT_6.3A");
    panel.languageSelected = IndexOf(panel.languageLines, "0411");
    ChangeClick(panel, identity, window);
    EXPECT_EQ(identity.os.VersionString, "WNT_6.3A");
    EXPECT_EQ(identity.userLanguageId, "0411");
}

// The raw name keeps its dots in the board identity and in the shown product. The board's product
// and the caption's Model_Name use the dot-stripped form.
TEST_F(DebugPanelTest, ModelNameDecidesTheCaptionAndTheShownProduct) {
    DebugPanelValues panel = Fill();
    panel.modelName = "K9-X..";
    ChangeClick(panel, identity, window);
    EXPECT_EQ(identity.board.rawProduct, "K9-X..");
    EXPECT_EQ(identity.board.product, "K9-X");
    EXPECT_EQ(window.layout.systemInfo.MBRawProduct, "K9-X..");
    // The raw name is not in [KORInfo] Model: the caption is the other title.
    EXPECT_EQ(window.layout.caption, "Not for K9-X");

    // Back to the name in [KORInfo] Model, the usual title returns; the panel still selects the
    // detected OS line.
    panel.modelName = "K7-Z690.";
    ChangeClick(panel, identity, window);
    EXPECT_EQ(window.layout.caption, "K7-Z690 Support on Detected Windows");
}

// Picking the 0407 line loads Lang_DE.ini, whose NoItemTitle replaces the English one. K9-X is not
// the configured model, so that title is the caption.
TEST_F(DebugPanelTest, LanguageOverrideAppliesItsFile) {
    DebugPanelValues panel = Fill();
    panel.modelName = "K9-X";
    panel.languageSelected = IndexOf(panel.languageLines, "0407=German=Lang_DE.ini");
    ChangeClick(panel, identity, window);
    EXPECT_EQ(identity.userLanguageId, "0407");
    EXPECT_EQ(window.layout.caption, "Nicht fuer K9-X");
}

// Change rereads the configuration from disk, which drops earlier memory edits, then writes the
// panel texts into the new reader only. The file on disk stays exactly iniText.
TEST_F(DebugPanelTest, TextsGoIntoTheMemoryCopyOnly) {
    // An earlier change to the memory copy is gone after Change reads the file again.
    ConfigReader()->WriteString("StringTable", "Earlier", "override");
    DebugPanelValues panel = Fill();
    panel.mbVendor = "ACME";
    panel.cpuVendor = "";
    panel.chipsetVendor = "Chips Inc";
    panel.title = "$(MB_Vendor) board on $(OS_Name)";
    panel.background = "C:\\Disc\\other.png";
    ChangeClick(panel, identity, window);
    std::shared_ptr<TmiFile> config = ConfigReader();
    EXPECT_EQ(config->ReadString("StringTable", "Earlier", "none"), "none");
    EXPECT_EQ(config->ReadString("StringTable", "MB_Vendor", ""), "ACME");
    // An empty panel field is written as an empty value, not removed, because the default "x" does
    // not come back.
    EXPECT_EQ(config->ReadString("StringTable", "CPU_Vendor", "x"), "");
    EXPECT_EQ(config->ReadString("StringTable", "Chipset_Vendor", ""), "Chips Inc");
    EXPECT_EQ(config->ReadString("Layout", "BackgroundImage", ""), "C:\\Disc\\other.png");
    EXPECT_EQ(window.layout.caption, "ACME board on Detected Windows");
    std::string onDisk;
    ASSERT_TRUE(Files().ReadFile(identity.configPath, onDisk));
    EXPECT_EQ(onDisk, iniText);
}

// SelectConfigFile switches the identity's path and the shared reader at once but does not rebuild
// the window. Cancel keeps the picked path and rebuilds from that file without the texts set at
// Change.
TEST_F(DebugPanelTest, AnotherConfigurationTakesEffectAtChangeAndStaysAfterCancel) {
    const std::string other = sim.Put("C:\\Other\\Setup.ini", "[OSVersion]\r\n" + detected +
                                                                  "=DET=Other disc's Windows\r\n"
                                                                  "[StringTable]\r\nSetupTitle=Other disc\r\n"
                                                                  "[Layout]\r\nOSNameXY=400,20\r\n");
    DebugPanelValues panel = Fill();
    std::shared_ptr<TmiFile> picked = SelectConfigFile(other, identity);
    EXPECT_EQ(identity.configPath, other);
    EXPECT_EQ(ConfigReader(), picked);
    EXPECT_EQ(picked->ReadString("StringTable", "SetupTitle", ""), "Other disc");
    EXPECT_EQ(window.layouts, 1); // not rebuilt yet

    panel.title = "Tested title";
    ChangeClick(panel, identity, window);
    EXPECT_EQ(window.layout.osText, "Other disc's Windows");
    EXPECT_EQ(window.layout.caption, "Tested title");

    CancelClick(identity, window);
    EXPECT_EQ(identity.configPath, other);
    EXPECT_EQ(window.layout.caption, "Other disc");
}

// Every kind of override is made first so Cancel has each one to undo: model, OS, language,
// service pack, MCE flipped from fresh detection, and a vendor text.
TEST_F(DebugPanelTest, CancelReturnsToTheDetectedStateStepByStep) {
    const TOsVersion fresh;
    DebugPanelValues panel = Fill();
    panel.modelName = "K9-X.";
    panel.osSelected = 0;
    panel.languageSelected = 1;
    panel.servicePack = "3";
    panel.mce = !fresh.IsMediaCenter;
    panel.mbVendor = "ACME";
    ChangeClick(panel, identity, window);
    // Held, so the new reader cannot take its address.
    const std::shared_ptr<TmiFile> changed = ConfigReader();

    // The capture starts after Change, so only lines logged from Cancel onward are collected.
    kortest::LogCapture log;
    CancelClick(identity, window);
    EXPECT_EQ(identity.os.VersionString, detected);
    EXPECT_EQ(identity.os.ServicePackMajor, fresh.ServicePackMajor);
    EXPECT_EQ(identity.os.IsMediaCenter, fresh.IsMediaCenter);
    // Cancel turns the board override off rather than resetting it to the detected name.
    EXPECT_FALSE(identity.board.active);
    EXPECT_EQ(identity.userLanguageId, "0409");
    std::shared_ptr<TmiFile> config = ConfigReader();
    // Cancel opens a new reader from disk, so the file's Korvel replaces the ACME written at
    // Change.
    EXPECT_NE(config, changed);
    EXPECT_EQ(config->ReadString("StringTable", "MB_Vendor", ""), "Korvel");
    EXPECT_EQ(window.layout.caption, "K7-Z690 Support on Detected Windows");
    EXPECT_FALSE(window.boxShown);
    EXPECT_FALSE(window.boxEnabled);
    EXPECT_FALSE(window.statusShown);

    // Cancel's own lines, among what detection and the layout log meanwhile.
    std::vector<std::string> lines;
    // Keeps only lines that start with one of the marks, each line once, dropping other output
    // from detection and layout; the order is then compared exactly.
    for (const std::string& line : log.Lines())
        for (const char* mark : {"===========", "delete SetupIni", "Detect OsVersion", "Retrieve Information",
                                 "Get User DefaultLangID",
                                 "LanguageId = ", "DefaultIniFile = ", "Setup Handle = ", "After UpdateForm"})
            if (line.rfind(mark, 0) == 0) {
                lines.push_back(line);
                break;
            }
    // DefaultIniFile shows the disc path. Setup Handle prints the new reader's address in decimal,
    // which is why the old reader is held above.
    const std::vector<std::string> want = {
        "===========Enter CancelClick Function===========",
        "delete SetupIni",
        "Detect OsVersion",
        "Retrieve Information",
        "Get User DefaultLangID",
        "LanguageId = 0409",
        "DefaultIniFile = " + identity.configPath,
        "Setup Handle = " + std::to_string(reinterpret_cast<uintptr_t>(config.get())),
        "After UpdateForm",
        "===========Leave CancelClick Function===========",
    };
    EXPECT_EQ(lines, want);
}
