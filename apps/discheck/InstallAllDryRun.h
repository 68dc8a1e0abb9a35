#pragma once
// The plan an install-all item would make on the machine of a disc run, worked out by the install
// queue in its dry run: nothing is stored, started or shown.
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Install/Queue/InstallQueue.h"

namespace kor {

// The configuration is the run's, the machine the run's; tabItems and untabbed are the
// enumeration's. The selection window's initial choice is taken as if OK were pressed at once.
InstallAllPlan DryRunInstallAll(TmiFile& config, const std::string& configPath,
                                const std::vector<std::vector<int>>& tabItems,
                                const std::vector<int>& untabbed, int32_t item);
// How the plan's messages name Item_item's own warning box (its WarningMessage).
std::string WarningKey(int item);
// The plan as lines for the text report.
std::string PlanText(const InstallAllPlan& plan);

} // namespace kor
