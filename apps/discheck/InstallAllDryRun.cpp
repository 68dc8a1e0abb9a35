#include "InstallAllDryRun.h"

#include <algorithm>

#include "Config/Startup.h"
#include "Enumeration/Scdenumengine.h"
#include "Platform/MainThreadQueue.h"
#include "Setup/Model/FileSourceModel.h"
#include "Setup/Model/SelectModel.h"
#include "Setup/Model/TabModel.h"
#include "Survey/Korspec.h"

namespace kor {

namespace {

// The window of a dry run: it draws nothing. The selection window answers with its initial
// choice, as if OK were pressed at once; its boxes are recorded by key and answered Yes.
class DryRunHost : public IInstallHost {
public:
    explicit DryRunHost(TmiFile& config) : m_config(config) {}
    std::vector<std::string> selectionMessages;

    void DisableItemButtons() override {}
    void EnableItemButtons() override {}
    void SetStatusText(const std::string&) override {}
    void ShowStatus(bool) override {}
    void SetSplashText(const std::string&) override {}
    void SetBusyTimer(bool) override {}
    bool SelectInstallItems(int32_t, const std::vector<int32_t>& candidates, std::vector<int32_t>& items,
                            std::vector<int32_t>& sources) override {
        SelectPrompts prompts;
        prompts.optaneYes = [this](const std::string&) {
            selectionMessages.push_back("OptaneDriverWarning");
            return true;
        };
        prompts.rstWarning = [this](const std::string&) { selectionMessages.push_back("NeedRSTHotfix"); };
        prompts.rstPrerequisite = [this](int32_t item) {
            TSCDEnumEngine* engine = GetEnumEngine();
            return !engine || engine->CheckRstPrerequisite(item, m_config);
        };
        for (const auto& [item, source] : InitialSelection(m_config, candidates, ServerSource(), prompts)) {
            items.push_back(item);
            sources.push_back(source);
        }
        return !items.empty();
    }
    void ShowRichMessage(const std::string&, const std::string&) override {}
    bool RegisterRunAtLogon(int32_t) override { return true; }
    bool UnregisterRunAtLogon() override { return true; }
    bool OpenWithShell(const std::string&) override { return true; }
    void HideForEnd() override {}
    void TerminateApplication() override {}
    std::string CurrentTabHeaderTitle() override { return ""; }
    void RefreshBrowserOffer() override {}

private:
    // Whether the file-source logic finds a download server, as the window's "Internet" boxes need.
    bool ServerSource() {
        TSCDEnumEngine* engine = GetEnumEngine();
        const std::string versionString =
            engine && engine->m_pOSVersion ? engine->m_pOSVersion->VersionString : std::string();
        FileSourceState state;
        SetupFileSourceControls(m_config, state, true, FileSourceMachineOf(versionString, BoardModelName()),
                                {});
        return !state.NoInternetSource;
    }

    TmiFile& m_config;
};

// The selection's boxes come after the preparation's own and before the download note and the
// network warnings, as they appear in a real run.
void InsertSelectionMessages(std::vector<std::string>& messages, const std::vector<std::string>& selection) {
    const auto later = std::find_if(messages.begin(), messages.end(), [](const std::string& key) {
        return key == "DownloadFromLocalToNetwork" || key == "LANDrvWarning" || key == "NetworkWarning" ||
               key == "InsAllTooManyItems";
    });
    messages.insert(later, selection.begin(), selection.end());
}

} // namespace

std::string WarningKey(int item) {
    return "WarningMessage(Item_" + std::to_string(item) + ")";
}

InstallAllPlan DryRunInstallAll(TmiFile& config, const std::string& configPath,
                                const std::vector<std::vector<int>>& tabItems,
                                const std::vector<int>& untabbed, int32_t item) {
    const TabModel tabs = BuildTabs(config, untabbed, tabItems, nullptr);
    std::vector<std::vector<int32_t>> table;
    for (const auto& row : tabs.TabsItems)
        table.emplace_back(row.begin(), row.end());
    const std::string previousPath = GlobalConfigPath();
    SetGlobalConfigPath(configPath);
    MainThreadQueue completions;
    CoreOptions options;
    options.completions = &completions;
    // The item warnings answered OK, as the selection's boxes are: the install-all item's own
    // (asked by the click) comes first, then those of the candidates as the preparation asks them.
    std::vector<std::string> warnings;
    SetItemWarningPrompt([&warnings](int n, const std::string&, const std::string&) {
        warnings.push_back(WarningKey(n));
        return true;
    });
    InstallAllPlan plan;
    {
        TKorNetCore core(options);
        DryRunHost host(config);
        TInstallQueue queue(host, core);
        queue.SetTabsItems(table);
        queue.SetPdfReaderItem(tabs.PdfReaderItem);
        if (TSCDEnumEngine* engine = GetEnumEngine()) engine->ConfirmItemWarning(item, config);
        plan = queue.PlanInstallAll(item);
        InsertSelectionMessages(plan.messages, host.selectionMessages);
        // The candidates' warnings come while the list is made, before any later box.
        plan.messages.insert(plan.messages.begin(), warnings.begin(), warnings.end());
    }
    SetItemWarningPrompt(nullptr);
    SetGlobalConfigPath(previousPath);
    return plan;
}

std::string PlanText(const InstallAllPlan& plan) {
    std::string out =
        "Install all: Item_" + std::to_string(plan.item) + (plan.runs ? "" : " (nothing runs)") + "\n";
    for (size_t i = 0; i < plan.items.size(); ++i)
        out += "  " + std::to_string(i + 1) + ". Item_" + std::to_string(plan.items[i]) +
               (plan.sources[i] == 2   ? " from the server\n"
                : plan.sources[i] == 1 ? " from the disc\n"
                                       : " source not chosen (the disc is used)\n");
    out += std::string("  end: ") + (plan.marker == -2 ? "restart" : plan.marker == -1 ? "done" : "-") + "\n";
    out += "  restarts: " + std::to_string(plan.restarts) + "\n";
    out += std::string("  run at logon: ") + (plan.runAtLogon ? "yes" : "no") + "\n";
    out += "  downloads and extractions:";
    for (int32_t t : plan.transfers)
        out += " Item_" + std::to_string(t);
    out += "\n  messages:";
    for (const std::string& m : plan.messages)
        out += " " + m;
    return out + "\n";
}

} // namespace kor
