#pragma once
// The index of Setup.ini: every section and key with its value syntax and default. Readers take
// defaults from here so a default lives in one place; the disc linter walks the same table.
// Where two readers use different defaults for one key, the table has one row per reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

enum class IniSyntax {
    Text,
    Integer,
    Boolean,
    Point,
    Colour,
    FontName,
    FontStyle,
    CommaList,
    Command,
    ConditionList,
    HardwareScript,
    TypeWord,
    VersionCode,
    FileName,
    CopyMode,
};

// Who reads a key, where the default differs by reader.
enum class IniReader {
    Any,
    PrerequisiteSearch, // the prerequisite search reads ItemQuantity with its own default
    SelectionWindow,    // the install-all selection window
    DesktopCopy,        // the debug copy of the configuration on the desktop
    InstallAllItem,     // an item whose type is the install-all entry
    ItemActivation,     // the item click's network check
    CoreConfigChange,   // the core worker changing the configuration
    CoreLiveUpdate,     // the core worker starting a live update
};

enum class IniDefault {
    Literal,   // def holds the default
    None,      // absent means "not given" (no test, no entry)
    Inherited, // taken from another key or from detection (note says which)
};

struct IniKeySpec {
    std::string_view section; // "Item_#": any item number
    std::string_view key;     // a trailing "#": followed by 1, 2, 3 and so on
    IniSyntax syntax;
    std::string_view def;
    IniReader reader = IniReader::Any;
    IniDefault defaultKind = IniDefault::Literal;
    std::string_view note = {};
};

struct IniSectionSpec {
    std::string_view name; // "Item_#", "PreItem_#"; empty for sections named by other values
    std::string_view content;
};

const std::vector<IniSectionSpec>& SetupIniSections();
const std::vector<IniKeySpec>& SetupIniKeys();

// True when name matches a table name: without regard to case, "#" standing for a number >= 1.
bool IniNameMatches(std::string_view pattern, std::string_view name);

// The row for the reader, else the row for any reader; null when the key is not in the index.
const IniKeySpec* FindIniKey(std::string_view section, std::string_view key,
                             IniReader reader = IniReader::Any);
// The literal default; empty when the key has none or is unknown.
std::string_view IniDefaultOf(std::string_view section, std::string_view key,
                              IniReader reader = IniReader::Any);

// Readers that take their defaults from the index.
std::string ReadIniText(TCustomIniFile& ini, std::string_view section, std::string_view key,
                        IniReader reader = IniReader::Any);
int32_t ReadIniInteger(TCustomIniFile& ini, std::string_view section, std::string_view key,
                       IniReader reader = IniReader::Any);
bool ReadIniBool(TCustomIniFile& ini, std::string_view section, std::string_view key,
                 IniReader reader = IniReader::Any);
IniPoint ReadIniPoint(TmiFile& ini, std::string_view section, std::string_view key,
                      IniReader reader = IniReader::Any);
ColorRef ReadIniColour(TmiFile& ini, std::string_view section, std::string_view key,
                       IniReader reader = IniReader::Any);
FontStyles ReadIniFontStyle(TmiFile& ini, std::string_view section, std::string_view key,
                            IniReader reader = IniReader::Any);

// The section of item n: "Item_" + n.
std::string ItemSection(int32_t n);

} // namespace kor
