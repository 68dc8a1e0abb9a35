// The item filter and its helpers.
#include "Enumeration/Scdenumengine.h"

#include <cstdio>

#include "Config/DebugConsole.h"
#include "Config/SetupIniLayout.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Retrieveverthread.h"
#include "Hardware/HardwareSettings.h"
#include "Hardware/Interpreter.h"
#include "Hardware/Readwrite.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/ProcessObjects.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Devicemgr.h"
#include "Survey/Wmiinfo.h"

namespace kor {

namespace {

// The shared engine, created on first use by GetEnumEngine and dropped through ReleaseEnumEngine.
TProcessObject<TSCDEnumEngine> g_engine(kObjEnumEngine);
std::mutex g_promptLock;
// Set through SetItemWarningPrompt and read by ConfirmItemWarning, both under g_promptLock.
ItemWarningPrompt g_prompt;

bool HardwareAvailable() {
    // A machine without a transport has no hardware channel, so the engine is built without one
    // and PCI lookups find nothing.
    return CurrentMachine().Transport() != nullptr;
}

// A command written with a folder macro ($(CURRENTDIR)\...) names its file itself; anything else
// lies beside the program.
std::string LinkPath(const std::string& folder, const std::string& command) {
    std::string expanded = ExpandPath(command);
    // ProgramFolder ends in a separator, so folder + command needs none in between.
    return expanded != command ? expanded : folder + command;
}

} // namespace

std::string ReasonNames(uint32_t reasons) {
    static const char* const names[] = {"NOSECTION", "INSTALLCMD", "SILENTCMD",  "TITLE",
                                        "MODEL",     "OSVERSION",  "OSFLAG",     "LANGUAGE",
                                        "HARDWARE",  "CONDITION",  "UAAPRESENT", "ZIPFILE"};
    std::string text;
    for (int bit = 0; bit < 12; ++bit) {
        if (reasons & (1u << bit)) {
            if (!text.empty()) text += '|';
            text += names[bit];
        }
    }
    return text;
}

int ReadItemQuantity(TCustomIniFile& config) {
    // An absent ItemQuantity means 100 items; larger values are cut to kMaxItemQuantity with a red
    // log line, and zero or negative values make the item loops run zero times.
    int count = config.ReadInteger("Config", "ItemQuantity", 100);
    if (count <= kMaxItemQuantity) return count;
    LogTagged("ItemQuantity",
              std::to_string(count) + " is more than " + std::to_string(kMaxItemQuantity) +
                  ", only that many items are read",
              kColourRed);
    return kMaxItemQuantity;
}

void SetItemWarningPrompt(ItemWarningPrompt prompt) {
    std::lock_guard<std::mutex> lock(g_promptLock);
    g_prompt = std::move(prompt);
}

TSCDEnumEngine::TSCDEnumEngine() : m_pOSVersion(std::make_unique<TOsVersion>()) {
    // Without a hardware channel the interpreter answers every hardware command with its failure value.
    TReadWrite* hardware = HardwareAvailable() ? GetReadWrite(m_pOSVersion->OsKind) : nullptr;
    Interpreter = std::make_unique<TInterpreter>(hardware);
    ScriptLimits limits;
    // The setting is in seconds; widening before the multiplication keeps a large value from
    // overflowing.
    limits.maxRunMs = static_cast<uint64_t>(SharedHardwareSettings().scriptTimeLimitS) * 1000;
    Interpreter->SetLimits(limits);
    SystemDiskIsGpt = DetectSystemDiskIsGpt() ? 1 : 0;
}

TSCDEnumEngine::~TSCDEnumEngine() = default;

TSCDEnumEngine* GetEnumEngine() {
    // The engine's interpreter keeps the driver client when there is one.
    if (HardwareAvailable())
        return g_engine.GetOrCreate({kObjReadWrite}, [] { return std::make_unique<TSCDEnumEngine>(); });
    return g_engine.GetOrCreate({}, [] { return std::make_unique<TSCDEnumEngine>(); });
}

// The version retrieval run works on this engine: the owner ends it first.
void ReleaseEnumEngine() {
    g_engine.Release();
}

std::string TSCDEnumEngine::ProgramFolder() const {
    std::string exe = Shell().ExecutablePath();
    size_t cut = exe.find_last_of("\\/");
    // The trailing separator is kept; a path with none gives an empty folder.
    return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

void TSCDEnumEngine::Append(const InvalidItem& record) {
    std::lock_guard<std::mutex> lock(m_logLock);
    InvalidItems.push_back(record);
}

// Marks the record rejected with one more reason and logs it; returning false lets FilterItem end
// with return Reject(...). Bits already set by CheckLinks stay in the record.
bool TSCDEnumEngine::Reject(InvalidItem& record, uint32_t flag) {
    record.Reasons |= flag;
    record.Accepted = false;
    Append(record);
    return false;
}

// Returns a copy so callers can read it while other threads keep appending.
std::vector<InvalidItem> TSCDEnumEngine::GetInvalidItems() const {
    std::lock_guard<std::mutex> lock(m_logLock);
    return InvalidItems;
}

// Adds reason bits for missing files without rejecting the item. A ZipFile key replaces every
// other check, and its path is tested as written, not against the program folder.
void TSCDEnumEngine::CheckLinks(int n, TCustomIniFile& config, InvalidItem& record) {
    const std::string section = ItemSection(n);
    const std::string folder = ProgramFolder();
    if (config.ValueExists(section, "ZipFile")) {
        if (!Files().FileExists(config.ReadString(section, "ZipFile", "")))
            record.Reasons |= kReasonZipMissing;
        return;
    }
    std::string install = UpperCase(config.ReadString(section, "InstallCmd", ""));
    size_t args = install.find("%%");
    if (args != std::string::npos) install.resize(args);
    if (StartsWith(install, "EXPLORER")) {
        // Skips the 8 characters of EXPLORER and trims the rest: "EXPLORER .\DOCS" leads to the
        // DOCS folder beside the program.
        std::string target = Trim(std::string_view(install).substr(8));
        // Web addresses are not on the disc; only folders are checked.
        if (!StartsWith(target, "HTTP:") && !StartsWith(target, "HTTPS:")) {
            if (StartsWith(target, ".\\")) target.erase(0, 2);
            if (!target.empty() && !Files().FolderExists(LinkPath(folder, target)))
                record.Reasons |= kReasonInstallCmdMissing;
        }
    } else if (!install.empty() && install != "INSTALLALL") {
        if (!Files().FileExists(LinkPath(folder, install))) record.Reasons |= kReasonInstallCmdMissing;
    }
    std::string silent = UpperCase(config.ReadString(section, "SilentCmd", ""));
    // A SilentCmd run through CMD.EXE is not checked as a path.
    if (!StartsWith(silent, "CMD.EXE")) {
        size_t cut = silent.find("%%");
        if (cut != std::string::npos) silent.resize(cut);
        if (!silent.empty() && !Files().FileExists(LinkPath(folder, silent)))
            record.Reasons |= kReasonSilentCmdMissing;
    }
}

// Tests item n in a fixed order: section, title, model, OS version, OS flag, language, hardware
// ids, condition scripts, UAA bus driver. The first failing test rejects with its reason, and each
// call appends exactly one record, accepted or rejected, to InvalidItems.
bool TSCDEnumEngine::FilterItem(int n, TCustomIniFile& config, const std::string& title,
                                const std::string& boardModel) {
    std::string alias, displayName;
    LookUpOsAlias(m_pOSVersion->VersionString, OsAliasCaller::ItemFilter, alias, displayName);
    InvalidItem record;
    record.ItemIndex = n;
    const std::string section = ItemSection(n);
    if (!config.SectionExists(section)) return Reject(record, kReasonNoSection);
    CheckLinks(n, config, record);

    // title is empty during enumeration and set only by FindItemByTitle, where it must equal Title
    // exactly.
    if (!title.empty() && config.ReadString(section, "Title", "") != title)
        return Reject(record, kReasonTitle);

    std::string model = UpperCase(config.ReadString(section, "Model", ""));
    LogLine("Model=" + model);
    if (!model.empty() && !ListContains(model, boardModel)) return Reject(record, kReasonModel);

    std::string osVersion = UpperCase(config.ReadString(section, "OSVersion", ""));
    LogLine("OSVersion=" + osVersion);
    if (!osVersion.empty() && !ListContains(osVersion, m_pOSVersion->VersionString) &&
        !ListContains(osVersion, alias))
        return Reject(record, kReasonOsVersion);

    std::string osFlag = UpperCase(config.ReadString(section, "OSFlag", ""));
    LogLine("OSFlag=" + osFlag);
    if (!osFlag.empty()) {
        if (osFlag.find(',') == std::string::npos) osFlag = "\"" + osFlag + "\"";
        if (!RewriteOsFlags(osFlag, config, n)) return Reject(record, kReasonOsFlag);
    }

    std::string language = UpperCase(config.ReadString(section, "Language", ""));
    LogLine("Language=" + language);
    if (!language.empty()) {
        uint16_t id = Shell().UserDefaultLanguageId();
        char code[8];
        // The user language id becomes four hex digits, 0x0409 giving "0409", which is also the
        // key looked up in [OSLanguage].
        std::snprintf(code, sizeof code, "%04X", id);
        if (!MatchLanguage(language, config.ReadString("OSLanguage", code, ""), id))
            return Reject(record, kReasonLanguage);
    }

    int32_t pciValue = config.ReadInteger(section, "PciVendorID", 0xFFFF);
    // PciVendorID defaults to 0xFFFF, meaning no PCI test; a PCI function found by this value lets
    // the item pass the HWID test without any device match.
    bool pciFound = pciValue != 0xFFFF && FindPciFunction(static_cast<uint32_t>(pciValue));
    std::string hwid = UpperCase(config.ReadString(section, "HWID", ""));
    LogLine("HWID=" + hwid);
    if (!hwid.empty() && !pciFound && !MatchHardwareIds(hwid, true)) return Reject(record, kReasonHardware);
    std::string notHwid = UpperCase(config.ReadString(section, "NotHWID", ""));
    LogLine("NotHWID=" + notHwid);
    // With wanted false, MatchHardwareIds returns false once a present device matches, so NotHWID
    // rejects items whose excluded hardware is present.
    if (!notHwid.empty() && !MatchHardwareIds(notHwid, false)) return Reject(record, kReasonHardware);

    std::string cmd0 = config.ReadString(section, "ConditionCmd0", "");
    LogLine("ConditionCmd0=" + cmd0);
    uint64_t result = 0;
    // ConditionCmd0 must yield 0 and ConditionCmd1 non-zero for the item to stay.
    if (!cmd0.empty()) {
        RunCondition(cmd0, result);
        if (result != 0) return Reject(record, kReasonCondition);
    }
    std::string cmd1 = config.ReadString(section, "ConditionCmd1", "");
    LogLine("ConditionCmd1=" + cmd1);
    if (!cmd1.empty()) {
        result = 0;
        RunCondition(cmd1, result);
        if (result == 0) return Reject(record, kReasonCondition);
    }

    if (GetItemType(n, config.ReadString(section, "Type", "")) == ItemTypeUaaBusDriver &&
        IsUaaBusDriverPresent())
        return Reject(record, kReasonUaaPresent);

    record.Accepted = true;
    Append(record);
    return true;
}

// Appends accepted items to the caller's lists without clearing them. Tab=k puts the item in
// TabItems[k-1], growing the outer list, so Tab=3 on an empty list leaves two empty tabs before
// it; Tab=0 makes it untabbed. A missing or negative Tab, or one above kMaxTab, leaves the item
// out of both lists.
void TSCDEnumEngine::EnumerateItems(TCustomIniFile* config, const std::string& boardModel,
                                    std::vector<std::vector<int>>& TabItems,
                                    std::vector<int>& UntabbedItems) {
    if (!config) return;
    int count = ReadItemQuantity(*config);
    for (int n = 1; n <= count; ++n) {
        if (!FilterItem(n, *config, "", boardModel)) continue;
        int tab = config->ReadInteger(ItemSection(n), "Tab", -1);
        if (tab > kMaxTab) {
            LogTagged(ItemSection(n),
                      "Tab=" + std::to_string(tab) + " is more than " + std::to_string(kMaxTab) +
                          ", the item is on no tab",
                      kColourRed);
        } else if (tab == 0) {
            UntabbedItems.push_back(n);
        } else if (tab > 0) {
            if (TabItems.size() < static_cast<size_t>(tab)) TabItems.resize(tab);
            TabItems[tab - 1].push_back(n);
        }
    }
}

int TSCDEnumEngine::FindItemByTitle(TCustomIniFile* config, const std::string& title,
                                    const std::string& boardModel, std::vector<std::string>* lines) {
    // Returns the first item that passes with exactly this Title and fills lines with its section,
    // or -1; every filtered item still adds a record to InvalidItems.
    if (!config || !lines) return -1;
    int count = ReadItemQuantity(*config);
    for (int n = 1; n <= count; ++n) {
        if (FilterItem(n, *config, title, boardModel)) {
            *lines = config->ReadSectionValues(ItemSection(n));
            return n;
        }
    }
    return -1;
}

int32_t ItemTypeOf(TCustomIniFile& config, int item) {
    return TSCDEnumEngine::GetItemType(item, config.ReadString(ItemSection(item), "Type", ""));
}

// Maps a type word, ignoring case, to its position in this table counted from 1, so "uaabusdriver"
// gives 7; an unknown or empty word gives 0. The item index is unused.
int32_t TSCDEnumEngine::GetItemType(int, const std::string& typeWord) {
    static const char* const words[] = {"DRIVER",       "APPLICATION",  "CONTACT",       "DOCUMENT",
                                        "SYSTEM",       "PDFREADER",    "UAABUSDRIVER",  "HDAUDIODRIVER",
                                        "INSTALLALL",   "GOOGLECHROME", "GOOGLETOOLBAR", "HOTFIX",
                                        "OPTANEDRIVER", "RSTDRIVER"};
    std::string upper = UpperCase(typeWord);
    for (int i = 0; i < 14; ++i)
        if (upper == words[i]) return i + 1;
    return 0;
}

// Compares whole comma-separated elements, without regard to case: "WNT_6.1,WNT_10" contains
// "wnt_10" but not "WNT_6".
bool TSCDEnumEngine::ListContains(const std::string& list, const std::string& value) {
    std::string wanted = UpperCase(value);
    for (const std::string& item : SplitCommaText(list))
        if (UpperCase(item) == wanted) return true;
    return false;
}

// Returns wanted when any present device's first hardware id contains a listed entry as a
// substring, and !wanted otherwise, also when the list is empty or no device list opens.
// "PCI\VEN_1234" matches "PCI\VEN_1234&DEV_0001".
bool TSCDEnumEngine::MatchHardwareIds(const std::string& list, bool wanted) {
    std::vector<std::string> entries;
    for (const std::string& entry : SplitCommaText(list))
        if (!entry.empty()) entries.push_back(UpperCase(entry));
    if (entries.empty()) return !wanted;
    if (!CurrentMachine().devices) return !wanted;
    std::unique_ptr<IDeviceList> devices = CurrentMachine().Devices().OpenPresent("");
    if (!devices) return !wanted;
    for (uint32_t i = 0; devices->Exists(i); ++i) {
        PropertyRead read = devices->Property(i, kSpdrpHardwareId, 1024);
        if (!read.Ok()) continue;
        // Only the first (most specific) id takes part: decode no further than its end.
        std::string id = PropertyText(read.bytes);
        UpperCaseInPlace(id);
        if (id.empty()) continue;
        for (const std::string& entry : entries)
            if (id.find(entry) != std::string::npos) return wanted;
    }
    return !wanted;
}

// When the list holds any '!', it excludes: the item passes unless "!code" or "!name" appears, so
// "!0411" passes for 0409. Otherwise either text appearing anywhere passes. With no OSLanguage
// value the mixed-case placeholder never occurs in the upper-cased list, so only the code can
// match.
bool TSCDEnumEngine::MatchLanguage(const std::string& language, const std::string& osLanguageValue,
                                   uint16_t languageId) {
    char code[8];
    std::snprintf(code, sizeof code, "%04X", languageId);
    std::string name = "NoLanguageName";
    if (!osLanguageValue.empty()) name = UpperCase(osLanguageValue.substr(0, osLanguageValue.find('=')));
    std::string value = UpperCase(language);
    if (value.find('!') != std::string::npos)
        return value.find(std::string("!") + code) == std::string::npos &&
               value.find("!" + name) == std::string::npos;
    return value.find(code) != std::string::npos || value.find(name) != std::string::npos;
}

bool TSCDEnumEngine::RunCondition(const std::string& script, uint64_t& result) {
    // The engine has one interpreter; the lock keeps filter calls and the retrieval thread from
    // running scripts on it at once.
    std::lock_guard<std::mutex> lock(m_scriptLock);
    result = 0;
    return Interpreter->RunScript(script, result);
}

bool TSCDEnumEngine::FindPciFunction(uint32_t value) {
    // No hardware channel (simulated machine, driver not loadable): no function is found.
    if (!HardwareAvailable()) return false;
    TReadWrite* hardware = GetReadWrite(m_pOSVersion->OsKind);
    // FindPciDevice reports 0xFFFF when nothing matches.
    return hardware && hardware->FindPciDevice(value, 0, 0) != 0xFFFF;
}

bool TSCDEnumEngine::IsUaaBusDriverPresent() {
    // A 32-bit build on 64-bit Windows would otherwise look in SysWOW64, where the driver never is.
    RedirectionOff redirectionOff = Files().DisableRedirection();
    if (!redirectionOff) return false;
    FileVersion version;
    if (!Shell().GetFileVersion(SystemFolder() + "\\Drivers\\Hdaudbus.sys", version)) return false;
    // Compares the (ms, ls) pair in order: a higher ms passes, an equal ms needs ls of at least
    // 0x11395. An unreadable file, or redirection that cannot be turned off, counts as absent.
    if (version.ms != 0x5000A) return version.ms > 0x5000A;
    return version.ls >= 0x11395;
}

bool TSCDEnumEngine::CheckHdAudioPrerequisite(int n, TCustomIniFile& config) {
    // Only HD audio driver items on WNT_5.2A need the UAA bus driver; every other item passes.
    if (m_pOSVersion->VersionString != "WNT_5.2A") return true;
    if (GetItemType(n, config.ReadString(ItemSection(n), "Type", "")) != ItemTypeHdAudioDriver) return true;
    return IsUaaBusDriverPresent();
}

bool TSCDEnumEngine::ConfirmItemWarning(int n, TCustomIniFile& config) {
    const std::string section = ItemSection(n);
    std::string message = config.ReadString(section, "WarningMessage", "");
    if (message.empty()) return true;
    std::string condition = config.ReadString(section, "WarningCondition", "");
    if (condition.find(',') == std::string::npos) condition = "\"" + condition + "\"";
    // No WarningMessage, or a WarningCondition that does not hold, means no question and the item
    // proceeds.
    if (!EvaluateConditions(condition, config, n)) return true;
    ItemWarningPrompt prompt;
    {
        std::lock_guard<std::mutex> lock(g_promptLock);
        // The prompt is copied under the lock and called outside it, so a prompt waiting for the
        // user never blocks SetItemWarningPrompt.
        prompt = g_prompt;
    }
    if (!prompt) {
        LogLine("Warning: " + message);
        return true;
    }
    return prompt(n, message, "Warning");
}

bool TSCDEnumEngine::CheckRstPrerequisite(int n, TCustomIniFile& config) {
    const std::string& vs = m_pOSVersion->VersionString;
    int32_t type = GetItemType(n, config.ReadString(ItemSection(n), "Type", ""));
    size_t pos = vs.find("WNT_6.1");
    LogLine("m_pOSVersion->VersionString=" + vs);
    // Positions count from 1 as in the log readers' tools; 0 means not found.
    LogLine("m_pOSVersion->VersionString.Pos=" + std::to_string(pos == std::string::npos ? 0 : pos + 1));
    LogLine("GetItemType(Item,typestr)=" + std::to_string(type));
    LogLine("ItemTypeRstDriver=" + std::to_string(ItemTypeRstDriver));
    // Only RST driver items on a version string starting WNT_6.1 need both hotfixes; others pass.
    if (!StartsWith(vs, "WNT_6.1") || type != ItemTypeRstDriver) return true;
    bool ok = true;
    // Both hotfixes are queried and logged even after one is missing; each counts only when
    // FindHotfix returns its id unchanged.
    for (const char* id : {"KB3020369", "KB3125574"}) {
        std::string answer = TWmiInfo().FindHotfix(id);
        LogLine(std::string("FindHotfix(") + id + ")=" + answer);
        if (answer != id) ok = false;
    }
    return ok;
}

} // namespace kor
