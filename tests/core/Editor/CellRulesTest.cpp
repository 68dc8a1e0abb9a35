// The editor's tables and what its pickers do to a cell.
#include <gtest/gtest.h>

#include "Config/Editor/CellRules.h"
#include "Config/Editor/EditorTables.h"
#include "Platform/Registry.h"
#include "TestSupport.h"

namespace {

using namespace kor;

// The table sizes pin the layout: 95 setting rows and 28 item columns. The loop finds each row
// whose label opens the FontName picker and requires the next two rows to open FontStyle and
// FontSize, so a row inserted inside a font group fails here; groups counts those FontName rows.
TEST(EditorTables, FontRowsFollowNameStyleSize) {
    const auto& rows = ConfigRows();
    ASSERT_EQ(rows.size(), 95u);
    ASSERT_EQ(ItemColumns().size(), 28u);
    // Landmarks of the row order (numbered from 1).
    EXPECT_EQ(rows[6].key, "BackgroundImage");
    EXPECT_EQ(rows[26].key, "StatusString");
    EXPECT_EQ(rows[49].label, "Item1 XY");
    EXPECT_EQ(rows[68].key, "ScrollBarArrowBorderColorCold");
    EXPECT_EQ(rows[69].key, "ScrollBarArrowBorderColorDown");
    EXPECT_EQ(rows[85].key, "ScrollBarScrollerFillColorHot");
    EXPECT_EQ(rows[91].key, "ItemQuantity");
    int groups = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (SettingPickerFor(rows[i].label) != SettingPicker::FontName) continue;
        ++groups;
        // Stops the test before rows[i + 2] is read when a FontName row sits among the last two
        // rows.
        ASSERT_LT(i + 2, rows.size());
        EXPECT_EQ(SettingPickerFor(rows[i + 1].label), SettingPicker::FontStyle) << rows[i].label;
        EXPECT_EQ(SettingPickerFor(rows[i + 2].label), SettingPicker::FontSize) << rows[i].label;
    }
    EXPECT_EQ(groups, 9); // Tab, TabName, Description, OSName, Status, three contacts, Item
    // The widths of all 28 item columns are summed, so changing any column's width changes this
    // total.
    int width = 0;
    for (const auto& c : ItemColumns())
        width += c.width;
    EXPECT_EQ(width, 2104);
}

// Pickers are chosen by exact text: column names give ItemPicker values and setting labels give
// SettingPicker values. Matching is case-sensitive, since "cpu_vendor" gives None. The label
// "Background Image", with its blank, picks the image picker, while the key "BackgroundImage"
// picks none. The same text can pick differently in the two tables: "ItemFontSize" is Font as a
// column and FontSize as a label.
TEST(CellRules, PickerChoice) {
    const std::pair<const char*, ItemPicker> columns[] = {
        {"InstallCmd", ItemPicker::Command},
        {"SilentCmd", ItemPicker::Command},
        {"OSVersion", ItemPicker::OSVersionList},
        {"OSFlag", ItemPicker::OSFlagToggle},
        {"Language", ItemPicker::LanguageList},
        {"HWID", ItemPicker::HwidList},
        {"Type", ItemPicker::TypeList},
        {"Copy", ItemPicker::FlagToggle},
        {"Select", ItemPicker::None},
        {"ItemFontSize", ItemPicker::Font},
        {"ColorMouseDown", ItemPicker::Colour},
        {"Title", ItemPicker::None},
    };
    for (const auto& [name, picker] : columns)
        EXPECT_EQ(ItemPickerFor(name), picker) << name;
    const std::pair<const char*, SettingPicker> labels[] = {
        {"Background Image", SettingPicker::BackgroundImage},
        {"BackgroundImage", SettingPicker::None},
        {"Tab FontName", SettingPicker::FontName},
        {"StatusFontStyle", SettingPicker::FontStyle},
        {"ItemFontSize", SettingPicker::FontSize},
        {"Tab FontColor", SettingPicker::Colour},
        {"ScrollBarArrowFillColorHot", SettingPicker::Colour},
        {"CPU_Vendor", SettingPicker::CpuVendor},
        {"Chipset_Vendor", SettingPicker::ChipsetVendor},
        {"cpu_vendor", SettingPicker::None},
        {"TabNameXY", SettingPicker::None},
    };
    for (const auto& [label, picker] : labels)
        EXPECT_EQ(SettingPickerFor(label), picker) << label;
}

// RelativeCommandPath makes a command path relative to the program folder. Under D:\Disc\,
// Drivers\LAN\setup.exe loses the folder part. The second case shows that the match ignores case
// and accepts a folder without its final backslash. A file in a sibling folder gets one "..\", and
// a file two levels up gets two. A file on another drive or on a UNC share comes back unchanged,
// as does an empty path.
TEST(CellRules, CommandPathsRelativeToTheProgramFolder) {
    const struct {
        const char* file;
        const char* folder;
        const char* expected;
    } cases[] = {
        {"D:\\Disc\\Drivers\\LAN\\setup.exe", "D:\\Disc\\", "Drivers\\LAN\\setup.exe"},
        {"d:\\DISC\\x.exe", "D:\\Disc", "x.exe"},
        {"D:\\Other\\x.exe", "D:\\Disc\\", "..\\Other\\x.exe"},
        {"D:\\x.exe", "D:\\Disc\\Sub\\", "..\\..\\x.exe"},
        {"E:\\x.exe", "D:\\Disc\\", "E:\\x.exe"},
        {"\\\\srv\\share\\x.exe", "D:\\Disc\\", "\\\\srv\\share\\x.exe"},
        {"D:\\Disc", "D:\\Disc\\", "..\\Disc"},
        {"", "D:\\Disc\\", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeCommandPath(c.file, c.folder), c.expected) << c.file;
    // FileNameOnly keeps what follows the last backslash and returns a bare name as it is.
    EXPECT_EQ(FileNameOnly("C:\\Skin\\back.bmp"), "back.bmp");
    EXPECT_EQ(FileNameOnly("back.bmp"), "back.bmp");
}

// ApplyListChoice merges a picked list entry into a cell. For OSVersion the value is the entry's
// second '='-field; for Language it is the part after '='. Both are trimmed and appended after a
// comma unless the cell already holds them, ignoring case, which is why "win7_64" keeps the cell.
// Hwid entries are taken whole. Type, CpuVendor and ChipsetVendor replace the cell instead of
// appending.
TEST(CellRules, ListChoices) {
    const struct {
        ListKind kind;
        const char* cell;
        const char* entry;
        const char* expected;
    } cases[] = {
        {ListKind::OSVersion, "win7_64", "WNT_6.1A=Win7_64=Windows 7 x64", "win7_64"},
        {ListKind::OSVersion, "Win8", "WNT_6.1A= Win7_64 =Windows 7 x64", "Win8,Win7_64"},
        {ListKind::OSVersion, "", "WNT_6.1A=Win7_64=Windows 7 x64", "Win7_64"},
        {ListKind::OSVersion, "", "WNT_6.1A=Win7_64", "Win7_64"},
        {ListKind::Language, "English", "0407 = German ", "English,German"},
        {ListKind::Language, "GERMAN", "0407=German", "GERMAN"},
        // Containment is plain text: an entry inside a longer one counts as present.
        {ListKind::Hwid, "PCI\\VEN_8086&DEV_1234", "PCI\\VEN_8086", "PCI\\VEN_8086&DEV_1234"},
        {ListKind::Hwid, "PCI\\VEN_8086", "USB\\VID_0BDA", "PCI\\VEN_8086,USB\\VID_0BDA"},
        {ListKind::Type, "Driver", "Document", "Document"},
        {ListKind::CpuVendor, "INTEL", "AMD", "AMD"},
        {ListKind::ChipsetVendor, "", "SiS", "SiS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyListChoice(c.kind, c.cell, c.entry), c.expected) << c.cell << " + " << c.entry;
    // ToggleOSFlag empties any non-empty cell and fills an empty one with MCE.
    EXPECT_EQ(ToggleOSFlag("MCE"), "");
    EXPECT_EQ(ToggleOSFlag("SP2"), "");
    EXPECT_EQ(ToggleOSFlag(""), "MCE");
    // ToggleFlag turns only the exact text "0" into "1"; anything else, even "00" or an empty
    // cell, becomes "0".
    for (const auto& [cell, next] : {std::pair{"0", "1"}, {"1", "0"}, {"", "0"}, {"yes", "0"}, {"00", "0"}})
        EXPECT_EQ(ToggleFlag(cell), next) << cell;
}

// ListEntries reads hardware ids from the simulated registry's Enum keys and reads the OSVersion
// and Language entries from the file as whole key=value lines. The expected ids show that a
// trailing REV_ part is cut off, while SUBSYS_1 stays. The PCI ids come before the USB ids. The
// Type and ChipsetVendor lists have sizes that do not depend on the file.
TEST(CellRules, ListEntriesFromTheFileAndTheRegistry) {
    kortest::ScopedSimMachine sim;
    auto& reg = kor::Registry();
    const std::string root = "System\\CurrentControlSet\\Enum\\";
    for (const char* key :
         {"PCI\\VEN_8086&DEV_1C3A&SUBSYS_1&REV_04", "PCI\\VEN_10EC&DEV_8168",
          "USB\\VID_0BDA&PID_0129&REV_3960", "USB\\ROOT_HUB30", "PCI\\VEN_8086&DEV_1C3A&REV_05"})
        ASSERT_TRUE(reg.CreateKey(Hive::LocalMachine, root + key, RegView::Default, false));
    auto ini =
        TmiFile::FromText("[OSVersion]\r\nWNT_6.1A=Win7_64=Windows 7\r\n[OSLanguage]\r\n0407=German\r\n");
    auto ids = ListEntries(ListKind::Hwid, *ini, reg);
    std::sort(ids.begin(), ids.begin() + 3); // the bus order is fixed; within a bus, the registry's
    EXPECT_EQ(ids, (std::vector<std::string>{"PCI\\VEN_10EC&DEV_8168", "PCI\\VEN_8086&DEV_1C3A",
                                             "PCI\\VEN_8086&DEV_1C3A&SUBSYS_1", "USB\\ROOT_HUB30",
                                             "USB\\VID_0BDA&PID_0129"}));
    EXPECT_EQ(ListEntries(ListKind::OSVersion, *ini, reg),
              std::vector<std::string>{"WNT_6.1A=Win7_64=Windows 7"});
    EXPECT_EQ(ListEntries(ListKind::Language, *ini, reg), std::vector<std::string>{"0407=German"});
    EXPECT_EQ(ListEntries(ListKind::Type, *ini, reg).size(), 8u);
    EXPECT_EQ(ListEntries(ListKind::ChipsetVendor, *ini, reg).size(), 5u);
}

// ReadFontCells parses the style and size cells of a font group. Style words are found anywhere in
// the text and in any case, so "UNDERLINEstrikeout" yields two flags and unknown text like
// "Standrad" yields none. The size is trimmed, and an empty size reads as 0. A size that is not a
// whole number, such as "ten" or "10.5", gives no value, and the picker does not open.
TEST(CellRules, FontCells) {
    const struct {
        const char* style;
        const char* size;
        FontStyles styles;
        int points;
        bool opens;
    } cases[] = {
        {"bold, Italic", "10", kFontBold | kFontItalic, 10, true},
        {"Standrad", "", 0, 0, true},
        {"UNDERLINEstrikeout", " 12 ", kFontUnderline | kFontStrikeOut, 12, true},
        {"Bold", "ten", 0, 0, false},
        {"Bold", "10.5", 0, 0, false},
    };
    for (const auto& c : cases) {
        auto cells = ReadFontCells("Arial", c.style, c.size);
        ASSERT_EQ(cells.has_value(), c.opens) << c.style << " / " << c.size;
        if (!cells) continue;
        EXPECT_EQ(cells->name, "Arial");
        EXPECT_EQ(cells->styles, c.styles) << c.style;
        EXPECT_EQ(cells->size, c.points) << c.size;
    }
    // FontStyleText writes the flags in a fixed order (Bold, Italic, Underline, StrikeOut) joined
    // by commas without blanks, whatever order they were set in. No flag at all gives the word
    // that ReadFontCells reads back as 0.
    EXPECT_EQ(FontStyleText(0), "Standrad");
    EXPECT_EQ(FontStyleText(kFontStrikeOut | kFontBold), "Bold,StrikeOut");
    EXPECT_EQ(FontStyleText(kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut),
              "Bold,Italic,Underline,StrikeOut");
}

// ColorRef holds red in the low byte, so "255,0,0" is 0x0000FF. Parts are trimmed, and missing
// parts or non-numbers count as 0. Each part keeps only its low byte: 300 becomes 0x2C (300 − 256
// = 44) and −1 becomes 0xFF. Only an empty cell gives no colour.
TEST(CellRules, Colours) {
    const struct {
        const char* cell;
        std::optional<ColorRef> colour;
    } cases[] = {
        {"255,0,0", 0x0000FF}, {"0,0,255", 0xFF0000}, {" 1 , 2 , 3 ", 0x030201}, {"7", 0x000007},
        {"1,2", 0x000201},     {"a,b,c", 0},          {"300,-1,0", 0x00FF2C},    {"", std::nullopt},
        {"1,2,3,4", 0x000201}, // blue is all after the second comma: "3,4" is no number
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColourCell(c.cell), c.colour) << c.cell;
    // ColourText reverses the packing: 0x00804020 splits into red 0x20 = 32, green 0x40 = 64 and
    // blue 0x80 = 128.
    EXPECT_EQ(ColourText(0xFF0000), "0,0,255");
    EXPECT_EQ(ColourText(0x00804020), "32,64,128");
}

// SaveAsFileName appends ".ini" unless the name already ends in it, in any case. Only the end of
// the whole path counts, so "test.ini.txt" and a file inside a folder named my.ini still get the
// suffix.
TEST(CellRules, SaveAsNames) {
    for (const auto& [name, target] : {std::pair{"C:\\test", "C:\\test.ini"},
                                       {"C:\\test.INI", "C:\\test.INI"},
                                       {"C:\\test.ini.txt", "C:\\test.ini.txt.ini"},
                                       {"C:\\my.ini\\test", "C:\\my.ini\\test.ini"},
                                       {"C:\\a.b", "C:\\a.b.ini"}})
        EXPECT_EQ(SaveAsFileName(name), target) << name;
}

} // namespace
