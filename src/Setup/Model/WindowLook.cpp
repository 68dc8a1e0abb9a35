/*
 * Reads layout fonts and numbered INI lists, and picks a picture loader by file extension.
 * ReadLayoutFont builds four [Layout] keys from one prefix: prefix "Tab" reads TabFontName,
 * TabFontStyle, TabFontSize and TabFontColor. Size and colour are checked against the index
 * defaults.
 */
#include "Setup/Model/WindowLook.h"

#include "Config/SetupIniLayout.h"
#include "Module/Utility/Text.h"
#include "Setup/Model/LayoutChecks.h"

namespace kor {

FontSpec ReadLayoutFont(TmiFile& config, std::string_view prefix) {
    const std::string p(prefix);
    FontSpec font;
    font.name = ReadIniText(config, "Layout", p + "FontName");
    font.style = ReadIniFontStyle(config, "Layout", p + "FontStyle");
    font.size =
        ReadCheckedFontSize(config, "Layout", p + "FontSize", IniIntegerDefault("Layout", p + "FontSize"));
    font.color =
        ReadCheckedColour(config, "Layout", p + "FontColor", IniDefaultOf("Layout", p + "FontColor"));
    return font;
}

std::vector<std::string> ReadNumberedValues(TCustomIniFile& config, std::string_view section,
                                            std::string_view stem) {
    std::vector<std::string> values;
    for (int i = 1;; ++i) {
        std::string value = config.ReadString(section, std::string(stem) + std::to_string(i), "");
        // Numbering must be unbroken: with Item1 and Item3 set and Item2 missing, only Item1 is
        // returned.
        if (value.empty()) break;
        values.push_back(std::move(value));
    }
    return values;
}

PictureKind PictureKindOf(std::string_view file, bool generalLoader) {
    const size_t dot = file.rfind('.');
    const size_t slash = file.find_last_of("\\/");
    std::string ext;
    // A dot counts only after the last path separator, so "dir.v2\file" has no extension and falls
    // to the default kind.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        ext = UpperCase(file.substr(dot));
    if (ext == ".JPG") return PictureKind::Jpeg;
    if (ext == ".PNG") return PictureKind::Png;
    return generalLoader ? PictureKind::General : PictureKind::Bitmap;
}

} // namespace kor
