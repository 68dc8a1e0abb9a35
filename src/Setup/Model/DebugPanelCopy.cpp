/*
 * Works out where the Ctrl+Alt+Shift+F1 copy of the configuration goes, and makes it.
 * DebugCopyTargetFor derives the folder and file names from the desktop path, [KORInfo] CDLBL, the
 * board name and the OS name. CopyConfigurationTo then replaces that folder and copies the
 * configuration in. RetrieveStatusText supplies the status line shown while versions are
 * retrieved.
 */
#include "Setup/Model/DebugPanelCopy.h"

#include "Config/SetupIniLayout.h"
#include "Install/FileCopy.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {

DebugCopyTarget DebugCopyTargetFor(TCustomIniFile& config, const std::string& desktop,
                                   const std::string& modelNameRaw, const std::string& osName) {
    std::string model = modelNameRaw;
    // A "/" would split the model into nested folders, so "A/B" becomes "A_B".
    for (char& c : model)
        if (c == '/') c = '_';
    DebugCopyTarget target;
    target.folder =
        desktop + "\\" + ReadIniText(config, "KORInfo", "CDLBL", IniReader::DesktopCopy) + "\\" + model;
    // For example, desktop D, CDLBL L, model M and OS O give folder "D\L\M" and file
    // "D\L\M\Setup_O.ini".
    target.file = target.folder + "\\Setup_" + osName + ".ini";
    return target;
}

bool CopyConfigurationTo(const std::string& configPath, const DebugCopyTarget& target) {
    // A folder that cannot be removed is only logged, and ForceFolders then works on what is left.
    if (Files().FolderExists(target.folder) && !RemoveFolder(target.folder))
        LogTagged("Debug copy: folder not removed", target.folder);
    // Failing to make the folder stops before the copy is tried.
    if (!ForceFolders(target.folder)) {
        LogTagged("Debug copy: folder not made", target.folder);
        return false;
    }
    if (!Files().CopyFile(configPath, target.file, false)) {
        LogTagged("Debug copy: copy failed", configPath + " -> " + target.file);
        return false;
    }
    LogTagged("Debug copy", target.file);
    return true;
}

std::string RetrieveStatusText(TCustomIniFile& config) {
    return ReadIniText(config, "StringTable", "RetrieveVerStatusString");
}

} // namespace kor
