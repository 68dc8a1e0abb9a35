#pragma once
// $(name) macros that nothing defines: string-table names in texts, item keys in the texts that
// are expanded for one item, and the folder macros of paths.
#include "Config/Lint/Context.h"

namespace kor::lint {

void CheckMacros(Context& ctx);

} // namespace kor::lint
