/*
 * Tests the setup INI layout table and the readers built on it. Key names may hold a "#" slot for
 * a number, and defaults are looked up by section, key and reader. IniDefaultOf and FindIniKey
 * query the table SetupIniKeys returns, and the table's own consistency is checked. The ReadIni
 * functions parse a TmiFile and fall back on a key's table default when the key is absent or its
 * value does not fit the key's syntax.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "Config/SetupIniLayout.h"
#include "Module/Utility/Text.h"
#include "TestSupport.h"

using namespace kor;

// The cases show that matching ignores case and a name without "#" must match whole. "#" takes a
// decimal of one or more digits with no sign, no trailing letters, no leading zero and not 0
// itself.
TEST(SetupIniLayout, NamePatterns) {
    const struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"Config", "config", true},    {"Config", "Config2", false}, {"Item_#", "Item_1", true},
        {"Item_#", "ITEM_250", true},  {"Item_#", "Item_0", false},  {"Item_#", "Item_", false},
        {"Item_#", "Item_1a", false},  {"Item_#", "Item_-1", false}, {"Item_#", "Item_01", false},
        {"ItemXY#", "ItemXY10", true}, {"ItemXY#", "ItemXY", false}, {"FileSrcSrv#", "filesrcsrv3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniNameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// A row for the given reader wins; otherwise the Any row is used, as SelectionWindow falls back to
// 100. Section names ignore case and match "#" patterns, so "item_7" finds the Item_# rows. An
// unknown section and key give an empty string.
TEST(SetupIniLayout, DefaultsByReader) {
    const struct {
        const char* section;
        const char* key;
        IniReader reader;
        const char* def;
    } cases[] = {
        {"Config", "ItemQuantity", IniReader::Any, "100"},
        {"Config", "ItemQuantity", IniReader::PrerequisiteSearch, "1"},
        {"Config", "ItemQuantity", IniReader::SelectionWindow, "100"}, // no row of its own
        {"KORInfo", "CDLBL", IniReader::Any, ""},
        {"KORInfo", "CDLBL", IniReader::DesktopCopy, "VODUVI"},
        {"Layout", "CurVerDesc", IniReader::Any, ""},
        {"Layout", "CurVerDesc", IniReader::SelectionWindow, "Current\tVer. : "},
        {"Layout", "InstlVerDesc", IniReader::SelectionWindow, "Install\tVer. : "},
        {"StringTable", "NetworkWarning", IniReader::ItemActivation,
         "Can not connect to Internet, please check the cable connection."},
        {"StringTable", "NetworkWarning", IniReader::CoreConfigChange,
         "Can not connect to Internet, please check the LAN driver or cable connection."},
        {"StringTable", "NetworkWarning", IniReader::CoreLiveUpdate,
         "Cannot connect to Internet, please check the LAN driver or cable connection."},
        {"Item_7", "Silent", IniReader::Any, "0"},
        {"Item_7", "Silent", IniReader::InstallAllItem, "1"},
        {"item_7", "tab", IniReader::Any, "-1"},
        {"Item_7", "SLogonDelay", IniReader::Any, ""}, // inherited, not literal
        {"Layout", "TabNameFontSize", IniReader::Any, "30"},
        {"Layout", "ItemFontName", IniReader::Any, "Arial"},
        {"Layout", "FileSrcComboboxStrFontSize", IniReader::Any, "11"},
        {"Layout", "ScrollBarArrowFillColorCold", IniReader::Any, "0,0,128"},
        {"Layout", "ScrollBarScrollerFillColorHot", IniReader::Any, "0,84,227"},
        {"Layout", "ItemXY4", IniReader::Any, "0,0"},
        {"LiveUpdItem", "Description", IniReader::Any, "Run Dockyard to do live update."},
        {"StringTable", "StatusString", IniReader::Any, "Installing $(Title)"},
        {"Nowhere", "Key", IniReader::Any, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniDefaultOf(c.section, c.key, c.reader), c.def) << c.section << " " << c.key;
    // FindIniKey returns nullptr for any key the table lacks, even in a known section.
    EXPECT_EQ(FindIniKey("Layout", "ItemFontColor"), nullptr); // item colours are the three keys
    EXPECT_EQ(FindIniKey("Nowhere", "Key"), nullptr);
    ASSERT_NE(FindIniKey("Item_3", "PciVendorID"), nullptr);
    EXPECT_EQ(FindIniKey("Item_3", "PciVendorID")->defaultKind, IniDefault::None);
}

// No two rows may share section, key and reader once case is ignored. Literal defaults of integer
// or boolean keys must parse with ParseIniInteger, and exactly 18 keys start with ScrollBar and
// contain Color.
TEST(SetupIniLayout, TableIsConsistent) {
    std::set<std::tuple<std::string, std::string, int>> seen;
    int scrollColours = 0;
    for (const IniKeySpec& k : SetupIniKeys()) {
        const bool fresh =
            seen.insert({UpperCase(k.section), UpperCase(k.key), static_cast<int>(k.reader)}).second;
        EXPECT_TRUE(fresh) << k.section << " " << k.key;
        // The first 9 characters are compared because "ScrollBar" has 9 letters.
        if (k.key.substr(0, 9) == "ScrollBar" && k.key.find("Color") != std::string_view::npos)
            ++scrollColours;
        if (k.defaultKind != IniDefault::Literal) continue;
        // Literal defaults must read back as their own syntax.
        int32_t v;
        if (k.syntax == IniSyntax::Integer || k.syntax == IniSyntax::Boolean) {
            EXPECT_TRUE(ParseIniInteger(k.def, v)) << k.key << "=" << k.def;
        }
    }
    EXPECT_EQ(scrollColours, 18);
}

// The text has a second [Config] section and an empty NoItem, and it leaves out many keys so their
// defaults come back.
TEST(SetupIniLayout, ReadersUseTheTableDefaults) {
    auto ini = TmiFile::FromText("[Config]\r\nDisplayMCE=true\r\nDisplaySP=true\r\nItemQuantity=4\r\n"
                                 "[Config]\r\nItemQuantity=9\r\nCheckLink=0\r\n"
                                 "[StringTable]\r\nNoItem=\r\n"
                                 "[Layout]\r\nColorNormal=1,2,3\r\n");
    // A boolean written as a word gives that key's default.
    EXPECT_TRUE(ReadIniBool(*ini, "Config", "DisplayMCE"));
    EXPECT_FALSE(ReadIniBool(*ini, "Config", "DisplaySP"));
    // A section that occurs twice: only the first is seen.
    EXPECT_EQ(ReadIniInteger(*ini, "Config", "ItemQuantity"), 4);
    // CheckLink=0 sits only in the second [Config], which is never read, so the default 1 comes
    // back.
    EXPECT_EQ(ReadIniInteger(*ini, "Config", "CheckLink"), 1);
    EXPECT_EQ(ReadIniInteger(*ini, "Config", "LogonDelay_ExtDev"), 15);
    // Absent text: the built-in default; present and empty: empty.
    EXPECT_EQ(ReadIniText(*ini, "StringTable", "SetupDescription"), "Please select items on the right side.");
    EXPECT_EQ(ReadIniText(*ini, "StringTable", "NoItem"), "");
    // "1,2,3" puts the first part in the low byte: 1 | 2<<8 | 3<<16 = 0x030201.
    EXPECT_EQ(ReadIniColour(*ini, "Layout", "ColorNormal"), 0x030201u);
    EXPECT_EQ(ReadIniColour(*ini, "Layout", "ColorMouseMove"), 0x008080u);
    EXPECT_EQ(ReadIniFontStyle(*ini, "Layout", "TabNameFontStyle"), kFontBold);
    EXPECT_EQ(ReadIniFontStyle(*ini, "Layout", "OSNameFontStyle"), kFontItalic);
    EXPECT_EQ(ReadIniFontStyle(*ini, "Layout", "DescriptionFontStyle"), 0);
    EXPECT_EQ(ReadIniInteger(*ini, "Layout", "ScrollBarHeight"), 255);
    EXPECT_EQ(ReadIniPoint(*ini, "Layout", "ItemXY3"), (IniPoint{0, 0}));
    // Item_12 matches the Item_# rows, so its absent keys give those rows' defaults.
    EXPECT_EQ(ReadIniInteger(*ini, "Item_12", "WProcNum"), 3);
    EXPECT_EQ(ReadIniInteger(*ini, "Item_12", "WTime"), -1);
}
