/*
 * Finds an item button's caption colour and font by checking each key in the item's own section
 * first and falling back to [Layout] when the key is absent there. Colours and sizes go through
 * the checked readers, so bad values are logged and fall back to a default. SlotColors applies the
 * colour lookup to every filled slot of a row, picking the state from the hovered slot and the
 * pressed flag.
 */
#include "Setup/Model/ItemLook.h"

#include "Config/SetupIniLayout.h"
#include "Setup/Model/LayoutChecks.h"

namespace kor {

namespace {

const char* ColorKey(ItemState state) {
    switch (state) {
    case ItemState::MouseMove:
        return "ColorMouseMove";
    case ItemState::MouseDown:
        return "ColorMouseDown";
    case ItemState::Normal:
        break;
    }
    return "ColorNormal";
}

} // namespace

// The default text always comes from [Layout], even when the item section holds the key; the
// section only decides where the value is read. For example, an item without ColorMouseDown reads
// [Layout] ColorMouseDown.
ColorRef ItemColor(TmiFile& config, int item, ItemState state) {
    const char* key = ColorKey(state);
    const std::string section = ItemSection(item);
    return ReadCheckedColour(config, config.ValueExists(section, key) ? std::string_view(section) : "Layout",
                             key, IniDefaultOf("Layout", key));
}

FontSpec ItemFont(TmiFile& config, int item) {
    const std::string section = ItemSection(item);
    FontSpec font;
    // Only the name's source depends on the item section; when the item has the key, its value is
    // taken as written, with "" as default.
    font.name = config.ValueExists(section, "ItemFontName") ? config.ReadString(section, "ItemFontName", "")
                                                            : ReadIniText(config, "Layout", "ItemFontName");
    font.style = config.ValueExists(section, "ItemFontStyle")
                     ? config.ReadFontStyle(section, "ItemFontStyle", IniDefaultOf("Layout", "ItemFontStyle"))
                     : ReadIniFontStyle(config, "Layout", "ItemFontStyle");
    font.size = ReadCheckedFontSize(
        config, config.ValueExists(section, "ItemFontSize") ? std::string_view(section) : "Layout",
        "ItemFontSize", IniIntegerDefault("Layout", "ItemFontSize"));
    // The font's colour is always the normal-state colour; hover and pressed colours are applied
    // per slot by SlotColors.
    font.color = GetItemNormalColor(config, item);
    return font;
}

std::array<ColorRef, 10> SlotColors(TmiFile& config, const std::array<int, 10>& items, int hot,
                                    bool pressed) {
    std::array<ColorRef, 10> colors{};
    for (int i = 0; i < 10; ++i) {
        if (items[i] == 0) continue;
        ItemState state = ItemState::Normal;
        // hot is 1-based and i is 0-based, so hot 3 marks index 2, and hot 0 matches no slot.
        // Empty slots keep colour 0.
        if (i + 1 == hot) state = pressed ? ItemState::MouseDown : ItemState::MouseMove;
        colors[i] = ItemColor(config, items[i], state);
    }
    return colors;
}

} // namespace kor
