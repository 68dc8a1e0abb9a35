#include "DiscRun.h"

#include <cstdio>
#include <filesystem>

#include "Config/ConfigReader.h"
#include "Config/SetupIniLayout.h"
#include "Hardware/HardwareSettings.h"
#include "Hardware/Interpreter.h"
#include "Hardware/Readwrite.h"
#include "InstallAllDryRun.h"
#include "Module/Utility/HostFile.h"
#include "Module/Utility/ProcessObjects.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/SimProfile.h"
#include "ScratchFolder.h"
#ifdef _WIN32
#include "Platform/Win32/Win32Crypto.h"
#include "Platform/Win32/Win32TextCodec.h"
#endif
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"

namespace kor {

namespace fs = std::filesystem;

bool DiscRun::BrokenLinks() const {
    for (const InvalidItem& r : records)
        if (r.Reasons & kLinkReasons) return true;
    return false;
}

namespace {

// The program reads a missing, unreadable or oversized Setup.ini as an empty one; the checker
// says so instead of reporting an empty disc.
bool CheckSetupIni(const fs::path& path, std::string& error) {
    std::string bytes, reason;
    const std::u8string text = path.u8string();
    const std::string name(text.begin(), text.end());
    if (ReadHostFile(name, kMaxSetupIniBytes, bytes, reason)) return true;
    error = "disc configuration " + name + ": " + reason;
    return false;
}

// What keeps item n from being planned as an install-all run; empty when nothing does. The
// window starts a run only for an item of type InstallAll whose command is exactly INSTALLALL.
std::string InstallAllRefusal(TmiFile& config, int n, int itemQuantity) {
    const std::string section = ItemSection(n);
    if (!config.SectionExists(section))
        return "install-all item " + std::to_string(n) + ": there is no [" + section + "]";
    if (n > itemQuantity)
        return "install-all item " + std::to_string(n) + ": [" + section +
               "] is past [Config] ItemQuantity (" + std::to_string(itemQuantity) + ")";
    if (ItemTypeOf(config, n) != ItemTypeInstallAll ||
        UpperCase(config.ReadString(section, "InstallCmd", "")) != "INSTALLALL")
        return "install-all item " + std::to_string(n) + ": [" + section +
               "] is not an install-all item (Type=InstallAll, InstallCmd=INSTALLALL)";
    return {};
}

} // namespace

bool CheckDiscConfig(const std::string& discFolder, std::string& error) {
    std::error_code ec;
    fs::path disc = fs::absolute(discFolder, ec);
    return CheckSetupIni(ec ? fs::path(discFolder) / "Setup.ini" : disc / "Setup.ini", error);
}

bool RunDisc(const std::string& discFolder, const std::string& profilePath, const std::string& title,
             DiscRun& out, std::string& error) {
    std::shared_ptr<ScriptBudget> budget;
    return RunDisc(discFolder, profilePath, title, out, error, budget);
}

bool RunDisc(const std::string& discFolder, const std::string& profilePath, const std::string& title,
             DiscRun& out, std::string& error, std::shared_ptr<ScriptBudget>& budget) {
    if (!CheckDiscConfig(discFolder, error)) return false;
    std::error_code ec;
    fs::path disc = fs::absolute(discFolder, ec);
    // The simulated drives live in a scratch folder; the disc is drive D:, served by its own folder,
    // so its paths mean the same on every host, and read-only, as a CD is.
    ScratchFolder root;
    if (root.Path().empty()) {
        error = "cannot make a temporary folder";
        return false;
    }
    SimOptions options;
    options.root = root.Path().string();
    options.mounts = {{'D', disc.string(), true}};
    options.currentFolder = "D:\\";
    options.executablePath = "D:\\KorSetup.exe";
    std::unique_ptr<Machine> machine = MakeSimMachine(options);
#ifdef _WIN32
    // The profile's hardware sits behind the enciphered device channel, which needs the host's AES.
    machine->crypto = MakeBCryptCrypto();
    machine->codec = MakeWin32TextCodec();
#endif
    if (!LoadProfileInto(*machine, profilePath, error)) return false;
    // The machine and the engine's objects are this thread's own for the run, so runs on several
    // threads never meet; objects belong to the machine they were made on and go with it.
    struct ThreadRun {
        TThreadObjects objects;
        std::unique_ptr<Machine> previous;
        explicit ThreadRun(std::unique_ptr<Machine> machine)
            : previous(InstallThreadMachine(std::move(machine))) {}
        ~ThreadRun() {
            objects.Owner().ReleaseAll();
            InstallThreadMachine(std::move(previous));
        }
    } thread(std::move(machine));
    std::shared_ptr<TmiFile> config = GetConfigReader("D:\\Setup.ini");
    TSCDEnumEngine* engine = GetEnumEngine();
    // The checker's scripts share one budget in machine-clock time: the simulated clock does not
    // sleep, so a disc full of long DELAYs is checked in little real time but still runs out.
    if (!budget)
        budget = std::make_shared<ScriptBudget>(uint64_t{SharedHardwareSettings().scriptTimeLimitS} * 1000);
    engine->Interpreter->SetBudget(budget);
    const uint32_t stoppedBefore = budget->StoppedRuns();

    out.versionString = engine->m_pOSVersion->VersionString;
    out.osName = engine->m_pOSVersion->OsName;
    std::string displayName;
    LookUpOsAlias(out.versionString, OsAliasCaller::ItemFilter, out.osAlias, displayName);
    // The board model as the program takes it: the disc picks the source, the identity reads it.
    SelectModelNameSource(*config);
    out.model = GetBoardIdentity()->ModelNameRaw;
    char code[8];
    std::snprintf(code, sizeof code, "%04X", Shell().UserDefaultLanguageId());
    out.language = code;
    out.itemQuantity = ReadItemQuantity(*config);
    engine->EnumerateItems(config.get(), out.model, out.tabItems, out.untabbed);
    if (!title.empty()) {
        std::vector<std::string> lines;
        out.title = title;
        out.titleItem = engine->FindItemByTitle(config.get(), title, out.model, &lines);
    }
    out.records = engine->GetInvalidItems();
    for (const InvalidItem& r : out.records) {
        std::string section = ItemSection(r.ItemIndex);
        if (config->SectionExists(section)) {
            out.titles[r.ItemIndex] = config->ReadString(section, "Title", "");
            out.tabs[r.ItemIndex] = config->ReadInteger(section, "Tab", -1);
        }
    }
    for (const std::vector<int>& list : out.tabItems) {
        for (int n : list) {
            std::string version = engine->DetectInstalledVersion(n, *config);
            if (!version.empty()) out.installed[n] = version;
        }
    }
    std::string refusal;
    if (out.installAllItem > 0) refusal = InstallAllRefusal(*config, out.installAllItem, out.itemQuantity);
    if (out.installAllItem > 0 && refusal.empty())
        out.plan = DryRunInstallAll(*config, "D:\\Setup.ini", out.tabItems, out.untabbed, out.installAllItem);
    out.scriptsStopped = budget->StoppedRuns() - stoppedBefore;
    out.scriptBudgetMs = budget->TotalMs();
    out.scriptBudgetSpent = budget->Spent();
    error = refusal;
    return refusal.empty();
}

} // namespace kor
