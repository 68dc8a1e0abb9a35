#pragma once
// How an item button looks: its font and its caption colour in each state. [Item_N] keys replace
// the [Layout] ones when present.
#include <array>

#include "Config/IniFile.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

enum class ItemState { Normal, MouseMove, MouseDown };

// ColorNormal / ColorMouseMove / ColorMouseDown of the item, else of [Layout].
ColorRef ItemColor(TmiFile& config, int item, ItemState state);
inline ColorRef GetItemNormalColor(TmiFile& config, int item) {
    return ItemColor(config, item, ItemState::Normal);
}
// ItemFontName / ItemFontStyle / ItemFontSize with the item's overrides; colour = normal colour.
FontSpec ItemFont(TmiFile& config, int item);

// Caption colours of the ten slots (items by slot, 0 for an empty slot) when the mouse is over
// the slot hot (1..10; 0: over none): the hot one in its mouse-move colour (or mouse-down while
// pressed), every other in its normal colour.
std::array<ColorRef, 10> SlotColors(TmiFile& config, const std::array<int, 10>& items, int hot, bool pressed);

} // namespace kor
