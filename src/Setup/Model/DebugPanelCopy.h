#pragma once
// Ctrl+Alt+Shift+F1: a copy of the configuration in use on the desktop, named after the disc, the
// board and the Windows it was made on, into which the installed versions are then retrieved.
#include <string>

#include "Config/IniFile.h"

namespace kor {

struct DebugCopyTarget {
    std::string folder; // desktop\<CDLBL>\<model with "/" as "_">
    std::string file;   // folder\Setup_<OsName>.ini
};

DebugCopyTarget DebugCopyTargetFor(TCustomIniFile& config, const std::string& desktop,
                                   const std::string& modelNameRaw, const std::string& osName);

// Removes the folder with everything in it when it exists (read-only files too), makes it again
// with its missing parents and copies the file at configPath into it. False when the folder
// cannot be made or the copy fails.
bool CopyConfigurationTo(const std::string& configPath, const DebugCopyTarget& target);

inline constexpr const char* kDebugCopyFailed = "Fails to copy the Setup.ini to desktop.";

// The status text while the versions are retrieved: [StringTable] RetrieveVerStatusString as it
// stands, without expansion.
std::string RetrieveStatusText(TCustomIniFile& config);

} // namespace kor
