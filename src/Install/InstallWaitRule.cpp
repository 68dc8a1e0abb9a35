// The wait rule of one item install, filled from the item's keys for the install mode.
#include "Config/IniFile.h"
#include "Install/InstallItem.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"

namespace kor {

InstallMethodParams& GetInstallMethodParams(TKorNetCore& core, TCustomIniFile& config, int32_t item,
                                            int32_t mode) {
    const std::string section = "Item_" + std::to_string(item);
    InstallMethodParams& p = core.m_InstallMethodParams;
    LogLine("====Enter GetInstallMethodParams Func====");
    const bool silent = mode != kInstallNormal;
    p.ProcNum = config.ReadInteger(section, silent ? "SWProcNum" : "WProcNum", 3);
    p.TimeOut = config.ReadInteger(section, silent ? "SWTime" : "WTime", -1);
    p.ForceWait = config.ReadInteger(section, silent ? "SForceWait" : "ForceWait", 0) != 0;
    p.RebootDelay = config.ReadInteger(section, "SRebootDelay", 0);
    p.HasTimeOut = p.TimeOut != -1 ? 1 : 0;
    p.IsWait = false;
    p.WaitExe.clear();
    std::string names = config.ReadString(section, "WExeNS", "");
    if (names.empty()) {
        LogLine("====Leave GetInstallMethodParams Func====");
        return p;
    }
    std::vector<std::string> list = SplitCommaText(names);
    LogLine("Item = " + std::to_string(item));
    LogLine("Mode = " + std::to_string(mode));
    LogLine("WExeNS = " + JoinCommaText(list));
    // The silent install has its own entry, the second; a list of one names the same process for
    // every mode.
    size_t index = mode == kInstallSilent ? 1 : 0;
    if (index >= list.size()) {
        if (!list.empty()) LogLine("WExeNS has no entry for this mode, the first is used");
        index = 0;
    }
    std::string entry = list.empty() ? std::string() : UpperCase(list[index]);
    if (entry != "{NORMAL}" && !entry.empty()) {
        p.WaitExe = entry;
        p.IsWait = true;
    }
    LogLine(std::string("IsWait = ") + (p.IsWait ? "1" : "0"));
    LogLine("WaitExe = " + p.WaitExe);
    LogLine("====Leave GetInstallMethodParams Func====");
    return p;
}

} // namespace kor
