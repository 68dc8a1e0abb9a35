#pragma once
// What the editor's pickers do to a cell, as plain functions of the cell's text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

class IRegistry;

// The picker a double-click on an item-table column opens.
enum class ItemPicker {
    None,
    Command,
    OSVersionList,
    OSFlagToggle,
    LanguageList,
    HwidList,
    TypeList,
    FlagToggle,
    Font,
    Colour
};
ItemPicker ItemPickerFor(std::string_view columnName);

// The picker a double-click on a settings row opens (by the row's label).
enum class SettingPicker {
    None,
    BackgroundImage,
    FontName,
    FontStyle,
    FontSize,
    Colour,
    CpuVendor,
    ChipsetVendor
};
SettingPicker SettingPickerFor(std::string_view label);

// The lists a pop-up menu offers; each menu entry carries its kind.
enum class ListKind { OSVersion, Language, Type, Hwid, CpuVendor, ChipsetVendor };

// file relative to folder (both absolute Windows paths), with ".." steps where needed; a file on
// another drive keeps its full path. Folder names compare without regard to case.
std::string RelativeCommandPath(std::string_view file, std::string_view folder);
// The file name without its folder.
std::string FileNameOnly(std::string_view path);

// entry appended to a comma list unless the list already contains it (compared upper-case, as a
// piece of text); no comma before the first entry.
std::string AppendListEntry(std::string_view cell, std::string_view entry);
// The alias of an [OSVersion] line "code=alias=name": the text between the first and second "=".
std::string OSVersionAlias(std::string_view line);
// The language name of an [OSLanguage] line "id=name": the text after the first "=".
std::string LanguageOfLine(std::string_view line);
// The entries of one pop-up list, before any picking (OSVersion and Language come from the file).
std::vector<std::string> ListEntries(ListKind kind, TmiFile& config, IRegistry& registry);
// What choosing an entry from a list does to the cell.
std::string ApplyListChoice(ListKind kind, std::string_view cell, std::string_view entry);

// OSFlag: a non-empty cell is cleared, an empty one becomes "MCE".
std::string ToggleOSFlag(std::string_view cell);
// Visible, Silent, Reboot, Copy: "0" becomes "1", anything else "0".
std::string ToggleFlag(std::string_view cell);

// Device identifiers of the present PCI, USB and HID devices from the registry's Enum tree: bus,
// backslash, and the sub-key name up to "&REV_". Buses that cannot be opened are left out.
std::vector<std::string> DeviceIdentifiers(IRegistry& registry);

// The three cells of a font, as the font dialog takes and gives them.
struct FontCells {
    std::string name;
    FontStyles styles = 0;
    int size = 0; // points; 0 = none
};
// The dialog's preset from the cells; nullopt when the size cell holds something other than a
// decimal number (the picker then does not open).
std::optional<FontCells> ReadFontCells(std::string_view name, std::string_view style, std::string_view size);
// "Bold", "Italic", "Underline", "StrikeOut" as apply, joined by ","; "Standrad" for none (the word
// the existing discs carry).
std::string FontStyleText(FontStyles styles);

// A colour cell "r,g,b" as the colour dialog's preset; nullopt for an empty cell. Parts that are
// not numbers count 0; each keeps its low 8 bits, as the program reads colours.
std::optional<ColorRef> ParseColourCell(std::string_view cell);
std::string ColourText(ColorRef colour);

// The Save as target: ".ini" appended unless the name ends in it (any case).
std::string SaveAsFileName(std::string_view name);

} // namespace kor
