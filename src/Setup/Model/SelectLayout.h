#pragma once
// The look of the install-all selection window: its [SelectLayout] keys with their defaults, the
// places used when a position is missing, the row metrics and the texts of the description panel.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Network/Corethread.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

inline constexpr const char* kSelectLayoutSection = "SelectLayout";

struct SelectPlace {
    IniPoint pos;
    bool given = false; // false: the designed place
};

struct SelectLayout {
    SelectPlace form; // screen position; not given: centred
    int formWidth = 630, formHeight = 450;

    std::string background; // the file named by the skin, empty for none
    IniPoint backgroundPos{0, 0};
    int backgroundWidth = 625, backgroundHeight = 423;

    IniPoint itemsPos{15, 85};
    int itemsWidth = 305, itemsHeight = 255;
    int scrollBarWidth = 17;
    int itemsDist = 5;
    bool itemsBorder = false; // a single border; the area widens by the scroll bar

    FontSpec treeFont;
    ColorRef activeColor = 0, inactiveColor = 0;

    std::string checkImage, uncheckImage, unexpandImage, expandImage;
    bool halfTone = false;
    ColorRef iconMask = 0;

    IniPoint okPos{328, 375}, cancelPos{409, 375};
    std::string okText, cancelText;
    FontSpec buttonFont;

    IniPoint descriptionPos{336, 85};
    int descriptionWidth = 280, descriptionHeight = 260;
    FontSpec descriptionFont;
    int descriptionTranslucent = 80;

    IniPoint typeLabelPos{336, 20};
    FontSpec typeLabelFont;
    IniPoint requiredLabelPos{340, 62};
    FontSpec requiredLabelFont;
    IniPoint noteLabelPos{15, 60};
    int noteLabelWidth = 0, noteLabelHeight = 0; // 0: sized to the text
    FontSpec noteLabelFont;
    std::string noteCaption;

    struct QuickButton {
        IniPoint pos;
        bool visible = true;
        std::string title;
    };
    std::array<QuickButton, 2> quick{};
    FontSpec quickFont;

    int scrollerTranslucent = 0;
    ColorRef scrollerColor = 0;
    std::array<ColorRef, 18> scrollColours{};

    std::string localHint, internetHint; // [Layout] FileSrcLocalStr / FileSrcSrvStr
};

// boardModel: the section whose BackgroundImage wins when it is not empty.
SelectLayout ReadSelectLayout(TmiFile& config, const std::string& boardModel);

// Row metrics: the label is the text height at 1.2 times the font size, plus 2; the images are
// 0.8 times that, square; sub-items step right by 17 per level; images stand 5 apart.
inline constexpr int kSelectIndent = 17;
inline constexpr int kSelectImageGap = 5;
inline constexpr int kSelectHorizontalStep = 30;
struct RowMetrics {
    int labelHeight = 0;
    int imageSize = 0;
};
// The point size the row font is made at.
inline int RowFontPoints(int treeFontSize) {
    return treeFontSize * 12 / 10;
}
inline RowMetrics RowMetricsFor(int textHeight) {
    const int label = textHeight + 2;
    return {label, label * 8 / 10};
}

// Where the parts of one row stand in the item area (scrolled by whole rows down and by pixels
// across): the expand image (when the column exists), the "Local" box, the "Internet" box (when
// shown) and the title, each image 5 right of the one before, sub-items 17 further per level.
struct RowPlaces {
    int top = 0;      // of the label
    int imageTop = 0; // images centred on the label
    int expandX = 0, localX = 0, internetX = 0, titleX = 0;
};
struct RowGrid {
    RowMetrics metrics;
    int itemsDist = 5;
    bool expandColumn = false;
    bool internetShown = true;
    int Pitch() const { return metrics.labelHeight + itemsDist; }
    RowPlaces Place(int shownIndex, int level, int firstRow, int scrollX) const;
    // Vertical range in rows for the shown rows in an area of that height.
    int VerticalMax(int shownRows, int areaHeight) const;
};
// Horizontal range in steps of 30 pixels for rows reaching contentWidth.
int HorizontalMax(int contentWidth, int areaWidth);

// Tab names for the type label: the titles of the items whose Tab is 0, Item_0 up to one below
// [Config] ItemQuantity (default 0), name tab 1, 2, 3 ...
std::vector<std::string> SelectTabNames(TCustomIniFile& config);

struct SelectDescription {
    std::string typeText;     // the name of the item's tab
    std::string requiredText; // "Required" or "Optional"
    std::string html;         // versions (when the core knows the item) and Description
    bool operator==(const SelectDescription&) const = default;
};
SelectDescription DescribeSelectItem(TCustomIniFile& config, int32_t item,
                                     const std::vector<std::string>& tabNames,
                                     const TTabsItemsData& coreTables);

} // namespace kor
