#pragma once
// Language and model overlays over the memory copy of Setup.ini, and the $(name) expansion of
// configured texts and paths.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "Config/IniFile.h"

namespace kor {

// The machine names that the reserved string-table values Model_Name, OS_Name and System_Name
// stand for. The main thread keeps the process-wide copy; the core worker passes its own.
struct MachineNames {
    std::string systemProduct;
    std::string boardProduct;
    std::string osName;
};
void SetMachineNames(const MachineNames& names);
MachineNames CurrentMachineNames();

// Language files larger than this are not applied: the overlay is meant for a string table.
constexpr int64_t kMaxLanguageFileBytes = 16 * 1024 * 1024;

// Copies the non-empty values of the language file named by [OSLanguage] <languageId> (a file in
// the executable's folder) over config. False when nothing was applied.
bool ApplyLanguageOverlay(TmiFile& config, const std::string& languageId);
// Copies the non-empty values of the sections named by the model's [Substitution] groups over
// their target sections. False when the model has no groups.
bool ApplySubstitution(TmiFile& config, const std::string& modelName);

// Item 0 or less: names are [StringTable] keys defaulting to themselves; otherwise keys of
// [Item_<item>] defaulting to empty.
std::string ExpandText(TCustomIniFile& config, const MachineNames& names, int item, std::string_view text);
// Against ConfigReader and the process-wide machine names.
std::string ExpandText(int item, std::string_view text);
// The seven folder macros; names compare without regard to case.
std::string ExpandPath(std::string_view text);
// A command's parameter text: the text expansion for the item, then the seven folder macros for
// what it left (a name the item defines is the item's; a folder's own text is not expanded again).
std::string ExpandParameters(TCustomIniFile& config, const MachineNames& names, int item,
                             std::string_view text);

// Bounds on one expansion: a text whose macros keep producing macros (a value naming itself,
// names naming each other) stops here and is returned as it stands.
constexpr size_t kMaxMacroReplacements = 20000;
constexpr size_t kMaxExpansionGrowth = 1024 * 1024;      // bytes beyond the input's length
constexpr size_t kMaxExpansionWork = 512u * 1024 * 1024; // bytes scanned over all rounds

// The shared loop: resolve(name) gives the replacement of "$(" + name + ")".
std::string ExpandMacros(std::string_view text,
                         const std::function<std::string(const std::string&)>& resolve);

// Folders, without trailing separator unless said otherwise.
std::string WindowsFolder();
std::string SystemFolder();
std::string TempFolder(); // with its trailing separator
std::string CommonDesktopFolder();
// The desktop folder upper-cased with DESKTOP turned into DOWNLOADS, and a trailing separator.
std::string GetDownloadFolder();

} // namespace kor
