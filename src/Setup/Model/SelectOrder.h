#pragma once
// The order of the install-all candidates before the selection window shows them: items that ask
// to come after a tab, before or after another item, or last; and the document item, which is
// taken out of the rows and appended at the end of the choice.
#include <cstdint>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

// Two passes over the candidates (the end marker included, as the last entry):
// 1. SilentAfterTab T > 0 moves the item before the first other item whose Tab is greater than T,
//    or before the last entry when none is and T is not smaller than the last entry's Tab; the
//    item's Tab becomes T in the memory copy.
// 2. SilentAfter -1 moves the item before the last entry; else SilentBefore X / SilentAfter X > 0
//    move it just before / after X when X is a candidate.
// Every item moves at most once per pass, so the result is reached whatever the keys say.
std::vector<int32_t> OrderCandidates(TCustomIniFile& config, const std::vector<int32_t>& candidates);

// Takes every candidate whose Type, upper-cased, is DOCUMENT out of the order; the last one met is
// the document item (0 when none). The rest keeps its sequence.
std::vector<int32_t> SplitDocumentItem(TCustomIniFile& config, const std::vector<int32_t>& order,
                                       int32_t& documentItem);

} // namespace kor
