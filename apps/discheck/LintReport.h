#pragma once
// The text and JSON forms of discheck --lint.
#include <string>

#include "Config/Lint/Finding.h"

namespace kor {

// One finding a line: "error Setup.ini:12 [Item_3] InstallCmd: reason".
std::string LintText(const lint::Findings& findings);
// {"findings":[{"severity":..,"section":..,"key":..,"line":..,"reason":..}],"errors":N,"warnings":N}
std::string LintJson(const lint::Findings& findings);

} // namespace kor
