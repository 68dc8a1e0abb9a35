/*
 * Applies language and model overlays to an in-memory configuration and expands "$(name)" macros.
 * ExpandMacros is the one loop all expansions share; each caller supplies the resolver. ExpandText
 * resolves names from the string table or an item section and maps the reserved values to the
 * machine names set by SetMachineNames. ExpandPath resolves only the folder macros.
 * ExpandParameters runs the text expansion first, parks undefined folder macros as marks, and then
 * fills in the folders. INIFILEDIR depends on SetGlobalConfigPath having been called.
 */
#include "Config/TextExpansion.h"

#include <mutex>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "Config/SetupIniLayout.h"
#include "Config/Startup.h"
#include "Install/FileCopy.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {

namespace {

// Guards g_names; CurrentMachineNames hands out a copy taken under the lock.
std::mutex g_namesLock;
MachineNames g_names;

// Strips every trailing separator, so "C:\\" becomes "C:" and a lone "\" becomes empty.
std::string WithoutTrailingSeparator(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

} // namespace

void SetMachineNames(const MachineNames& names) {
    std::lock_guard<std::mutex> hold(g_namesLock);
    g_names = names;
}

MachineNames CurrentMachineNames() {
    std::lock_guard<std::mutex> hold(g_namesLock);
    return g_names;
}

// The file name is the text after the first '=' of the entry's value, e.g. "x=lang.ini" gives
// "lang.ini". The name resolves beside the executable. Only non-empty values are copied, so a
// language file cannot blank out a configured value.
bool ApplyLanguageOverlay(TmiFile& config, const std::string& languageId) {
    const std::string entry = config.ReadString("OSLanguage", languageId, "");
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) return false;
    const std::string fileName = entry.substr(eq + 1);
    if (fileName.empty()) return false;
    const std::string folder = FolderOf(Shell().ExecutablePath());
    const std::string path = folder + fileName;
    // Language files live beside the program; a name leading elsewhere is not read.
    const std::string full = FullPathOf(path);
    // Refuses a path that does not resolve, that resolves outside the executable folder (e.g.
    // "..\other.ini"), or that names the folder itself.
    if (full.empty() || !IsInsideFolder(full, folder) || EqualsNoCase(full, FullPathOf(folder))) {
        LogTagged("Language file refused", fileName + ": it is not inside " + folder, kColourRed);
        return false;
    }
    if (!Files().FileExists(path)) return false;
    const int64_t size = Files().FileSize(path);
    // The limit is inclusive: a file of exactly kMaxLanguageFileBytes is still applied.
    if (size > kMaxLanguageFileBytes) {
        LogTagged("Language file too large", path, kColourRed);
        return false;
    }
    TmiFile language(path);
    for (const std::string& section : language.ReadSections()) {
        for (const std::string& key : language.ReadSection(section)) {
            const std::string value = language.ReadString(section, key, "");
            if (!value.empty()) config.WriteString(section, key, value);
        }
    }
    return true;
}

// Each group in the model's list is itself a [Substitution] key whose value names a source
// section; the target is the part before the first '_'. For example, groups "Audio, Video" with
// Audio=Sound_X copy Sound_X's non-empty values into [Sound]. A source name without '_' targets
// the section with the empty name. The function returns true once the list is non-empty, even if
// no group resolves.
bool ApplySubstitution(TmiFile& config, const std::string& modelName) {
    std::string list = Trim(config.ReadString("Substitution", modelName, ""));
    if (list.empty()) return false;
    const size_t firstComma = list.find(',');
    // Ensures the last group ends in a comma so the loop finds it: "A, B" becomes "A, B,", while a
    // lone "A," is left as is.
    if (firstComma != list.size() - 1) list += ',';
    while (!list.empty()) {
        const size_t comma = list.find(',');
        if (comma == std::string::npos) break; // cannot happen after the appended ","
        const std::string group = list.substr(0, comma);
        // Trimming keeps the blank after a comma out of the next group's name.
        list = Trim(std::string_view(list).substr(comma + 1));
        const std::string sectionName = config.ReadString("Substitution", group, "");
        if (sectionName.empty()) continue;
        const size_t underscore = sectionName.find('_');
        const std::string target =
            underscore == std::string::npos ? std::string() : sectionName.substr(0, underscore);
        for (const std::string& key : config.ReadSection(sectionName)) {
            const std::string value = config.ReadString(sectionName, key, "");
            if (!value.empty()) config.WriteString(target, key, value);
        }
    }
    return true;
}

// Each round replaces the first "$(" with the first ")" after it and rescans from the start, so
// macros produced by a value are expanded too. For example, with A giving "$(B)" and B giving "1",
// "$(A)x" becomes "$(B)x" and then "1x". The loop stops when no macro is left, when a value equals
// its own macro, or when a bound is reached; it returns the text as it stands then.
std::string ExpandMacros(std::string_view text,
                         const std::function<std::string(const std::string&)>& resolve) {
    std::string t(text);
    size_t replacements = 0;
    size_t work = 0;
    while (true) {
        const size_t open = t.find("$(");
        if (open == std::string::npos || t.find(')') == std::string::npos) break;
        const size_t close = t.find(')', open + 2);
        // Only a ")" before the "$(": "$()" cannot occur either, so nothing would change.
        if (close == std::string::npos) break;
        const std::string name = t.substr(open + 2, close - open - 2);
        const std::string value = resolve(name);
        const size_t macroLength = close - open + 1;
        // A value equal to its own macro would repeat forever. The loop stops at once, leaving
        // that macro and any later ones unexpanded.
        if (value.size() == macroLength && t.compare(open, macroLength, value) == 0) break;
        t.replace(open, macroLength, value);
        // Each round adds the new length as the cost of the next scan: ten rounds over a 1000-byte
        // text count about 10,000.
        work += t.size();
        if (++replacements >= kMaxMacroReplacements || work >= kMaxExpansionWork ||
            t.size() > text.size() + kMaxExpansionGrowth) {
            LogTagged("Macro expansion stopped after replacements", std::to_string(replacements), kColourRed);
            break;
        }
    }
    return t;
}

namespace {

// One step of the text expansion: the value that "$(" + name + ")" stands for.
std::string TextValue(TCustomIniFile& config, const MachineNames& names, int item, const std::string& section,
                      const std::string& name) {
    // The string table defaults a missing key to the name itself, so an undefined "$(Model_Name)"
    // still reaches the mapping below. Mapping compares the value read, not the name.
    std::string value = config.ReadString(section, name, item < 1 ? std::string_view(name) : "");
    if (value == "Model_Name") return names.systemProduct.empty() ? names.boardProduct : names.systemProduct;
    if (value == "OS_Name") return names.osName;
    if (value == "System_Name") return names.systemProduct;
    return value;
}

} // namespace

std::string ExpandText(TCustomIniFile& config, const MachineNames& names, int item, std::string_view text) {
    // An empty text returns before any section name is built or the resolver is called.
    if (text.empty()) return {};
    const std::string section = item < 1 ? std::string("StringTable") : ItemSection(item);
    return ExpandMacros(
        text, [&](const std::string& name) { return TextValue(config, names, item, section, name); });
}

std::string ExpandText(int item, std::string_view text) {
    std::shared_ptr<TmiFile> config = ConfigReader();
    if (!config) {
        // A default-constructed static TmiFile stands in when no configuration is loaded.
        static TmiFile empty;
        return ExpandText(empty, CurrentMachineNames(), item, text);
    }
    return ExpandText(*config, CurrentMachineNames(), item, text);
}

namespace {

// The folder of one of the seven folder macros (name upper-cased); false for any other name.
bool FolderMacro(const std::string& upper, std::string& folder) {
    // The folders from the CURRENTDIR, TEMPDIR, INIFILEDIR and PROGRAMDIR branches are stripped
    // here. The other helpers already return stripped folders. TEMPDIR loses the separator that
    // TempFolder adds.
    if (upper == "CURRENTDIR")
        folder = WithoutTrailingSeparator(Files().CurrentFolder());
    else if (upper == "WINDIR")
        folder = WindowsFolder();
    else if (upper == "TEMPDIR")
        folder = WithoutTrailingSeparator(TempFolder());
    else if (upper == "SYSDIR")
        folder = SystemFolder();
    else if (upper == "COMMONDESKTOPDIR")
        folder = CommonDesktopFolder();
    else if (upper == "INIFILEDIR")
        folder = WithoutTrailingSeparator(FolderOf(GlobalConfigPath()));
    else if (upper == "PROGRAMDIR")
        folder = WithoutTrailingSeparator(FolderOf(Shell().ExecutablePath()));
    else
        return false;
    return true;
}

// Stands in for a folder macro between the two expansions of a parameter text; a control
// character, so no configured text holds it and the text expansion leaves it alone.
constexpr char kFolderMark = '\x1F';

} // namespace

std::string ExpandPath(std::string_view text) {
    std::string previous;
    // An unknown name reuses the last folder found: in "$(WINDIR)\$(X)", X gives the Windows
    // folder again.
    return ExpandMacros(text, [&](const std::string& name) {
        std::string folder;
        // Any other name reuses the previous macro's folder (empty for the first).
        if (FolderMacro(UpperCase(name), folder)) previous = folder;
        return previous;
    });
}

std::string ExpandParameters(TCustomIniFile& config, const MachineNames& names, int item,
                             std::string_view text) {
    if (text.empty()) return {};
    // The text expansion first. A folder macro that the item (or the string table) does not define
    // would become empty or its own name there: it is kept as a mark holding its name instead.
    const std::string section = item < 1 ? std::string("StringTable") : ItemSection(item);
    std::string folder;
    // A name the section defines wins over a folder macro of the same name. The FolderMacro call
    // here only tests the name; its folder is discarded. For example, "$(TEMPDIR)a.log" without a
    // TEMPDIR key becomes the mark, "TEMPDIR", the mark, then "a.log".
    const std::string marked = ExpandMacros(text, [&](const std::string& name) {
        if (!config.ValueExists(section, name) && FolderMacro(UpperCase(name), folder))
            return kFolderMark + UpperCase(name) + kFolderMark;
        return TextValue(config, names, item, section, name);
    });
    // Then the folders, taken fresh for each macro; a value they hold is not expanded again.
    std::string out;
    // The folder text is appended directly and never passes through ExpandMacros, so a "$(" inside
    // a folder stays literal.
    for (size_t at = 0; at < marked.size();) {
        const size_t open = marked.find(kFolderMark, at);
        const size_t close = open == std::string::npos ? open : marked.find(kFolderMark, open + 1);
        // An unpaired mark and everything after it are copied unchanged.
        if (close == std::string::npos) {
            out += marked.substr(at);
            break;
        }
        out += marked.substr(at, open - at);
        if (FolderMacro(marked.substr(open + 1, close - open - 1), folder))
            out += folder;
        else
            out += marked.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

std::string WindowsFolder() {
    return WithoutTrailingSeparator(Shell().GetSpecialFolder(SpecialFolder::Windows));
}

std::string SystemFolder() {
    return WithoutTrailingSeparator(Shell().GetSpecialFolder(SpecialFolder::System));
}

std::string TempFolder() {
    std::string folder = WithoutTrailingSeparator(Shell().GetSpecialFolder(SpecialFolder::Temp));
    // An empty folder stays empty rather than becoming a lone separator.
    return folder.empty() ? folder : folder + "\\";
}

std::string CommonDesktopFolder() {
    return WithoutTrailingSeparator(Shell().GetSpecialFolder(SpecialFolder::CommonDesktop));
}

// The whole path is upper-cased, and only the first DESKTOP (7 characters) is replaced:
// "C:\X\DESKTOP" gives "C:\X\DOWNLOADS\". Without a match, the upper-cased desktop folder is
// returned with "\" added.
std::string GetDownloadFolder() {
    std::string folder = UpperCase(Shell().GetSpecialFolder(SpecialFolder::Desktop));
    const size_t at = folder.find("DESKTOP");
    if (at != std::string::npos) folder.replace(at, 7, "DOWNLOADS");
    return folder + "\\";
}

} // namespace kor
