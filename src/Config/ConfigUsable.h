#pragma once
// Whether the configuration read at start-up can drive the window at all. A file that is missing,
// a folder, unreadable, binary or without a single section gives only defaults: a blank window.
#include <string>

#include "Config/IniFile.h"

namespace kor {

// Empty when the configuration can be used; otherwise why not, for the log. Reads nothing more
// than what the configuration already holds, apart from asking the file system about its path.
std::string UnusableConfigurationReason(TmiFile& config);

} // namespace kor
