#include "Setup/Model/WindowLook.h"

#include "Config/SetupIniLayout.h"
#include "Module/Utility/Text.h"

namespace kor {

FontSpec ReadLayoutFont(TmiFile& config, std::string_view prefix) {
    const std::string p(prefix);
    FontSpec font;
    font.name = ReadIniText(config, "Layout", p + "FontName");
    font.style = ReadIniFontStyle(config, "Layout", p + "FontStyle");
    font.size = ReadIniInteger(config, "Layout", p + "FontSize");
    font.color = ReadIniColour(config, "Layout", p + "FontColor");
    return font;
}

PictureKind PictureKindOf(std::string_view file, bool generalLoader) {
    const size_t dot = file.rfind('.');
    const size_t slash = file.find_last_of("\\/");
    std::string ext;
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        ext = UpperCase(file.substr(dot));
    if (ext == ".JPG") return PictureKind::Jpeg;
    if (ext == ".PNG") return PictureKind::Png;
    return generalLoader ? PictureKind::General : PictureKind::Bitmap;
}

} // namespace kor
