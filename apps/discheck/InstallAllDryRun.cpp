#include "InstallAllDryRun.h"

#include "Config/Startup.h"
#include "Platform/MainThreadQueue.h"
#include "Setup/Model/TabModel.h"

namespace kor {

namespace {

// The window of a dry run: it records nothing and draws nothing. The selection window's initial
// choice is every candidate from the disc until the selection model gives its own.
class DryRunHost : public IInstallHost {
public:
    void DisableItemButtons() override {}
    void EnableItemButtons() override {}
    void SetStatusText(const std::string&) override {}
    void ShowStatus(bool) override {}
    void SetSplashText(const std::string&) override {}
    void SetBusyTimer(bool) override {}
    bool SelectInstallItems(int32_t, const std::vector<int32_t>& candidates, std::vector<int32_t>& items,
                            std::vector<int32_t>& sources) override {
        for (int32_t c : candidates)
            if (c > 0) {
                items.push_back(c);
                sources.push_back(1);
            }
        return true;
    }
    void ShowRichMessage(const std::string&, const std::string&) override {}
    bool RegisterRunAtLogon(int32_t) override { return true; }
    bool UnregisterRunAtLogon() override { return true; }
    bool OpenWithShell(const std::string&) override { return true; }
    void HideForEnd() override {}
    void TerminateApplication() override {}
    std::string CurrentTabHeaderTitle() override { return ""; }
    void RefreshBrowserOffer() override {}
};

} // namespace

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
    InstallAllPlan plan;
    {
        TKorNetCore core(options);
        DryRunHost host;
        TInstallQueue queue(host, core);
        queue.SetTabsItems(table);
        queue.SetPdfReaderItem(tabs.PdfReaderItem);
        plan = queue.PlanInstallAll(item);
    }
    SetGlobalConfigPath(previousPath);
    return plan;
}

std::string PlanText(const InstallAllPlan& plan) {
    std::string out =
        "Install all: Item_" + std::to_string(plan.item) + (plan.runs ? "" : " (nothing runs)") + "\n";
    for (size_t i = 0; i < plan.items.size(); ++i)
        out += "  " + std::to_string(i + 1) + ". Item_" + std::to_string(plan.items[i]) +
               (plan.sources[i] == 2 ? " from the server\n" : " from the disc\n");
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
