/*
 * Runs one WMI query on the inherited query object and returns the named column of its result.
 */
#include "Survey/Wmiinfo.h"

namespace kor {

std::string TWmiInfo::GetBaseBoardProductWmi() {
    RunWmiQuery("SELECT Product FROM Win32_BaseBoard");
    return (*this)["Product"];
}

std::string TWmiInfo::FindHotfix(const std::string& hotfixId) {
    RunWmiQuery("SELECT HotFixID FROM Win32_QuickFixEngineering WHERE HotFixID = " +
                WqlStringLiteral(hotfixId));
    return (*this)["HotFixID"];
}

} // namespace kor
