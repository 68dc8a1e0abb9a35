/*
 * Turns a version code such as WNT_6.1A into a short alias and a display name. LookUpOsAlias takes
 * the code's value from the [OSVersion] section of the configuration. When that value is empty and
 * the caller's rule allows it, the value comes from BuiltInOsTable instead. SplitOsAliasValue then
 * cuts the value at its first '='. The caller's rule also decides what a value without '='
 * becomes, so one code can give different results to different callers.
 */
#include <algorithm>

#include "Config/ConfigReader.h"
#include "Survey/OsVersion.h"

namespace kor {

// Rows are matched on the exact code, case and suffix included, and several codes share one value.
const std::array<OsAliasRow, 44> BuiltInOsTable = {{
    {"WIN_4.00", "Win95=Windows 95"},
    {"WIN_4.03", "Win95=Windows 95"},
    {"WIN_4.10", "Win98=Windows 98"},
    {"WIN_4.11", "Win98=Windows 98"},
    {"WIN_4.90", "WinME=Windows ME"},
    {"WNT_4.0", "WinNT=Windows NT"},
    {"WNT_5.0", "Win2K=Windows 2000"},
    {"WNT_5.1", "WinXP=Windows XP"},
    {"WNT_5.2", "WinXP=Windows XP"},
    {"WNT_5.2A", "WinXP64=Windows XP64"},
    {"WNT_5.2S", "Srv2K3=Windows Server 2003"},
    {"WNT_5.2SA", "Srv2K3_64=Windows Server 2003 64"},
    {"WNT_5.2SR2", "Srv2K3R2=Windows Server 2003 R2"},
    {"WNT_5.2SR2A", "Srv2K3R2_64=Windows Server 2003 R2 64"},
    {"WNT_6.0", "WinVista=Windows Vista"},
    {"WNT_6.0A", "WinVista64=Windows Vista64"},
    {"WNT_6.0S", "Srv2K8=Windows Server 2008"},
    {"WNT_6.0SA", "Srv2K8_64=Windows Server 2008 64"},
    {"WNT_6.0HS2011", "HSrv2K11=Windows Home Server 2011"},
    {"WNT_6.0HS2011A", "HSrv2K11_64=Windows Home Server 2011 64"},
    {"WNT_6.0SS2008", "SSrv2K8=Windows Storage Server 2008"},
    {"WNT_6.0SS2008A", "SSrv2K8_64=Windows Storage Server 2008 64"},
    {"WNT_6.1", "Win7=Windows7"},
    {"WNT_6.1A", "Win7_64=Windows7 64"},
    {"WNT_6.1S", "Srv2K8R2=Windows Server 2008 R2"},
    {"WNT_6.1SA", "Srv2K8R2_64=Windows Server 2008 R2 64"},
    {"WNT_6.1HS2011", "HSrv2K11=Windows Home Server 2011"},
    {"WNT_6.1HS2011A", "HSrv2K11_64=Windows Home Server 2011 64"},
    {"WNT_6.1SS2008", "SSrv2K8=Windows Storage Server 2008"},
    {"WNT_6.1SS2008A", "SSrv2K8_64=Windows Storage Server 2008 64"},
    {"WNT_6.2", "Win8=Windows8"},
    {"WNT_6.2A", "Win8_64=Windows8 64"},
    {"WNT_6.2S", "Srv2K12=Windows Server 2012"},
    {"WNT_6.2SA", "Srv2K12_64=Windows Server 2012 64"},
    {"WNT_6.2HS2011", "HSrv2K11=Windows Home Server 2011"},
    {"WNT_6.2HS2011A", "HSrv2K11_64=Windows Home Server 2011 64"},
    {"WNT_6.2SS2008", "SSrv2K8=Windows Storage Server 2008"},
    {"WNT_6.2SS2008A", "SSrv2K8_64=Windows Storage Server 2008 64"},
    {"WNT_6.3", "Win8=Windows8.1"},
    {"WNT_6.3A", "Win8_64=Windows8.1 64"},
    {"WNT_6.3S", "Srv2K12=Windows Server 2012 R2"},
    {"WNT_6.3SA", "Srv2K12_64=Windows Server 2012 R2 64"},
    {"WNT_10.0", "Win10=Windows10"},
    {"WNT_10.0A", "Win10_64=Windows10 64"},
}};

namespace {

struct CallerRule {
    bool usesBuiltIn;
    bool wholeValueAsAlias;   // for a value without "="
    bool wholeValueAsDisplay; // for a value without "="
};

// Only ItemFilter and MainWindow fall back to the built-in table. A value outside the enumerators
// gets neither the fallback nor a bare value.
CallerRule RuleFor(OsAliasCaller caller) {
    switch (caller) {
    case OsAliasCaller::ItemFilter:
        return {true, false, false};
    case OsAliasCaller::MainWindow:
        return {true, true, true};
    case OsAliasCaller::FileSource:
        return {false, false, false};
    case OsAliasCaller::InstallAll:
        return {false, false, false};
    case OsAliasCaller::VersionRetrieval:
        return {false, true, false};
    }
    return {false, false, false};
}

} // namespace

std::string_view BuiltInOsValue(std::string_view versionString) {
    // A linear scan over the rows, where the first equal code wins.
    auto it = std::find_if(BuiltInOsTable.begin(), BuiltInOsTable.end(),
                           [&](const OsAliasRow& row) { return row.code == versionString; });
    return it == BuiltInOsTable.end() ? std::string_view{} : it->value;
}

void SplitOsAliasValue(const std::string& value, OsAliasCaller caller, std::string& OsAlias,
                       std::string& OsDisplayName) {
    // Only the first '=' splits, and it splits the same way for every caller: 'A=B=C' gives alias
    // 'A' and display name 'B=C'.
    const size_t eq = value.find('=');
    if (eq != std::string::npos) {
        OsAlias = value.substr(0, eq);
        OsDisplayName = value.substr(eq + 1);
        return;
    }
    // A bare value such as 'Win10' gives MainWindow 'Win10' twice, gives VersionRetrieval the
    // alias 'Win10' with an empty display name, and gives the other callers two empty strings.
    const CallerRule rule = RuleFor(caller);
    OsAlias = rule.wholeValueAsAlias ? value : std::string();
    OsDisplayName = rule.wholeValueAsDisplay ? value : std::string();
}

void LookUpOsAlias(const std::string& versionString, OsAliasCaller caller, std::string& OsAlias,
                   std::string& OsDisplayName) {
    std::shared_ptr<TmiFile> config = ConfigReader();
    // A missing reader and an empty read both leave the value empty, and only an empty value lets
    // the built-in row in; FileSource and InstallAll then end with two empty strings.
    std::string value = config ? config->ReadString("OSVersion", versionString, "") : std::string();
    if (value.empty() && RuleFor(caller).usesBuiltIn) value = std::string(BuiltInOsValue(versionString));
    SplitOsAliasValue(value, caller, OsAlias, OsDisplayName);
}

} // namespace kor
