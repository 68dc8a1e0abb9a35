// Which version of an item is already installed: from the item section or from the
// version-resource file named by [VerRes] Path.
#include "Config/DebugConsole.h"
#include "Config/SetupIniLayout.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Devicemgr.h"

namespace kor {

// Builds the [VerRes] section name from the first depth backslash-separated components of
// InstallCmd, cut at the first %% so arguments never count. "Drivers\Audio\setup.exe%%/s" with
// depth 2 gives "Drivers\Audio", while "$(CURRENTDIR)\Drivers\Audio\setup.exe" with depth 3 takes
// two components and gives "$(CURRENTDIR)\Drivers". A count of zero or less gives an empty name.
std::string DerivedSectionName(const std::string& installCmd, int depth) {
    std::string cmd = installCmd.substr(0, installCmd.find("%%"));
    // A macro prefix such as $(CURRENTDIR)\ is one more component than the folders it stands for.
    size_t close = cmd.find(")\\");
    size_t open = cmd.find('(');
    // The prefix counts only when ")\" is present and any first '(' lies before it.
    int skip = close != std::string::npos && (open == std::string::npos || open < close) ? 1 : 0;
    int take = depth - skip;
    if (take <= 0) return {};
    std::string name;
    size_t start = 0;
    // The start <= size guard ends the loop after the last component, so a depth beyond the path
    // gives the whole path: "a\b" with depth 5 yields "a\b".
    for (int k = 0; k < take && start <= cmd.size(); ++k) {
        size_t slash = cmd.find('\\', start);
        if (k > 0) name += '\\';
        if (slash == std::string::npos) {
            name += cmd.substr(start);
            start = cmd.size() + 1;
        } else {
            name += cmd.substr(start, slash - start);
            start = slash + 1;
        }
    }
    // A path ending in a backslash leaves an empty last component: "a\b\" with depth 3 first
    // builds "a\b\", and the trailing separator is dropped here.
    while (!name.empty() && name.back() == '\\')
        name.pop_back();
    return name;
}

// Dispatches one DetectVer entry, whose first field picks the method; the field is trimmed and
// compared without regard to case. REGISTRY needs exactly four fields and UNINSTL exactly two,
// while DEVMGR takes its class from the second field at any count. Every path returns true, and an
// unknown method or wrong count leaves out empty.
bool TSCDEnumEngine::RunMethod(const std::vector<std::string>& methods, const std::string& ids,
                               std::string& out) {
    if (methods.size() < 2) {
        out = FindDriverVersion("", ids);
        return true;
    }
    std::string method = UpperCase(Trim(methods[0]));
    if (method == "REGISTRY" && methods.size() == 4)
        out = ReadRegistryValue(methods[1], methods[2], methods[3]);
    else if (method == "DEVMGR")
        out = FindDriverVersion(methods[1], ids);
    else if (method == "UNINSTL" && methods.size() == 2)
        out = SearchUninstallVersion(methods[1]);
    else
        out.clear();
    return true;
}

// When [VerRes] Path is set, the item is looked up only in that file and the item's own DetectVer
// is never read; otherwise DetectVer, DetectHWID and HWID of the item section drive RunMethod.
std::string TSCDEnumEngine::DetectInstalledVersion(int n, TCustomIniFile& config) {
    const std::string section = ItemSection(n);
    std::string resourcePath = config.ReadString("VerRes", "Path", "");
    if (!resourcePath.empty()) {
        std::string name = config.ReadString(section, "DetectTitle", "");
        // An absent WD_Depth reads as 0, which gives an empty name and so an empty version.
        if (name.empty())
            name = DerivedSectionName(config.ReadString(section, "InstallCmd", ""),
                                      config.ReadInteger(section, "WD_Depth", 0));
        if (name.empty()) return {};
        std::string folder = ProgramFolder();
        // ProgramFolder keeps its trailing separator; dropping it here stops the join below
        // doubling the backslash.
        if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        TmiFile resource(folder + "\\" + resourcePath);
        return DetectFromVersionResource(resource, name, config);
    }
    std::vector<std::string> methods = SplitCommaText(config.ReadString(section, "DetectVer", ""));
    std::string ids = config.ReadString(section, "DetectHWID", "");
    std::string hwid = config.ReadString(section, "HWID", "");
    // The short form always uses HWID; DEVMGR with a class prefers DetectHWID.
    std::string version;
    // RunMethod always reports true, so only an empty version tells a miss.
    RunMethod(methods, methods.size() < 2 || ids.empty() ? hwid : ids, version);
    return version;
}

// Walks entries _0, _1, ... of the item's section in the resource file and returns empty at the
// first k without DetectVer_k. An entry applies only when Condition0_k yields 0, Condition1_k
// yields non-zero and OSFlag_k passes; an absent test is skipped. HWID comes from the resource
// section, not from the configuration.
std::string TSCDEnumEngine::DetectFromVersionResource(TCustomIniFile& resource, const std::string& section,
                                                      TCustomIniFile& config) {
    const std::string hwid = resource.ReadString(section, "HWID", "");
    for (int k = 0;; ++k) {
        const std::string K = std::to_string(k);
        std::vector<std::string> methods = SplitCommaText(resource.ReadString(section, "DetectVer_" + K, ""));
        if (resource.ReadString(section, "DetectVer_" + K, "").empty()) return {};
        std::string ids = resource.ReadString(section, "DetectHWID_" + K, "");
        bool applies = true;
        uint64_t result = 0;
        std::string cond0 = resource.ReadString(section, "Condition0_" + K, "");
        if (!cond0.empty()) {
            // RunCondition resets result to 0 before each script, so Condition0's value never
            // carries into Condition1.
            RunCondition(cond0, result);
            applies = applies && result == 0;
        }
        std::string cond1 = resource.ReadString(section, "Condition1_" + K, "");
        if (!cond1.empty()) {
            RunCondition(cond1, result);
            applies = applies && result != 0;
        }
        std::string osFlag = UpperCase(resource.ReadString(section, "OSFlag_" + K, ""));
        if (!osFlag.empty()) {
            LogLine("OSFlag_" + K + "=" + osFlag);
            if (osFlag.find(',') == std::string::npos) osFlag = "\"" + osFlag + "\"";
            applies = applies && RewriteOsFlags(osFlag, config);
        }
        std::string found;
        if (applies) RunMethod(methods, methods.size() < 2 || ids.empty() ? hwid : ids, found);
        // DisplayVersion_k is read whether or not the entry applied, and when present its text is
        // returned in place of any found version; otherwise a found version ends the walk and an
        // empty one moves on to k+1.
        std::string display = resource.ReadString(section, "DisplayVersion_" + K, "");
        if (!display.empty()) return display;
        if (!found.empty()) return found;
    }
}

// The hive part must be spelled exactly in upper case; any other text, HKEY_LOCAL_MACHINE
// included, selects LocalMachine, and a path without a backslash reads from the hive root.
std::string ReadRegistryValue(const std::string& keyPath, const std::string& valueName,
                              const std::string& type) {
    size_t slash = keyPath.find('\\');
    std::string hiveName = keyPath.substr(0, slash);
    std::string subKey = slash == std::string::npos ? std::string() : keyPath.substr(slash + 1);
    Hive hive = Hive::LocalMachine;
    if (hiveName == "HKEY_CLASSES_ROOT")
        hive = Hive::ClassesRoot;
    else if (hiveName == "HKEY_CURRENT_CONFIG")
        hive = Hive::CurrentConfig;
    else if (hiveName == "HKEY_CURRENT_USER")
        hive = Hive::CurrentUser;
    else if (hiveName == "HKEY_USERS")
        hive = Hive::Users;
    std::string kind = UpperCase(Trim(type));
    // Any type other than these three returns empty before the registry is touched; the limits cap
    // how many bytes are kept.
    size_t limit = kind == "REG_SZ" ? 259 : kind == "REG_DWORD" ? 4 : kind == "REG_BINARY" ? 520 : 0;
    if (limit == 0) return {};
    RegValue value;
    // The 32-bit view is tried first, the 64-bit view only when that read fails.
    if (!Registry().ReadValue(hive, subKey, valueName, RegView::View32, value) &&
        !Registry().ReadValue(hive, subKey, valueName, RegView::View64, value))
        return {};
    std::vector<uint8_t>& data = value.data;
    if (data.size() > limit) data.resize(limit);
    if (kind == "REG_DWORD") {
        uint32_t number = 0;
        // Bytes are taken least significant first: data 10 27 00 00 gives 0x2710, returned as
        // "10000"; fewer than four bytes leave the upper bits zero.
        for (size_t i = 0; i < data.size(); ++i)
            number |= static_cast<uint32_t>(data[i]) << (8 * i);
        return std::to_string(number);
    }
    // Strings and binary data alike come back as text up to the first NUL byte.
    std::string text(data.begin(), data.end());
    return text.substr(0, text.find('\0'));
}

// Returns the DisplayVersion of the first Uninstall entry whose DisplayName contains namePart
// (case-sensitive), searching LocalMachine before CurrentUser, the plain path before Wow6432Node
// and the 32-bit view before the 64-bit one. Entries missing either value, or with an empty
// version, never match; an empty namePart matches the first entry with a version.
std::string SearchUninstallVersion(const std::string& namePart) {
    static const char* const paths[] = {
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
        "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};
    IRegistry& reg = Registry();
    for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
        for (const char* path : paths) {
            for (RegView view : {RegView::View32, RegView::View64}) {
                for (const std::string& sub : reg.SubKeys(hive, path, view)) {
                    std::string key = std::string(path) + "\\" + sub;
                    std::string name, version;
                    if (!RegReadString(reg, hive, key, "DisplayName", name, view) ||
                        !RegReadString(reg, hive, key, "DisplayVersion", version, view))
                        continue;
                    name = name.substr(0, 259);
                    version = version.substr(0, 259);
                    LogTagged("Search Uninstall Find", namePart);
                    LogTagged("Search Uninstall DisplayName", name);
                    LogTagged("Search Uninstall DisplayVersion", version);
                    if (name.find(namePart) != std::string::npos && !version.empty()) return version;
                }
            }
        }
    }
    return {};
}

} // namespace kor
