#pragma once
// Sections and keys against the table (unknown ones, near misses, sections never read) and every
// value against its kind: numbers, points, colours, font styles, item types, copy modes, install
// methods, conditions, scripts, hardware ids and OS codes.
#include "Config/Lint/Context.h"

namespace kor::lint {

void CheckSectionsAndValues(Context& ctx);

} // namespace kor::lint
