/*
 * Reads the selection window's look from the [SelectLayout] keys into a SelectLayout, falling back
 * per key to a built-in default. It also provides the row geometry and the description texts the
 * window draws with. The anonymous-namespace helpers send font, place and size keys through the
 * shared range checks. RowGrid turns a row's shown index, tree level and scroll offsets into pixel
 * columns, and VerticalMax and HorizontalMax give scroll ranges from the same pitch.
 * SelectTabNames and DescribeSelectItem read item sections to fill the type label and the
 * description panel.
 */
#include "Setup/Model/SelectLayout.h"

#include <algorithm>

#include "Config/SetupIniLayout.h"
#include "Enumeration/Scdenumengine.h"
#include "Setup/Model/LayoutChecks.h"
#include "Setup/Model/LayoutModel.h"

namespace kor {

namespace {

// Reads through this alias go to [SelectLayout]; the [Layout] and board-model reads name their
// sections directly.
constexpr const char* S = kSelectLayoutSection;
constexpr int kMaxExtent = 4096;

// Builds key names as prefix plus FontName, FontStyle, FontSize or FontColor, so prefix "Button"
// reads ButtonFontName. Size and colour go through the checked readers, not plain reads.
FontSpec ReadFont(TmiFile& config, const std::string& prefix, const char* name, const char* style, int size,
                  const char* colour) {
    FontSpec font;
    font.name = config.ReadString(S, prefix + "FontName", name);
    font.style = config.ReadFontStyle(S, prefix + "FontStyle", style);
    font.size = ReadCheckedFontSize(config, S, prefix + "FontSize", size);
    font.color = ReadCheckedColour(config, S, prefix + "FontColor", colour);
    return font;
}

// A missing key returns the designed place. Callers pass the struct field itself, so its in-struct
// default survives.
IniPoint ReadPlace(TmiFile& config, const std::string& key, IniPoint designed) {
    return config.ValueExists(S, key) ? config.ReadPoint(S, key, designed) : designed;
}

int ReadExtent(TmiFile& config, const char* key, int def) {
    return ReadCheckedExtent(config, S, key, def, kMaxExtent);
}

} // namespace

// form.given records whether SelectFormXY exists, because a missing position means the window is
// centred. pos is read either way.
SelectLayout ReadSelectLayout(TmiFile& config, const std::string& boardModel) {
    SelectLayout l;
    l.form.given = config.ValueExists(S, "SelectFormXY");
    l.form.pos = config.ReadPoint(S, "SelectFormXY");
    l.formWidth = ReadExtent(config, "SelectFormWidth", 630);
    l.formHeight = ReadExtent(config, "SelectFormHeight", 450);

    l.background = config.ReadString(S, "BackgroundImage", "");
    // The board-model section overrides the skin's background only with a non-empty value. An
    // empty boardModel skips that read.
    const std::string own = boardModel.empty() ? "" : config.ReadString(boardModel, "BackgroundImage", "");
    if (!own.empty()) l.background = own;
    l.backgroundPos = ReadPlace(config, "BKImageXY", {0, 0});
    l.backgroundWidth = ReadExtent(config, "BKImageWidth", 625);
    l.backgroundHeight = ReadExtent(config, "BKImageHeight", 423);

    l.itemsPos = ReadPlace(config, "ItemsDisplayRegionXY", l.itemsPos);
    l.itemsWidth = ReadExtent(config, "ItemsDisplayRegionW", 305);
    l.itemsHeight = ReadExtent(config, "ItemsDisplayRegionH", 255);
    l.scrollBarWidth = ReadExtent(config, "ScrollBarWidth", 17);
    // ItemsDist is held to 0..200, so the row pitch never falls below the label height.
    l.itemsDist = std::clamp(config.ReadInteger(S, "ItemsDist", 5), 0, 200);
    l.itemsBorder = config.ReadInteger(S, "ItemsRegionBorderStyle", 0) != 0;

    l.treeFont = ReadFont(config, "TreeView", "Arial", "Bold", 10, "0,0,0");
    l.activeColor = ReadCheckedColour(config, S, "ItemsActiveFontColor", "0,0,0");
    l.inactiveColor = ReadCheckedColour(config, S, "ItemsInActiveFontColor", "127,127,127");
    // The tree font's own FontColor is read and then replaced, so ItemsActiveFontColor decides the
    // text colour of enabled rows.
    l.treeFont.color = l.activeColor;

    l.checkImage = config.ReadString(S, "CheckImage", "");
    l.uncheckImage = config.ReadString(S, "UnCheckImage", "");
    l.unexpandImage = config.ReadString(S, "UnExpandImage", "");
    l.expandImage = config.ReadString(S, "ExpandImage", "");
    l.halfTone = config.ReadInteger(S, "HalfTone", 0) != 0;
    // Reads one colour channel clamped to 0..255; a missing key gives 0.
    const auto channel = [&](const char* key) {
        return static_cast<ColorRef>(std::clamp(config.ReadInteger(S, key, 0), 0, 255));
    };
    // Shift binds tighter than |, so red fills the low byte, green the next and blue the third.
    // For example, R=255, G=0, B=128 gives 0x8000FF.
    l.iconMask = channel("IconMaskR") | channel("IconMaskG") << 8 | channel("IconMaskB") << 16;

    l.okPos = ReadPlace(config, "OKButtonXY", l.okPos);
    l.cancelPos = ReadPlace(config, "CancelButtonXY", l.cancelPos);
    l.okText = config.ReadString(S, "OKButtonText", "OK");
    l.cancelText = config.ReadString(S, "CancelButtonText", "Cancel");
    l.buttonFont = ReadFont(config, "Button", "Arial", "Bold", 10, "0,0,0");

    l.descriptionPos = ReadPlace(config, "DescriptionPanelXY", l.descriptionPos);
    l.descriptionWidth = ReadExtent(config, "DescriptionPanelW", 280);
    l.descriptionHeight = ReadExtent(config, "DescriptionPanelH", 260);
    l.descriptionFont = ReadFont(config, "Description", "Arial", "Standard", 10, "0,0,0");
    l.descriptionTranslucent = std::clamp(config.ReadInteger(S, "DescriptionPanelTranslucent", 80), 0, 100);

    l.typeLabelPos = ReadPlace(config, "TypeLabelXY", l.typeLabelPos);
    l.typeLabelFont = ReadFont(config, "TypeLabel", "Times New Roman", "Bold", 30, "255,255,255");
    l.requiredLabelPos = ReadPlace(config, "RequiredLabelXY", l.requiredLabelPos);
    l.requiredLabelFont = ReadFont(config, "RequiredLabel", "Times New Roman", "", 12, "255,255,255");
    l.noteLabelPos = ReadPlace(config, "NoteLabelXY", l.noteLabelPos);
    l.noteLabelWidth = std::clamp(config.ReadInteger(S, "NoteLabelW", 0), 0, kMaxExtent);
    l.noteLabelHeight = std::clamp(config.ReadInteger(S, "NoteLabelH", 0), 0, kMaxExtent);
    l.noteLabelFont = ReadFont(config, "NoteLabel", "Arial", "Bold", 10, "255,255,255");
    l.noteCaption =
        config.ReadString(S, "NoteLabelCaption", "Select the drivers and utilities you want to install");

    const IniPoint quickPlaces[2] = {{15, 350}, {165, 350}};
    const char* quickTitles[2] = {"Select all", "Main drivers only"};
    for (int n = 0; n < 2; ++n) {
        // Keys are EZBTN0_XY, EZBTN0_Visible and EZBTN0_Title, and the same with 1. Each button
        // starts from its own designed place and title.
        const std::string stem = "EZBTN" + std::to_string(n);
        SelectLayout::QuickButton& b = l.quick[static_cast<size_t>(n)];
        b.pos = ReadPlace(config, stem + "_XY", quickPlaces[n]);
        b.visible = config.ReadInteger(S, stem + "_Visible", 1) != 0;
        b.title = config.ReadString(S, stem + "_Title", quickTitles[n]);
    }
    l.quickFont = ReadFont(config, "EZBtn", "Arial", "Bold", 10, "0,0,0");

    l.scrollerTranslucent = std::clamp(config.ReadInteger(S, "StyleScrollerTranslucent", 0), 0, 100);
    l.scrollerColor =
        channel("StyleScrollerR") | channel("StyleScrollerG") << 8 | channel("StyleScrollerB") << 16;
    // A channel whose key is missing becomes 255 instead of 0, so with no StyleScroller keys the
    // colour is 0xFFFFFF. A key written as 0 keeps 0.
    if (!config.ValueExists(S, "StyleScrollerR")) l.scrollerColor |= 0xFF;
    if (!config.ValueExists(S, "StyleScrollerG")) l.scrollerColor |= 0xFF00;
    if (!config.ValueExists(S, "StyleScrollerB")) l.scrollerColor |= 0xFF0000;
    // Only the colour table of the scroll-bar layout is kept.
    l.scrollColours = ReadScrollBarLayout(config).colours;

    l.localHint = config.ReadString("Layout", "FileSrcLocalStr", "Local");
    l.internetHint = config.ReadString("Layout", "FileSrcSrvStr", "Internet");
    return l;
}

// Tops are measured from firstRow, so rows above it get negative tops. Example: labelHeight 20,
// imageSize 16, itemsDist 5, both columns on, shownIndex 3, firstRow 1, level 1, scrollX 0. That
// gives top 50, imageTop 52, expandX 17, localX 38, internetX 59 and titleX 80.
RowPlaces RowGrid::Place(int shownIndex, int level, int firstRow, int scrollX) const {
    RowPlaces p;
    const int image = metrics.imageSize;
    p.top = (shownIndex - firstRow) * Pitch();
    p.imageTop = p.top + (metrics.labelHeight - image) / 2;
    p.expandX = level * kSelectIndent - scrollX;
    // Without an expand column, the Local box takes the expand image's place.
    p.localX = p.expandX + (expandColumn ? image + kSelectImageGap : 0);
    p.internetX = p.localX + image + kSelectImageGap;
    // internetX is always computed; the title simply follows whichever box is last.
    p.titleX = (internetShown ? p.internetX : p.localX) + image + kSelectImageGap;
    return p;
}

int RowGrid::VerticalMax(int shownRows, int areaHeight) const {
    // A pitch of zero or less would divide by zero, so the range is 0.
    if (Pitch() <= 0) return 0;
    // Adding itemsDist leaves the last row without a gap below it, and at least one row always
    // counts as fitting. Example: pitch 25, area 255 gives fit = 260/25 = 10, so 14 shown rows
    // give a range of 4.
    const int fit = std::max(1, (areaHeight + itemsDist) / Pitch());
    return std::max(0, shownRows - fit);
}

int HorizontalMax(int contentWidth, int areaWidth) {
    if (contentWidth <= areaWidth) return 0;
    // Rounds up to whole steps. Content 400 in area 305 overflows by 95, giving (95+29)/30 = 4
    // steps.
    return (contentWidth - areaWidth + kSelectHorizontalStep - 1) / kSelectHorizontalStep;
}

std::vector<std::string> SelectTabNames(TCustomIniFile& config) {
    std::vector<std::string> names;
    // Reads sections 0 up to quantity-1 and keeps, in order, the titles of items whose Tab is
    // exactly 0. The first such title names tab 1.
    const int quantity = std::min(config.ReadInteger("Config", "ItemQuantity", 0), kMaxItemQuantity);
    for (int n = 0; n < quantity; ++n) {
        const std::string section = ItemSection(n);
        if (config.ReadInteger(section, "Tab", -1) == 0)
            names.push_back(config.ReadString(section, "Title", ""));
    }
    return names;
}

SelectDescription DescribeSelectItem(TCustomIniFile& config, int32_t item,
                                     const std::vector<std::string>& tabNames,
                                     const TTabsItemsData& coreTables) {
    const std::string section = ItemSection(item);
    SelectDescription d;
    const int32_t tab = config.ReadInteger(section, "Tab", -1);
    // Tab is 1-based into tabNames; 0, negative or past-the-end values leave typeText empty.
    if (tab >= 1 && static_cast<size_t>(tab) <= tabNames.size())
        d.typeText = tabNames[static_cast<size_t>(tab) - 1];
    // Only Required=1 counts; any other value reads as Optional.
    d.requiredText = config.ReadInteger(section, "Required", 0) == 1 ? "Required" : "Optional";
    // The first core table holding the item supplies its installed and server versions, each after
    // its [Layout] caption and followed by <br>. Later tables are not searched.
    for (const TTabItemsData& table : coreTables) {
        const auto record = std::find_if(table.begin(), table.end(),
                                         [item](const _SetupItem& r) { return r.m_nItem == item; });
        if (record == table.end()) continue;
        d.html = config.ReadString("Layout", "CurVerDesc", "Current\tVer. : ") +
                 record->m_szInstalledVersion + "<br>" +
                 config.ReadString("Layout", "InstlVerDesc", "Install\tVer. : ") + record->m_szServerVersion +
                 "<br>";
        break;
    }
    // The limited Description always follows; with no core record it is the whole html.
    d.html += LimitDescription(config.ReadString(section, "Description", ""), item);
    return d;
}

} // namespace kor
