#pragma once
// Small value types the main window's models hand to the drawing layer: fonts, pictures and the
// fixed size of the window.
#include <string>
#include <string_view>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

// Client size of the main window.
inline constexpr int kMainClientWidth = 632;
inline constexpr int kMainClientHeight = 453;

// Line break in label texts.
inline constexpr const char* kLineBreak = "\r\n";

struct FontSpec {
    std::string name;
    FontStyles style = 0;
    int size = 0;
    ColorRef color = 0;
    bool operator==(const FontSpec&) const = default;
};

// [Layout] prefix + FontName / FontStyle / FontSize / FontColor, defaults from the Setup.ini index.
FontSpec ReadLayoutFont(TmiFile& config, std::string_view prefix);

// section stem1, stem2, ... up to the first missing or empty value.
std::vector<std::string> ReadNumberedValues(TCustomIniFile& config, std::string_view section,
                                            std::string_view stem);

// How a picture file is loaded: by its extension, compared upper-case.
enum class PictureKind {
    Jpeg,    // ".JPG"
    Png,     // ".PNG"
    General, // bitmap, icon or metafile, whichever the file is
    Bitmap,  // tab title pictures that are neither JPEG nor PNG
};
// generalLoader: backgrounds use the general loader for other extensions, tab titles a bitmap.
PictureKind PictureKindOf(std::string_view file, bool generalLoader);

struct PictureChoice {
    std::string file; // empty: keep the picture shown now
    PictureKind kind = PictureKind::General;
    bool operator==(const PictureChoice&) const = default;
};

} // namespace kor
