#pragma once
// One enumeration of a disc against one machine profile, as KorSetup.exe would run it.
#include "Enumeration/Scdenumengine.h"
#include <map>
#include <string>
#include <vector>

namespace kor {

struct DiscRun {
    std::string versionString, osName, osAlias, model, language;
    std::vector<std::vector<int>> tabItems;
    std::vector<int> untabbed;
    std::vector<InvalidItem> records;
    std::map<int, std::string> titles;    // every item that has a section
    std::map<int, std::string> installed; // tabbed items with a detected version
    int itemQuantity = 0;
    std::string title;  // the --title asked for; empty: no look-up
    int titleItem = -1; // FindItemByTitle's answer
    bool BrokenLinks() const;
};

inline constexpr uint32_t kLinkReasons =
    kReasonInstallCmdMissing | kReasonSilentCmdMissing | kReasonZipMissing;

// False with a one-line reason when the disc or the profile cannot be read.
// A title, when given, is looked up after the enumeration, so its records follow in call order.
bool RunDisc(const std::string& discFolder, const std::string& profilePath, const std::string& title,
             DiscRun& out, std::string& error);

} // namespace kor
