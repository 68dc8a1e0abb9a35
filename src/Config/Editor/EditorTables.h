#pragma once
// The two tables of the Setup.ini editor: the item table's columns and the settings table's rows.
#include <string>
#include <vector>

namespace kor {

struct ItemColumn {
    std::string name; // the [Item_N] key; column 0 ("Item") holds N itself
    int width = 0;    // pixels
};

struct ConfigRow {
    std::string label;
    std::string section;
    std::string key;
};

// The 28 columns in order.
const std::vector<ItemColumn>& ItemColumns();
// The 95 settings rows in order. The font keys of a group follow as name, style, size, colour, so
// that the font picker finds the style and size rows next to the name row.
const std::vector<ConfigRow>& ConfigRows();

} // namespace kor
