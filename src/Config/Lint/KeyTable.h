#pragma once
// The sections and keys the linter knows: the layout table of Setup.ini, plus the keys of the
// selection window and of the install-all pre-actions, which their readers keep beside them.
// Near misses are found by edit distance.
#include <string>
#include <string_view>
#include <vector>

#include "Config/SetupIniLayout.h"

namespace kor::lint {

// The section of a per-model background picture: a section named by a board model.
inline constexpr std::string_view kModelSection = "@model";

// Table names: without regard to case; "#" stands for a number >= 1, "%" for any number.
bool KeyNameMatches(std::string_view pattern, std::string_view name);

// The table section pattern a section name belongs to (empty when none): "Item_#", "Layout", ...
std::string_view SectionPattern(std::string_view name);
// The row for a key of a section pattern; null when the table has none.
const IniKeySpec* FindKey(std::string_view sectionPattern, std::string_view key);
// Whether the table lists the keys of this section pattern (free sections such as the string
// table take any key).
bool ChecksKeys(std::string_view sectionPattern);

// Case-insensitive edit distance (adjacent transpositions count once).
size_t EditDistance(std::string_view a, std::string_view b);
// The nearest candidate when it is near enough to be a slip of the keyboard; empty otherwise.
std::string NearestName(std::string_view name, const std::vector<std::string>& candidates);
// Names a section pattern's keys can take, "#"/"%" filled from the digits in name.
std::vector<std::string> KeyCandidates(std::string_view sectionPattern, std::string_view name);
// Section names the table knows, "#" filled from the digits in name.
std::vector<std::string> SectionCandidates(std::string_view name);

} // namespace kor::lint
