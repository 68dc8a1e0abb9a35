/*
 * Turns the editor's picks into cell text: which picker a column or a settings label opens, what a
 * chosen list entry, toggle, font or colour does to a cell, and how command paths and Save as
 * names are formed. Every function works only on its arguments, and only ListEntries and
 * DeviceIdentifiers read anything outside them: the configuration's sections or the registry.
 * ReadFontCells with FontStyleText, and ParseColourCell with ColourText, read and write the same
 * cell formats.
 */
#include "Config/Editor/CellRules.h"

#include <algorithm>

#include "Config/IniText.h"
#include "Module/Utility/Text.h"
#include "Platform/Registry.h"

namespace kor {
namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

std::string AfterFirstEquals(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(ini::TrimView(line.substr(eq + 1)));
}

} // namespace

ItemPicker ItemPickerFor(std::string_view column) {
    if (column == "InstallCmd" || column == "SilentCmd") return ItemPicker::Command;
    if (column == "OSVersion") return ItemPicker::OSVersionList;
    if (column == "OSFlag") return ItemPicker::OSFlagToggle;
    if (column == "Language") return ItemPicker::LanguageList;
    if (column == "HWID") return ItemPicker::HwidList;
    if (column == "Type") return ItemPicker::TypeList;
    if (column == "Visible" || column == "Silent" || column == "Reboot" || column == "Copy")
        return ItemPicker::FlagToggle;
    if (column == "ItemFontName" || column == "ItemFontStyle" || column == "ItemFontSize")
        return ItemPicker::Font;
    // Checked last, this catches ColorNormal, ColorMouseMove and ColorMouseDown.
    if (Contains(column, "Color")) return ItemPicker::Colour;
    return ItemPicker::None;
}

SettingPicker SettingPickerFor(std::string_view label) {
    if (label == "Background Image") return SettingPicker::BackgroundImage;
    // The font words are tested before Color, so a label such as TabNameFontColor holds none of
    // them and falls through to Colour, while TabNameFontSize stops at FontSize.
    if (Contains(label, "FontName")) return SettingPicker::FontName;
    if (Contains(label, "FontStyle")) return SettingPicker::FontStyle;
    if (Contains(label, "FontSize")) return SettingPicker::FontSize;
    if (Contains(label, "Color")) return SettingPicker::Colour;
    if (label == "CPU_Vendor") return SettingPicker::CpuVendor;
    if (label == "Chipset_Vendor") return SettingPicker::ChipsetVendor;
    return SettingPicker::None;
}

std::string RelativeCommandPath(std::string_view file, std::string_view folder) {
    const auto fileParts = PathParts(file), folderParts = PathParts(folder);
    // When the first parts (the drives) differ, or only one of the two is a UNC path, the file
    // keeps its full path.
    if (fileParts.empty() || folderParts.empty() || !EqualsNoCase(fileParts[0], folderParts[0]) ||
        file.starts_with("\\\\") != folder.starts_with("\\\\"))
        return std::string(file);
    size_t common = 0;
    while (common < folderParts.size() && common + 1 < fileParts.size() &&
           EqualsNoCase(fileParts[common], folderParts[common]))
        ++common;
    std::string out;
    for (size_t k = common; k < folderParts.size(); ++k)
        out += "..\\";
    for (size_t k = common; k < fileParts.size(); ++k) {
        out.append(fileParts[k]);
        if (k + 1 < fileParts.size()) out += '\\';
    }
    return out;
}

std::string FileNameOnly(std::string_view path) {
    // The colon also counts as a separator, so C:app.exe gives app.exe.
    const size_t slash = path.find_last_of("\\/:");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string AppendListEntry(std::string_view cell, std::string_view entry) {
    // The test is on text, not on whole entries: with the cell WinXP,Vista the entry xp leaves the
    // cell as it is, and an empty entry never changes it.
    if (Contains(UpperCase(cell), UpperCase(entry))) return std::string(cell);
    return cell.empty() ? std::string(entry) : std::string(cell) + "," + std::string(entry);
}

std::string OSVersionAlias(std::string_view line) {
    const size_t first = line.find('=');
    if (first == std::string_view::npos) return {};
    std::string_view rest = line.substr(first + 1);
    // For code=XP=Windows XP this gives XP; a line with only one = gives everything after it, and
    // a line with none gives an empty string.
    return std::string(ini::TrimView(rest.substr(0, rest.find('='))));
}

std::string LanguageOfLine(std::string_view line) {
    return AfterFirstEquals(line);
}

std::vector<std::string> ListEntries(ListKind kind, TmiFile& config, IRegistry& registry) {
    switch (kind) {
    case ListKind::OSVersion:
        return config.ReadSectionValues("OSVersion");
    case ListKind::Language:
        return config.ReadSectionValues("OSLanguage");
    case ListKind::Type:
        return {"Driver", "Application", "Contact",      "Document",
                "System", "PDFReader",   "UAABusDriver", "HDAudioDriver"};
    case ListKind::Hwid:
        return DeviceIdentifiers(registry);
    case ListKind::CpuVendor:
        return {"INTEL", "AMD"};
    case ListKind::ChipsetVendor:
        return {"INTEL", "AMD", "nVidia", "VIA", "SiS"};
    }
    // Reached only for a kind outside the enum's listed values.
    return {};
}

std::string ApplyListChoice(ListKind kind, std::string_view cell, std::string_view entry) {
    switch (kind) {
    case ListKind::OSVersion:
        return AppendListEntry(cell, OSVersionAlias(entry));
    case ListKind::Language:
        return AppendListEntry(cell, LanguageOfLine(entry));
    case ListKind::Hwid:
        return AppendListEntry(cell, entry);
    // Type and the two vendor lists replace the cell with the entry instead of appending to it.
    default:
        return std::string(entry);
    }
}

std::string ToggleOSFlag(std::string_view cell) {
    return cell.empty() ? "MCE" : "";
}

std::string ToggleFlag(std::string_view cell) {
    return cell == "0" ? "1" : "0";
}

std::vector<std::string> DeviceIdentifiers(IRegistry& registry) {
    std::vector<std::string> out;
    for (const char* bus : {"PCI", "USB", "HID"}) {
        const std::string key = std::string("System\\CurrentControlSet\\Enum\\") + bus;
        for (const std::string& name : registry.SubKeys(Hive::LocalMachine, key, RegView::Default)) {
            // A name without &REV_ is kept whole; bus PCI with VEN_AAAA&DEV_BBBB&REV_02 gives
            // PCI\VEN_AAAA&DEV_BBBB.
            const size_t rev = name.find("&REV_");
            out.push_back(std::string(bus) + "\\" + name.substr(0, rev));
        }
    }
    return out;
}

std::optional<FontCells> ReadFontCells(std::string_view name, std::string_view style, std::string_view size) {
    FontCells cells;
    cells.name.assign(name);
    const std::string upper = UpperCase(style);
    // The style words are found anywhere in the upper-cased cell, so Bold Italic and italic,bold
    // give the same bits.
    if (Contains(upper, "BOLD")) cells.styles |= kFontBold;
    if (Contains(upper, "ITALIC")) cells.styles |= kFontItalic;
    if (Contains(upper, "UNDERLINE")) cells.styles |= kFontUnderline;
    if (Contains(upper, "STRIKEOUT")) cells.styles |= kFontStrikeOut;
    size = ini::TrimView(size);
    // An empty size cell leaves size at 0; any other text must parse as a decimal number.
    if (!size.empty() && !ParseDecimal32(size, cells.size)) return std::nullopt;
    return cells;
}

std::string FontStyleText(FontStyles styles) {
    std::string out;
    const std::pair<FontStyle, const char*> words[] = {{kFontBold, "Bold"},
                                                       {kFontItalic, "Italic"},
                                                       {kFontUnderline, "Underline"},
                                                       {kFontStrikeOut, "StrikeOut"}};
    for (const auto& [bit, word] : words)
        if (styles & bit) out += (out.empty() ? "" : ",") + std::string(word);
    return out.empty() ? "Standrad" : out;
}

std::optional<ColorRef> ParseColourCell(std::string_view cell) {
    if (cell.empty()) return std::nullopt;
    auto number = [](std::string_view part) -> uint32_t {
        int32_t v = 0;
        // Each part is trimmed and only its low byte is kept: 255, 300,x gives red 255, green 44
        // (300 & 0xFF) and blue 0.
        return ParseDecimal32(ini::TrimView(part), v) ? static_cast<uint32_t>(v) & 0xFF : 0;
    };
    const size_t first = cell.find(',');
    const std::string_view red = cell.substr(0, first);
    std::string_view green, blue;
    if (first != std::string_view::npos) {
        const std::string_view rest = cell.substr(first + 1);
        const size_t second = rest.find(',');
        green = rest.substr(0, second);
        if (second != std::string_view::npos) blue = rest.substr(second + 1);
    }
    // Red goes in the low byte and blue in the third; ColourText reads them back in the same
    // order.
    return number(red) | number(green) << 8 | number(blue) << 16;
}

std::string ColourText(ColorRef colour) {
    return std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," +
           std::to_string((colour >> 16) & 0xFF);
}

std::string SaveAsFileName(std::string_view name) {
    const std::string upper = UpperCase(name);
    // The last dot or separator decides: Setup.INI stays as it is, while C:\a.ini\setup and
    // Setup.ini.txt get .ini appended.
    const size_t dot = upper.find_last_of(".\\/");
    if (dot != std::string::npos && upper.compare(dot, std::string::npos, ".INI") == 0)
        return std::string(name);
    return std::string(name) + ".ini";
}

} // namespace kor
