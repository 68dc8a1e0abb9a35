#pragma once
// The two facts taken from WMI. Create one TWmiInfo per look-up.
#include <string>

#include "Survey/Korwmi.h"

namespace kor {

class TWmiInfo : public TWmiData {
public:
    // Win32_BaseBoard Product; empty when the query gives nothing.
    std::string GetBaseBoardProductWmi();
    // The HotFixID WMI returns for the id; empty when no such hotfix is installed. WMI compares
    // without case, so callers compare the answer with their id exactly.
    std::string FindHotfix(const std::string& hotfixId);
};

} // namespace kor
