#pragma once
// One enumeration of a disc against one machine profile, as KorSetup.exe would run it.
#include "Enumeration/Scdenumengine.h"
#include "Hardware/Interpreter.h"
#include "Install/Queue/InstallQueue.h"
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kor {

struct DiscRun {
    std::string versionString, osName, osAlias, model, language;
    std::vector<std::vector<int>> tabItems;
    std::vector<int> untabbed;
    std::vector<InvalidItem> records;
    std::map<int, std::string> titles;    // every item that has a section
    std::map<int, int> tabs;              // and its Tab value
    std::map<int, std::string> installed; // tabbed items with a detected version
    int itemQuantity = 0;
    std::string title;              // the --title asked for; empty: no look-up
    int titleItem = -1;             // FindItemByTitle's answer
    uint32_t scriptsStopped = 0;    // hardware scripts of this run cut off by a time limit
    uint64_t scriptBudgetMs = 0;    // the script time of the whole checker run
    bool scriptBudgetSpent = false; // nothing left of it after this run
    int32_t installAllItem = 0;     // set before the run: the install-all item to plan; 0: none
    InstallAllPlan plan;            // its plan, when one was asked for
    bool BrokenLinks() const;
};

// The program's own limit for the configuration it reads.
inline constexpr uint64_t kMaxSetupIniBytes = 256ull << 20;

inline constexpr uint32_t kLinkReasons =
    kReasonInstallCmdMissing | kReasonSilentCmdMissing | kReasonZipMissing;

// False with a one-line reason when the disc's Setup.ini cannot be read.
bool CheckDiscConfig(const std::string& discFolder, std::string& error);

// False with a one-line reason when the disc or the profile cannot be read.
// A title, when given, is looked up after the enumeration, so its records follow in call order.
// Every hardware script of the run draws from one budget of the settings' ScriptTimeLimit.
bool RunDisc(const std::string& discFolder, const std::string& profilePath, const std::string& title,
             DiscRun& out, std::string& error);
// The same with a budget shared by several runs; a null budget is made by the first run.
bool RunDisc(const std::string& discFolder, const std::string& profilePath, const std::string& title,
             DiscRun& out, std::string& error, std::shared_ptr<ScriptBudget>& budget);

} // namespace kor
