#pragma once
// The disc linter: a Setup.ini checked without any machine, each finding with section, key, line
// and a one-line reason.
#include <string>
#include <string_view>

#include "Config/Lint/DiscFiles.h"
#include "Config/Lint/Finding.h"

namespace kor::lint {

// Lints the raw bytes of a Setup.ini; disc null: files named in it are not looked for.
Findings LintSetupIni(std::string_view bytes, const DiscIndex* disc);

// Lints <folder>/Setup.ini against the files of the folder. A file that cannot be read is a
// finding like any other.
Findings LintDisc(const std::string& folder);

} // namespace kor::lint
