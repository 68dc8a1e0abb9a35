/*
 * Builds the Setup.ini index as one key table, made of fixed rows plus rows generated from the
 * font and scroll-bar sub-tables, and a section table; both are built once, on first use. Name
 * matching treats "#" as a positive decimal number. FindIniKey prefers the row for the asking
 * reader over a row for any reader. The read helpers turn a row's literal default into the
 * fallback handed to the ini file's own reader, so keys with inherited or absent defaults read
 * with empty default text.
 */
#include "Config/SetupIniLayout.h"

#include <deque>

#include "Module/Utility/Text.h"

namespace kor {

namespace {

using S = IniSyntax;
using R = IniReader;
using D = IniDefault;

// BuildKeys gives each prefix FontName, FontStyle and FontSize rows; only the Item row has an
// empty colour, so twelve of the thirteen prefixes also get a FontColor row.
struct FontDefaults {
    std::string_view prefix, name, style, size, colour; // empty colour: no colour key
};

// Font keys come in fours: prefix + FontName / FontStyle / FontSize / FontColor.
const FontDefaults kFonts[] = {
    {"Tab", "Arial", "Bold", "10", "0,0,0"},
    {"TabName", "Times New Roman", "Bold", "30", "255,255,255"},
    {"Description", "Arial", "Standard", "10", "255,255,255"},
    {"OSName", "Times New Roman", "Italic", "11", "255,255,255"},
    {"Status", "Arial", "Standard", "10", "255,255,255"},
    {"ContactAddress", "Arial", "Standard", "10", "255,255,255"},
    {"ContactEmail", "Arial", "Standard", "10", "255,255,255"},
    {"ContactWeb", "Arial", "Standard", "10", "255,255,255"},
    {"Item", "Arial", "Bold", "10", ""},
    {"FileSrcStr", "Times New Roman", "Italic", "11", "255,255,255"},
    {"FileSrcLocalStr", "Times New Roman", "Italic", "11", "255,255,255"},
    {"FileSrcSrvStr", "Times New Roman", "Italic", "11", "255,255,255"},
    {"FileSrcComboboxStr", "Times New Roman", "Italic", "11", "255,255,255"},
};

// The eighteen scroll bar colours: part, border/fill, then cold / down / hot.
struct ScrollColours {
    // part and layer form the stem "ScrollBar" + part + layer + "Color"; cold, down and hot are
    // the defaults of that stem with Cold, Down and Hot appended.
    std::string_view part, layer, cold, down, hot;
};
// E.g. {"Arrow", "Fill", ...} yields ScrollBarArrowFillColorCold with default "0,0,128", plus
// matching Down and Hot rows.
const ScrollColours kScrollColours[] = {
    {"Arrow", "Border", "0,0,0", "255,255,255", "255,255,255"},
    {"Arrow", "Fill", "0,0,128", "255,255,255", "255,255,255"},
    {"Button", "Border", "172,168,153", "255,255,255", "172,168,153"},
    {"Button", "Fill", "236,233,216", "0,0,128", "0,84,227"},
    {"Scroller", "Border", "172,168,153", "255,255,255", "172,168,153"},
    {"Scroller", "Fill", "236,233,216", "0,0,128", "0,84,227"},
};

// Key names built from the sub-tables above need storage that outlives the table; a deque never
// moves its elements.
std::string_view Keep(std::string name) {
    // The store only grows and is local to this function. BuildKeys runs once through the static
    // in SetupIniKeys, so each generated name is stored once.
    static std::deque<std::string> store;
    store.push_back(std::move(name));
    // The string object itself never moves, so the view stays valid even for short names whose
    // characters live inside the string object.
    return store.back();
}

// FindIniKey returns the first row that matches the names and the reader, so order matters only
// among such rows. A "#" matches any number, so the "Item_#" rows serve every [Item_N] section.
// Rows with a non-Any reader, such as the second ItemQuantity row, are found only when that reader
// asks; every other reader gets the Any row.
const IniKeySpec kFixedKeys[] = {
    // [Config]
    {"Config", "ItemQuantity", S::Integer, "100"},
    {"Config", "ItemQuantity", S::Integer, "1", R::PrerequisiteSearch},
    {"Config", "PreItemQuantity", S::Integer, "1"},
    {"Config", "CheckLink", S::Integer, "1"},
    {"Config", "DisplayMCE", S::Boolean, "1"},
    {"Config", "DisplaySP", S::Boolean, "0"},
    {"Config", "LogonDelay_Def", S::Integer, "5"},
    {"Config", "LogonDelay_ExtDev", S::Integer, "15"},
    {"Config", "ModelNameChkSrc", S::CommaList, "BIOS"},
    {"Config", "PreInstallRemoveTempDir", S::Boolean, "1"},
    {"Config", "PreSilentRemoveTempDir", S::Boolean, "1"},
    {"Config", "RemoveTempDir", S::Boolean, "1"},
    // [KORInfo]
    {"KORInfo", "SupportLive", S::Integer, "2"},
    {"KORInfo", "Model", S::CommaList, ""},
    {"KORInfo", "CDLBL", S::Text, ""},
    {"KORInfo", "CDLBL", S::Text, "VODUVI", R::DesktopCopy},
    {"KORInfo", "MBRawProduct", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "MBProduct", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "SystemProduct", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "MBManufacturer", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "BIOSVersion", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "BIOSVendor", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "BIOSReleasedDate", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "BIOSROMSize", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "CPUProcessor", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "CPUCurrentSpeed", S::Text, "", R::Any, D::Inherited, "detected value"},
    {"KORInfo", "CPUExternalClock", S::Text, "", R::Any, D::Inherited, "detected value"},
    // [Layout]
    {"Layout", "BackgroundImage", S::FileName, "Korvel", R::Any, D::Literal, "keeps the built-in picture"},
    {"Layout", "TabNameXY", S::Point, "0,0"},
    {"Layout", "DescriptionXY", S::Point, "0,0"},
    {"Layout", "OSNameXY", S::Point, "0,0"},
    {"Layout", "StatusXY", S::Point, "0,0"},
    {"Layout", "ContactAddressXY", S::Point, "0,0"},
    {"Layout", "ContactEmailXY", S::Point, "0,0"},
    {"Layout", "ContactWebXY", S::Point, "0,0"},
    {"Layout", "StatusStrWidth", S::Integer, "437"},
    {"Layout", "ItemXY#", S::Point, "0,0"},
    {"Layout", "ColorNormal", S::Colour, "0,0,0"},
    {"Layout", "ColorMouseMove", S::Colour, "128,128,0"},
    {"Layout", "ColorMouseDown", S::Colour, "255,0,0"},
    {"Layout", "ScrollBarXY", S::Point, "0,0"},
    {"Layout", "ScrollBarWidth", S::Integer, "17"},
    {"Layout", "ScrollBarHeight", S::Integer, "255"},
    {"Layout", "CurVerDesc", S::Text, ""},
    {"Layout", "CurVerDesc", S::Text, "Current\tVer. : ", R::SelectionWindow},
    {"Layout", "InstlVerDesc", S::Text, ""},
    {"Layout", "InstlVerDesc", S::Text, "Install\tVer. : ", R::SelectionWindow},
    {"Layout", "FileSrcSrv#", S::Text, "", R::Any, D::None, "read until the first missing or empty entry"},
    {"Layout", "FileSrcStr", S::Text, "File source:"},
    {"Layout", "FileSrcLocalStr", S::Text, "Local"},
    {"Layout", "FileSrcSrvStr", S::Text, "Internet"},
    {"Layout", "FileSrcStrXY", S::Point, "0,0"},
    {"Layout", "FileSrcLocalStrXY", S::Point, "0,0"},
    {"Layout", "FileSrcSrvStrXY", S::Point, "0,0"},
    {"Layout", "FileSrcComboboxXY", S::Point, "0,0"},
    {"Layout", "FileSrcComboboxColor", S::Colour, "180,180,180"},
    {"Layout", "FileSrcModel", S::CommaList, ""},
    {"Layout", "FileSrcOSVersion", S::CommaList, ""},
    // [StringTable]
    {"StringTable", "SetupTitle", S::Text, ""},
    {"StringTable", "NoItemTitle", S::Text, ""},
    {"StringTable", "SetupDescription", S::Text, "Please select items on the right side."},
    {"StringTable", "NoItem", S::Text, "Detect no proper item."},
    {"StringTable", "ExecutingWarning", S::Text, "Program is executing, are you sure to terminate?"},
    {"StringTable", "ProgramTerminating", S::Text, "Program is terminating....."},
    {"StringTable", "StatusString", S::Text, "Installing $(Title)"},
    {"StringTable", "StatusStringDoc", S::Text, "Opening $(Title)"},
    {"StringTable", "StatusDoneMsg", S::Text, "done"},
    {"StringTable", "StatusErrorMsg", S::Text, "error"},
    {"StringTable", "DLStatusString", S::Text, "Downloading $(Title)"},
    {"StringTable", "ExtractStatusString", S::Text, "Extracting $(Title)"},
    {"StringTable", "RetrieveVerStatusString", S::Text, "Retrieve version"},
    {"StringTable", "DLErrorStr", S::Text,
     "There are some items download fail. Do you want to retry, ignore or abort install?"},
    {"StringTable", "InstallCompleted", S::Text, "Items install completed."},
    {"StringTable", "RebootAlert", S::Text,
     "During installation, your system may reboot and continue installing remaining item(s)."},
    {"StringTable", "InsAllRebootMsg", S::Text,
     "Your system will reboot after all drivers have been installed."},
    {"StringTable", "SkipHDAudioDriver", S::Text, "", R::Any, D::Inherited,
     "built-in warning of the install-all run"},
    {"StringTable", "NeedUAABusDriver", S::Text, "", R::Any, D::Inherited,
     "built-in warning of the item click"},
    {"StringTable", "NeedRSTHotfix", S::Text, "", R::Any, D::Inherited, "built-in rich-text warning"},
    {"StringTable", "OptaneDriverWarning", S::Text, "", R::Any, D::Inherited, "built-in rich-text warning"},
    {"StringTable", "DownloadFromLocalToNetwork", S::Text,
     "The following items do not exist on the local computer. They will be downloaded through network, so "
     "please do NOT pull your cable line out before the installation finished."},
    {"StringTable", "NetworkWarning", S::Text,
     "Can not connect to Internet, please check the cable connection."},
    {"StringTable", "NetworkWarning", S::Text,
     "Can not connect to Internet, please check the cable connection.", R::ItemActivation},
    {"StringTable", "NetworkWarning", S::Text,
     "Can not connect to Internet, please check the LAN driver or cable connection.", R::CoreConfigChange},
    {"StringTable", "NetworkWarning", S::Text,
     "Cannot connect to Internet, please check the LAN driver or cable connection.", R::CoreLiveUpdate},
    {"StringTable", "LANDrvWarning", S::Text, "LAN Driver is not ready, please install LAN driver first."},
    {"StringTable", "NotSupportUpd", S::Text, "Not support live update"},
    {"StringTable", "ReaderNeeded", S::Text,
     "You need to install PDF reader to read the manual, do you want to install Adobe Reader now?"},
    {"StringTable", "MB_Vendor", S::Text, ""},
    {"StringTable", "CPU_Vendor", S::Text, ""},
    {"StringTable", "Chipset_Vendor", S::Text, ""},
    {"StringTable", "SysInfoMainboard", S::Text, "[Mainboard]"},
    {"StringTable", "SysInfoSysProduct", S::Text, "System Product:"},
    {"StringTable", "SysInfoProduct", S::Text, "Product:"},
    {"StringTable", "SysInfoManufacturer", S::Text, "Manufacturer:"},
    {"StringTable", "SysInfoBios", S::Text, "[BIOS]"},
    {"StringTable", "SysInfoVersion", S::Text, "Version:"},
    {"StringTable", "SysInfoVendor", S::Text, "Vendor:"},
    {"StringTable", "SysInfoReleasedDate", S::Text, "Released Date:"},
    {"StringTable", "SysInfoRomSize", S::Text, "ROM Size:"},
    {"StringTable", "SysInfoCpu", S::Text, "[CPU]"},
    {"StringTable", "SysInfoProcessor", S::Text, "Processor:"},
    {"StringTable", "SysInfoCurrentSpeed", S::Text, "Current Speed:"},
    {"StringTable", "SysInfoExternalClock", S::Text, "External Clock:"},
    // Small sections
    {"Contact", "CompanyAddress1", S::Text, ""},
    {"Contact", "CompanyAddress2", S::Text, ""},
    {"Contact", "CompanyAddress3", S::Text, ""},
    {"Contact", "EmailAddress", S::Text, ""},
    {"Contact", "WebAddress", S::Text, ""},
    {"Resource", "Font#", S::FileName, "", R::Any, D::None},
    {"LiveUpdItem", "Title", S::Text, "Live Update"},
    {"LiveUpdItem", "Description", S::Text, "Run Dockyard to do live update."},
    {"VerRes", "Path", S::FileName, ""},
    {"PreItem_#", "Title", S::Text, ""},
    {"PreItem_#", "Target", S::Text, ""},
    {"PreItem_#", "Type", S::Text, "", R::Any, D::None, "read, no effect"},
    {"PreItem_#", "Mode", S::Text, "", R::Any, D::None, "read, no effect"},
    {"PreItem_#", "RegKeyName", S::Text, "", R::Any, D::None, "read, no effect"},
    // [Item_N]
    {"Item_#", "Title", S::Text, ""},
    {"Item_#", "Type", S::TypeWord, ""},
    {"Item_#", "Tab", S::Integer, "-1"},
    {"Item_#", "Description", S::Text, ""},
    {"Item_#", "HTMLabel", S::Integer, "0"},
    {"Item_#", "Visible", S::Boolean, "1"},
    {"Item_#", "DefaultTab", S::Integer, "0"},
    {"Item_#", "TitleImg", S::FileName, ""},
    {"Item_#", "BKImg", S::FileName, ""},
    {"Item_#", "ItemXY", S::Point, "", R::Any, D::Inherited, "[Layout] ItemXY of the slot"},
    {"Item_#", "ItemFontName", S::FontName, "", R::Any, D::Inherited, "[Layout] ItemFontName"},
    {"Item_#", "ItemFontStyle", S::FontStyle, "", R::Any, D::Inherited, "[Layout] ItemFontStyle"},
    {"Item_#", "ItemFontSize", S::Integer, "", R::Any, D::Inherited, "[Layout] ItemFontSize"},
    {"Item_#", "ColorNormal", S::Colour, "", R::Any, D::Inherited, "[Layout] ColorNormal"},
    {"Item_#", "ColorMouseMove", S::Colour, "", R::Any, D::Inherited, "[Layout] ColorMouseMove"},
    {"Item_#", "ColorMouseDown", S::Colour, "", R::Any, D::Inherited, "[Layout] ColorMouseDown"},
    {"Item_#", "Model", S::CommaList, ""},
    {"Item_#", "OSVersion", S::CommaList, ""},
    {"Item_#", "OSFlag", S::ConditionList, ""},
    {"Item_#", "Language", S::CommaList, ""},
    {"Item_#", "PciVendorID", S::Integer, "", R::Any, D::None, "absent: no PCI test"},
    {"Item_#", "HWID", S::CommaList, ""},
    {"Item_#", "NotHWID", S::CommaList, ""},
    {"Item_#", "ConditionCmd0", S::HardwareScript, ""},
    {"Item_#", "ConditionCmd1", S::HardwareScript, ""},
    {"Item_#", "WarningMessage", S::Text, ""},
    {"Item_#", "WarningCondition", S::ConditionList, ""},
    {"Item_#", "DriverId", S::Text, ""},
    {"Item_#", "InstallCmd", S::Command, ""},
    {"Item_#", "SilentCmd", S::Command, ""},
    {"Item_#", "PreInstallCmd", S::Command, ""},
    {"Item_#", "PreSilentCmd", S::Command, ""},
    {"Item_#", "Copy", S::CopyMode, "0"},
    {"Item_#", "PreInstallCopy", S::CopyMode, "0"},
    {"Item_#", "PreSilentCopy", S::CopyMode, "0"},
    {"Item_#", "ZipFile", S::FileName, "", R::Any, D::None, "absent: no archive"},
    {"Item_#", "InstallSrc", S::Integer, "2"},
    {"Item_#", "WD_Depth", S::Integer, "0"},
    {"Item_#", "ISSRebootPatch", S::FileName, ""},
    {"Item_#", "HotfixFlag", S::Text, ""},
    {"Item_#", "InstallMethod", S::Integer, "0"},
    {"Item_#", "WProcNum", S::Integer, "3"},
    {"Item_#", "WTime", S::Integer, "-1"},
    {"Item_#", "ForceWait", S::Integer, "0"},
    {"Item_#", "SWProcNum", S::Integer, "3"},
    {"Item_#", "SWTime", S::Integer, "-1"},
    {"Item_#", "SForceWait", S::Integer, "0"},
    {"Item_#", "SRebootDelay", S::Integer, "0"},
    {"Item_#", "WExeNS", S::CommaList, ""},
    {"Item_#", "Reboot", S::Boolean, "0"},
    {"Item_#", "Silent", S::Integer, "0"},
    {"Item_#", "Silent", S::Integer, "1", R::InstallAllItem},
    {"Item_#", "Select", S::Boolean, "0"},
    {"Item_#", "CheckGPTFlag", S::Integer, "0"},
    {"Item_#", "SilentAfterTab", S::Integer, "-1"},
    {"Item_#", "SilentAfter", S::Integer, "0"},
    {"Item_#", "SilentBefore", S::Integer, "0"},
    {"Item_#", "CheckedDef", S::Boolean, "1"},
    {"Item_#", "Required", S::Boolean, "0"},
    {"Item_#", "SubItems", S::CommaList, ""},
    {"Item_#", "SupportUpd", S::Boolean, "1"},
    {"Item_#", "ForceLocal", S::Integer, "0"},
    {"Item_#", "FromNetwork", S::Integer, "0"},
    {"Item_#", "PreItemList", S::CommaList, "", R::Any, D::None, "absent: no prerequisites"},
    {"Item_#", "SLogonDelay", S::Integer, "", R::Any, D::Inherited, "the [Config] logon delay"},
    {"Item_#", "DetectVer", S::CommaList, ""},
    {"Item_#", "DetectHWID", S::CommaList, ""},
    {"Item_#", "DetectTitle", S::Text, ""},
    {"Item_#", "URL", S::FileName, "", R::Any, D::None, "written by the program: archive to extract"},
};

// Fixed rows are copied first and generated rows are appended, so a lookup meets fixed rows before
// generated ones. Thirteen prefixes, twelve colours and six scroll rows add 39 + 12 + 18 = 69
// rows. Each of them takes reader Any and a Literal default from the member initialisers.
std::vector<IniKeySpec> BuildKeys() {
    std::vector<IniKeySpec> keys(std::begin(kFixedKeys), std::end(kFixedKeys));
    for (const FontDefaults& f : kFonts) {
        const std::string p(f.prefix);
        keys.push_back({"Layout", Keep(p + "FontName"), S::FontName, f.name});
        keys.push_back({"Layout", Keep(p + "FontStyle"), S::FontStyle, f.style});
        keys.push_back({"Layout", Keep(p + "FontSize"), S::Integer, f.size});
        if (!f.colour.empty()) keys.push_back({"Layout", Keep(p + "FontColor"), S::Colour, f.colour});
    }
    for (const ScrollColours& c : kScrollColours) {
        // E.g. part "Button" and layer "Fill" give the stem "ScrollBarButtonFillColor", so the
        // keys end in Cold, Down and Hot with defaults "236,233,216", "0,0,128" and "0,84,227".
        const std::string stem = "ScrollBar" + std::string(c.part) + std::string(c.layer) + "Color";
        keys.push_back({"Layout", Keep(stem + "Cold"), S::Colour, c.cold});
        keys.push_back({"Layout", Keep(stem + "Down"), S::Colour, c.down});
        keys.push_back({"Layout", Keep(stem + "Hot"), S::Colour, c.hot});
    }
    return keys;
}

} // namespace

// This is a function-local static: it is initialised once, thread-safe under C++11 rules, and the
// returned reference stays valid for the rest of the program.
const std::vector<IniSectionSpec>& SetupIniSections() {
    static const std::vector<IniSectionSpec> sections = {
        {"Config", "item counts, link check, OS text switches, logon delays, model-name source"},
        {"KORInfo", "disc facts: live-update mode, models, disc label, system information overrides"},
        {"Layout", "main window skin"},
        {"SelectLayout", "install-all selection window skin"},
        {"StringTable", "texts by key"},
        {"OSVersion", "version code = alias \"=\" display name"},
        {"OSLanguage", "language id (4 hex digits) = language name \"=\" language file"},
        {"Substitution", "model = group list; group = section to copy"},
        {"Contact", "texts of the Contact tab"},
        {"Resource", "private fonts"},
        {"LiveUpdItem", "the live-update button"},
        {"VerRes", "version-resource file"},
        {"Item_#", "one item"},
        {"PreItem_#", "prerequisite rule"},
        {"InstallAllPreActions", "actions before an install-all run"},
        {"", "per-model background sections, substitution sections, model list keys"},
    };
    return sections;
}

const std::vector<IniKeySpec>& SetupIniKeys() {
    // This is built the same one-time way, which also keeps the views returned by Keep pointing at
    // live storage.
    static const std::vector<IniKeySpec> keys = BuildKeys();
    return keys;
}

// Without "#" the whole names compare without regard to case. With "#", name must start with the
// text before it and end with the text after it, with one to ten decimal digits between them and
// no leading zero. E.g. "Item_#" against "item_12": head "Item_", tail empty, digits "12", so the
// result is true. "Item_0", "Item_01" and "Item_" all give false.
bool IniNameMatches(std::string_view pattern, std::string_view name) {
    const size_t hash = pattern.find('#');
    if (hash == std::string_view::npos) return EqualsNoCase(pattern, name);
    const std::string_view head = pattern.substr(0, hash);
    const std::string_view tail = pattern.substr(hash + 1);
    // Requiring name to be strictly longer than head plus tail guarantees at least one digit, so
    // digits[0] below is in range.
    if (name.size() <= head.size() + tail.size()) return false;
    if (!EqualsNoCase(name.substr(0, head.size()), head)) return false;
    if (!EqualsNoCase(name.substr(name.size() - tail.size()), tail)) return false;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    // A leading zero rules out "0" and "07"; more than ten characters are rejected before the
    // digit check.
    if (digits.size() > 10 || digits[0] == '0') return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

// Scans every row. A row for exactly this reader is returned at once; otherwise the first matching
// Any row is remembered and returned after the scan. E.g. ("Config", "ItemQuantity",
// PrerequisiteSearch) meets the Any row with "100" first, keeps scanning and returns the row with
// "1"; with reader Any the "100" row is returned at once. The result is null when no row matches
// both names with this reader or Any.
const IniKeySpec* FindIniKey(std::string_view section, std::string_view key, IniReader reader) {
    const IniKeySpec* any = nullptr;
    for (const IniKeySpec& k : SetupIniKeys()) {
        if (!IniNameMatches(k.section, section) || !IniNameMatches(k.key, key)) continue;
        if (k.reader == reader) return &k;
        // The !any test keeps the first matching Any row, so a later Any row for the same names
        // never replaces it.
        if (k.reader == IniReader::Any && !any) any = &k;
    }
    return any;
}

// Only Literal rows yield text. None rows, Inherited rows and unknown keys give empty text:
// ("Item_4", "ItemXY") is Inherited and returns empty, while ("Layout", "BackgroundImage") returns
// "Korvel".
std::string_view IniDefaultOf(std::string_view section, std::string_view key, IniReader reader) {
    const IniKeySpec* k = FindIniKey(section, key, reader);
    return k && k->defaultKind == IniDefault::Literal ? k->def : std::string_view{};
}

std::string ReadIniText(TCustomIniFile& ini, std::string_view section, std::string_view key,
                        IniReader reader) {
    // The table's literal default is the fallback for ReadString, so a key with no literal default
    // reads with empty default text.
    return ini.ReadString(section, key, IniDefaultOf(section, key, reader));
}

int32_t ReadIniInteger(TCustomIniFile& ini, std::string_view section, std::string_view key,
                       IniReader reader) {
    // def starts at 0 so it holds a value before the parse of the default text, which is empty for
    // None, Inherited and unknown rows; a literal such as "-1" for Item WTime gives -1.
    int32_t def = 0;
    ParseIniInteger(IniDefaultOf(section, key, reader), def);
    return ini.ReadInteger(section, key, def);
}

bool ReadIniBool(TCustomIniFile& ini, std::string_view section, std::string_view key, IniReader reader) {
    // Any non-zero integer counts as true; e.g. Item Visible defaults to "1", so an absent key
    // reads as true.
    return ReadIniInteger(ini, section, key, reader) != 0;
}

IniPoint ReadIniPoint(TmiFile& ini, std::string_view section, std::string_view key, IniReader reader) {
    IniPoint def;
    const std::string_view text = IniDefaultOf(section, key, reader);
    // The default is split at its first comma: "0,0" gives x 0 and y 0. Empty text, as for the
    // inherited Item ItemXY, has no comma, so def keeps IniPoint's default-constructed value.
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        ParseIniInteger(text.substr(0, comma), def.x);
        ParseIniInteger(text.substr(comma + 1), def.y);
    }
    return ini.ReadPoint(section, key, def);
}

ColorRef ReadIniColour(TmiFile& ini, std::string_view section, std::string_view key, IniReader reader) {
    // The default goes to ReadColor as text, e.g. "128,128,0" for [Layout] ColorMouseMove, and
    // empty for the inherited Item colours.
    return ini.ReadColor(section, key, IniDefaultOf(section, key, reader));
}

FontStyles ReadIniFontStyle(TmiFile& ini, std::string_view section, std::string_view key, IniReader reader) {
    // The default goes to ReadFontStyle as text as well, e.g. "Bold" for the generated
    // TabFontStyle row.
    return ini.ReadFontStyle(section, key, IniDefaultOf(section, key, reader));
}

// E.g. n 7 gives "Item_7", which matches the "Item_#" rows; n 0 gives "Item_0", which
// IniNameMatches rejects.
std::string ItemSection(int32_t n) {
    return "Item_" + std::to_string(n);
}

} // namespace kor
