#pragma once
// The items as a whole: items that can never be offered (a tab with no header), references to
// items (PreItemList, SubItems, SilentBefore, SilentAfter) that name no item or run in a circle,
// and titles that lookups by title cannot tell apart.
#include "Config/Lint/Context.h"

namespace kor::lint {

void CheckItems(Context& ctx);

} // namespace kor::lint
