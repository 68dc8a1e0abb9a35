#pragma once
// The item enumeration engine: which Setup.ini items fit this machine, grouped by tab, with a
// log of why items were turned down; condition evaluation and installed-version detection.
#include "Config/IniFile.h"
#include "Survey/OsVersion.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kor {

class TInterpreter;

// Reason flags of a rejection-log record.
enum ItemReason : uint32_t {
    kReasonNoSection = 0x001,
    kReasonInstallCmdMissing = 0x002,
    kReasonSilentCmdMissing = 0x004,
    kReasonTitle = 0x008,
    kReasonModel = 0x010,
    kReasonOsVersion = 0x020,
    kReasonOsFlag = 0x040,
    kReasonLanguage = 0x080,
    kReasonHardware = 0x100,
    kReasonCondition = 0x200,
    kReasonUaaPresent = 0x400,
    kReasonZipMissing = 0x800,
};
// "OSFLAG|LANGUAGE"-style names of the set flags ("" for none).
std::string ReasonNames(uint32_t reasons);

struct InvalidItem {
    int32_t ItemIndex = 0;
    uint32_t Reasons = 0;
    bool Accepted = false; // what FilterItem returned
};

inline constexpr int32_t ItemTypeUaaBusDriver = 7;
inline constexpr int32_t ItemTypeHdAudioDriver = 8;
inline constexpr int32_t ItemTypeInstallAll = 9;
inline constexpr int32_t ItemTypeRstDriver = 14;

// A disc with an absurd number must still open: tabs past kMaxTab show nowhere, and the item
// count is cut at kMaxItemQuantity.
inline constexpr int kMaxTab = 100;
inline constexpr int kMaxItemQuantity = 1000000;
// [Config] ItemQuantity (default 100), cut at kMaxItemQuantity with a log line.
int ReadItemQuantity(TCustomIniFile& config);

// Shows Item_item's warning (system-modal, information icon, OK/Cancel); true for OK. Installed by
// the window layer; without one the warning goes to the log and installation goes on.
using ItemWarningPrompt = std::function<bool(int item, const std::string& text, const std::string& caption)>;
void SetItemWarningPrompt(ItemWarningPrompt prompt);

class TSCDEnumEngine {
public:
    TSCDEnumEngine();
    ~TSCDEnumEngine();
    TSCDEnumEngine(const TSCDEnumEngine&) = delete;
    TSCDEnumEngine& operator=(const TSCDEnumEngine&) = delete;

    bool FilterItem(int n, TCustomIniFile& config, const std::string& title, const std::string& boardModel);
    void EnumerateItems(TCustomIniFile* config, const std::string& boardModel,
                        std::vector<std::vector<int>>& TabItems, std::vector<int>& UntabbedItems);
    int FindItemByTitle(TCustomIniFile* config, const std::string& title, const std::string& boardModel,
                        std::vector<std::string>* lines);
    std::vector<InvalidItem> GetInvalidItems() const;
    static int32_t GetItemType(int n, const std::string& typeWord);
    static bool ListContains(const std::string& list, const std::string& value);
    bool MatchHardwareIds(const std::string& list, bool wanted);
    static bool MatchLanguage(const std::string& language, const std::string& osLanguageValue,
                              uint16_t languageId);
    bool IsUaaBusDriverPresent();

    bool CheckHdAudioPrerequisite(int n, TCustomIniFile& config);
    bool ConfirmItemWarning(int n, TCustomIniFile& config);
    bool CheckRstPrerequisite(int n, TCustomIniFile& config);

    // Conditions (Conditions.cpp). item: the item the list belongs to, for the log (0: none).
    bool EvaluateConditions(const std::string& list, TCustomIniFile& config, int item = 0);
    bool RewriteOsFlags(const std::string& osFlag, TCustomIniFile& config, int item = 0);
    uint64_t GetDotNetVersion();
    std::string GetEditionId();

    // Installed versions (InstalledVersion.cpp).
    std::string DetectInstalledVersion(int n, TCustomIniFile& config);
    std::string DetectFromVersionResource(TCustomIniFile& resource, const std::string& section,
                                          TCustomIniFile& config);
    std::string ProgramFolder() const; // with a trailing backslash

    // Runs a hardware script with the engine's interpreter; false when the run failed.
    bool RunCondition(const std::string& script, uint64_t& result);
    // The PCI search of PciVendorID; false when no function matches or there is no hardware.
    bool FindPciFunction(uint32_t value);

    // Browser compatibility flags, fixed at start-up by whoever checked the disc libraries.
    void SetBrowserFlags(bool chrome, bool toolbar) {
        m_chrome = chrome;
        m_toolbar = toolbar;
    }

    std::unique_ptr<TOsVersion> m_pOSVersion;
    std::unique_ptr<TInterpreter> Interpreter;
    uint8_t SystemDiskIsGpt = 0;

private:
    bool RunMethod(const std::vector<std::string>& methods, const std::string& ids, std::string& out);
    void Append(const InvalidItem& record);
    bool Reject(InvalidItem& record, uint32_t flag);
    void CheckLinks(int n, TCustomIniFile& config, InvalidItem& record);

    mutable std::mutex m_logLock; // appends from several threads must not interleave
    std::vector<InvalidItem> InvalidItems;
    std::mutex m_scriptLock; // one interpreter, one run at a time
    bool m_chrome = false;
    bool m_toolbar = false;
};

TSCDEnumEngine* GetEnumEngine();
void ReleaseEnumEngine();

// Four-part version quantity; false when a part is not a decimal number.
bool ParseFourPartVersion(const std::string& text, uint64_t& out);
// Three-part OS form: major << 32 | minor << 16 | build, parts that are not numbers read as 0.
uint64_t ParseOsVersionForm(const std::string& text);
// Splits a condition into tokens at blanks and control characters; quotes hold blanks.
std::vector<std::string> SplitConditionTokens(const std::string& condition);
// System disk of the SystemDrive variable uses GPT partitioning.
bool DetectSystemDiskIsGpt();
// The derived version-resource section name of an InstallCmd.
std::string DerivedSectionName(const std::string& installCmd, int depth);

std::string ReadRegistryValue(const std::string& keyPath, const std::string& valueName,
                              const std::string& type);
std::string SearchUninstallVersion(const std::string& namePart);

// The type word code of Item_n's Type (GetItemType).
int32_t ItemTypeOf(TCustomIniFile& config, int item);

} // namespace kor
