// The install-all start: the candidates of the silent group, the selection window, the
// prerequisite order, the download note and the network check, then the stored run.
#include <algorithm>

#include "Config/Startup.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Install/FileCopy.h"
#include "Install/Queue/InstallQueue.h"
#include "Install/Queue/ItemActivation.h"
#include "Install/Servicemanager.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Survey/Korspec.h"

namespace kor {

namespace {

// This service is stopped before an install-all run begins. The install pass starts it again when
// the run ends.
constexpr const char* kUpdateService = "wuauserv";
// The loader is looked up by this bare name, relative to the current folder.
constexpr const char* kLoaderName = "QuillonLdr.exe";

// Builds an item's configuration section name; item 12 gives "Item_12".
std::string Section(int32_t item) {
    return "Item_" + std::to_string(item);
}

// The configuration as stored on disk, for the prerequisite searches.
std::unique_ptr<TmiFile> StoredConfiguration(TmiFile& fallback) {
    // With a global path, the file is read again from disk. With no path, a copy is parsed from
    // the text of the given configuration. The caller owns the result.
    const std::string path = GlobalConfigPath();
    if (path.empty()) return TmiFile::FromText(fallback.GetText());
    return std::make_unique<TmiFile>(path);
}

} // namespace

// A single warning box; a dry run only records its key.
void TInstallQueue::WarnTooManyItems() {
    Ask("InsAllTooManyItems",
        Text("InsAllTooManyItems",
             "Only the first 100 items can be installed in one run; the others are left out."),
        "Warning", kPromptOk, kPromptWarning);
}

// Collects the candidates for the same Silent group as the starting item, which defaults to 1. It
// looks at up to 10 tabs with up to 100 positions each, and a candidate must also have a
// SilentCmd. It returns the entry count with the end marker included, or 0 when nothing was picked
// or the user cancelled.
int32_t TInstallQueue::PrepareSilentInstallList(int32_t item) {
    Note("========[Enter PrepareSilentInstallList Function]========");
    PendingItems.clear();
    PendingSources.clear();
    TmiFile& config = Config();
    const std::string section = Section(item);
    const int32_t group = config.ReadInteger(section, "Silent", 1);
    // The starting item's Reboot flag chooses the end marker and whether the program registers
    // itself to start at logon.
    bool reboot = config.ReadBool(section, "Reboot", false);
    int restarts = 0;
    bool cut = false;
    TSCDEnumEngine* engine = GetEnumEngine();
    const size_t tabs = std::min<size_t>(m_tabsItems.size(), 10);
    for (size_t tab = 0; tab < tabs; ++tab) {
        const size_t positions = std::min<size_t>(m_tabsItems[tab].size(), 100);
        for (size_t pos = 0; pos < positions; ++pos) {
            const int32_t m = m_tabsItems[tab][pos];
            if (m == 0) continue;
            const std::string ms = Section(m);
            int32_t silent = config.ReadInteger(ms, "Silent", 0);
            LogLine("Silent = " + std::to_string(silent));
            const int32_t gpt = config.ReadInteger(ms, "CheckGPTFlag", 0);
            LogLine("IsCheckGPT = " + std::to_string(gpt / 10));
            // A tens digit of 1 turns on the GPT rule, and the units digit then gives the group on
            // a GPT system disk. For example, CheckGPTFlag 12 on a GPT disk makes Silent 2, while
            // on another disk the item's own Silent value stays.
            if (gpt / 10 == 1) {
                const int isGpt = engine && engine->SystemDiskIsGpt ? 1 : 0;
                LogLine("GPT Silent Install = " + std::to_string(gpt % 10));
                LogLine("Is GPT Mode = " + std::to_string(isGpt));
                if (isGpt) {
                    silent = gpt % 10;
                    LogLine("Silent Change to :" + std::to_string(silent));
                }
            }
            if (silent != group || config.ReadString(ms, "SilentCmd", "").empty()) continue;
            // Without an enumeration engine every candidate is taken without checks. Refusing an
            // item warning cancels the whole list.
            if (!engine || engine->CheckHdAudioPrerequisite(m, config)) {
                if (engine && !engine->ConfirmItemWarning(m, config)) {
                    Note("========[Leave PrepareSilentInstallList Function]========");
                    PendingItems.clear();
                    return 0;
                }
                // Once 100 items are taken, later candidates are left out. The flag keeps this to
                // one log line here and one box after the loop.
                if (PendingItems.size() >= kMaxListItems) {
                    if (!cut)
                        LogLine("Install all: more than 100 candidates; Item_" + std::to_string(m) +
                                " and the ones after it are left out");
                    cut = true;
                    continue;
                }
                if (config.ReadBool(ms, "Reboot", false)) ++restarts;
                PendingItems.push_back(m);
                PendingSources.push_back(0);
                TraceLine("Install all: " + std::to_string(PendingItems.size()) + "=Item_" +
                          std::to_string(m));
                continue;
            }
            // A candidate that fails the HD Audio check is skipped. OK keeps the list going, and
            // any other answer cancels the whole list.
            const std::string text = Text(
                "SkipHDAudioDriver",
                "The [HD Audio Driver and Application] will be skipped; you need to install UAA Bus Driver "
                "Hotfix in advance. You may get the hotfix from here: "
                "<https://support.microsoft.com/kb/901105>");
            if (Ask("SkipHDAudioDriver", text, "Warning", kPromptOkCancel,
                    kPromptWarning | kPromptSystemModal) != kAnswerOk) {
                Note("========[Leave PrepareSilentInstallList Function]========");
                PendingItems.clear();
                return 0;
            }
        }
    }
    if (cut) WarnTooManyItems();
    // The marker always carries source 0, so the source list stays as long as the item list.
    auto appendMarker = [&] {
        const int32_t marker = reboot ? kEndReboot : kEndDone;
        TraceLine("Install all: " + std::to_string(PendingItems.size()) + (reboot ? "=Reboot" : "=Done"));
        PendingItems.push_back(marker);
        PendingSources.push_back(0);
    };
    // An empty candidate list gets no marker, so the function returns 0 and no run follows.
    if (!PendingItems.empty()) appendMarker();
    const bool select = config.ReadBool(section, "Select", false);
    // With Select, the candidates and their marker go to the selection window, and the chosen
    // items come back without a marker. The restart count is rebuilt from the choice, and an empty
    // choice clears the reboot wish. No reboot box is shown in this case.
    if (select) {
        SelectSilentInstallItems(item);
        restarts = 0;
        for (int32_t chosen : PendingItems)
            if (ItemReboot(chosen)) ++restarts;
        if (!PendingItems.empty())
            appendMarker();
        else
            reboot = false;
    } else if (restarts > 0) {
        Ask("RebootAlert",
            Text("RebootAlert",
                 "During installation, your system may reboot and continue installing remaining item(s)."),
            "Information", kPromptOk, kPromptInformation | kPromptSystemModal);
    } else if (reboot) {
        Ask("InsAllRebootMsg",
            Text("InsAllRebootMsg", "Your system will reboot after all drivers have been installed."),
            "Information", kPromptOk, kPromptInformation | kPromptSystemModal);
    }
    if (reboot) {
        // The flag is set even in a dry run, so that a plan can report the logon start that a real
        // run would register.
        m_registeredAtLogon = true;
        if (!m_dryRun && !m_host.RegisterRunAtLogon(item)) LogLine("Run-at-logon registration failed");
    } else if (!m_dryRun) {
        m_host.UnregisterRunAtLogon();
    }
    Note("========[Leave PrepareSilentInstallList Function]========");
    // The returned size counts the end marker.
    return static_cast<int32_t>(PendingItems.size());
}

int32_t TInstallQueue::SelectSilentInstallItems(int32_t item) {
    std::vector<int32_t> items, sources;
    // If the host refuses, the lists stay empty. Otherwise the chosen items are copied up to the
    // first marker, at most 100 of them, each with the host's source for it or 0 when none is
    // given.
    const bool accepted = m_host.SelectInstallItems(item, PendingItems, items, sources);
    PendingItems.clear();
    PendingSources.clear();
    if (accepted) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (IsEndMarker(items[i])) break;
            if (PendingItems.size() >= kMaxListItems) {
                LogLine("Install all: the selection holds more than 100 items; the rest is left out");
                break;
            }
            PendingItems.push_back(items[i]);
            PendingSources.push_back(i < sources.size() ? sources[i] : 0);
        }
    }
    LogLine("\nIn SelectSilentInstallItems Function:");
    LogLine("Install Item Number:");
    DropUndownloadable();
    for (size_t i = 0; i < PendingItems.size(); ++i)
        LogLine(std::to_string(PendingItems[i]) + ", " + std::to_string(PendingSources[i]));
    LogLine("Leave SelectSilentInstallItems Function.\n");
    return static_cast<int32_t>(PendingItems.size());
}

// Drops each item that is to come from the server but does not support live update. Every other
// item keeps its source, and the two lists shrink together.
void TInstallQueue::DropUndownloadable() {
    std::vector<int32_t> items, sources;
    for (size_t i = 0; i < PendingItems.size(); ++i) {
        const int32_t n = PendingItems[i];
        const int32_t source = i < PendingSources.size() ? PendingSources[i] : 0;
        if (source == kSourceServer && !SupportsLiveUpdate(Config(), ItemString(n, "Title"), n, 0)) continue;
        items.push_back(n);
        sources.push_back(source);
    }
    PendingItems = std::move(items);
    PendingSources = std::move(sources);
}

// Places each entry's prerequisites in front of it. A prerequisite comes from a PreItem section
// whose Target equals the entry's title, and the item is the uninstalled one found by that
// section's Title. One that already stands earlier is left alone, one that stands later is moved,
// and one that is missing is inserted. For example, in [5, 9, -1], if 9 needs the absent item 3,
// the result is [5, 3, 9, -1].
void TInstallQueue::ApplyPreItemOrder() {
    std::unique_ptr<TmiFile> stored = StoredConfiguration(Config());
    TSCDEnumEngine* engine = GetEnumEngine();
    if (!engine) return;
    const PrerequisiteSource in{*stored, *engine, BoardModelName()};
    const int32_t quantity = stored->ReadInteger("Config", "PreItemQuantity", 1);
    // Padding keeps every entry paired with a source while entries move.
    PendingSources.resize(PendingItems.size(), 0);
    for (size_t c = 0; c < PendingItems.size(); ++c) {
        const int32_t at = PendingItems[c];
        const std::string title = IsEndMarker(at) ? "" : stored->ReadString(Section(at), "Title", "");
        for (int32_t m = 1; m <= quantity; ++m) {
            const std::string pre = "PreItem_" + std::to_string(m);
            const std::string wanted = stored->ReadString(pre, "Title", "");
            if (wanted.empty() || stored->ReadString(pre, "Target", "") != title) continue;
            const int32_t n = FindUninstalledByTitle(in, wanted);
            // Nothing to place when no item is found or the item is the entry itself.
            if (n == 0 || PendingItems[c] == n) continue;
            auto found = std::find(PendingItems.begin(), PendingItems.end(), n);
            const size_t p = static_cast<size_t>(found - PendingItems.begin());
            if (found != PendingItems.end() && p < c) continue;
            if (found != PendingItems.end()) {
                // Moved in front of the item; every entry keeps its own source.
                const int32_t source = PendingSources[p];
                PendingItems.erase(PendingItems.begin() + p);
                PendingSources.erase(PendingSources.begin() + p);
                PendingItems.insert(PendingItems.begin() + c, n);
                PendingSources.insert(PendingSources.begin() + c, source);
            } else {
                // The lists hold 101 entries at most, so a prerequisite that does not fit is only
                // logged.
                if (PendingItems.size() >= kListRoom) {
                    LogLine("Install all: no room for prerequisite Item_" + std::to_string(n));
                    continue;
                }
                // An inserted prerequisite comes from where the item that needs it comes from.
                PendingItems.insert(PendingItems.begin() + c, n);
                PendingSources.insert(PendingSources.begin() + c, PendingSources[c]);
            }
            // The entry that needs the item has moved one step right, so c follows it and any
            // further prerequisites of the same entry go in front of it too.
            ++c;
        }
    }
}

// Shared by the real start and by the dry plan. It does not store anything. It returns false when
// no item is picked, when the user cancels, or when a transfer needs a network that is not ready.
bool TInstallQueue::PrepareRun(int32_t item) {
    if (PrepareSilentInstallList(item) == 0) return false;
    ApplyPreItemOrder();
    if (TSCDEnumEngine* engine = GetEnumEngine()) {
        std::unique_ptr<TmiFile> stored = StoredConfiguration(Config());
        ExpandPreItemLists({*stored, *engine, BoardModelName()}, PendingItems, &PendingSources);
    }
    // The lists hold 100 items and the marker.
    size_t items = 0;
    for (int32_t e : PendingItems)
        if (!IsEndMarker(e)) ++items;
    // Keeps the first 100 entries and reuses the last entry as the marker when it is one,
    // otherwise kEndDone. For example, 103 items followed by -2 become the first 100 items and -2,
    // which makes 101 entries.
    if (items > kMaxListItems) {
        const int32_t marker = PendingItems.back();
        PendingItems.resize(kMaxListItems);
        PendingSources.resize(kMaxListItems);
        PendingItems.push_back(IsEndMarker(marker) ? marker : kEndDone);
        PendingSources.push_back(0);
        LogLine("Install all: the list with its prerequisites holds more than 100 items; cut at 100");
        WarnTooManyItems();
    }
    std::string note;
    int k = 0;
    // A disc item whose install file is missing and which allows FromNetwork switches to the
    // server. It is named in one note, numbered from 1, such as "1. Title".
    for (size_t i = 0; i < PendingItems.size(); ++i) {
        const int32_t n = PendingItems[i];
        if (IsEndMarker(n)) continue;
        if (PendingSources[i] == kSourceDisc && !FileOnDisc(n) &&
            Config().ReadInteger(Section(n), "FromNetwork", 0) != 0) {
            PendingSources[i] = kSourceServer;
            note += std::to_string(++k) + ". " + ItemString(n, "Title") + "\n";
        }
    }
    if (!note.empty())
        Ask("DownloadFromLocalToNetwork",
            Text("DownloadFromLocalToNetwork", kDownloadNoteDefault) + "\n" + note, "Note", kPromptOk,
            kPromptNoIcon);
    // The network is checked once, at the first entry from the server. A failure shows the warning
    // and cancels the run; a run with no server entries skips the check.
    for (size_t i = 0; i < PendingItems.size(); ++i) {
        if (PendingSources[i] != kSourceServer) continue;
        const char* key = nullptr;
        std::string warning;
        if (!NetworkReady(key, warning)) {
            Ask(key, warning, "Warning", kPromptOk, kPromptWarning);
            return false;
        }
        break;
    }
    return true;
}

void TInstallQueue::StartInstallAll(int32_t item) {
    // A dry run stops after the preparation. The passes read only the stored lists, so the run is
    // stored before any of them starts.
    if (!PrepareRun(item) || m_dryRun) return;
    StoreRun(PendingItems, PendingSources);
    StopUpdateService();
    CopyLoader();
    if (!DownloadPass() && !ExtractPass() && !InstallPass()) EnableItemButtons();
}

// A service that cannot be stopped is logged only; the run still starts.
void TInstallQueue::StopUpdateService() {
    if (!StopServiceAndWait(kUpdateService))
        LogLine(std::string("The service ") + kUpdateService + " is not stopped");
}

// The loader the logon registration starts, copied where it survives the disc's removal.
void TInstallQueue::CopyLoader() {
    // A missing loader is skipped quietly, and a folder of that name is only logged.
    if (!Files().FileExists(kLoaderName)) {
        if (Files().FolderExists(kLoaderName)) LogLine(std::string(kLoaderName) + " is a folder; not copied");
        return;
    }
    const std::string target = TempFolder() + kLoaderName;
    if (Files().FolderExists(target)) {
        LogLine(target + " is a folder; the loader is not copied");
        return;
    }
    // Any earlier copy at the target is deleted before the new copy is made.
    if (Files().FileExists(target)) Files().DeleteFile(target);
    if (!CopyFiles(kLoaderName, target, "", ""))
        LogLine(std::string("The copy of ") + kLoaderName + " failed");
}

// Runs the preparation in dry-run mode, restoring the earlier mode afterwards. In that mode boxes
// are recorded rather than shown and answer Yes, Ignore or OK, and the logon registration is left
// untouched. The plan lists the items before the marker together with their sources and counts
// each item that reboots.
InstallAllPlan TInstallQueue::PlanInstallAll(int32_t item) {
    const bool wasDry = m_dryRun;
    m_dryRun = true;
    m_messages.clear();
    m_registeredAtLogon = false;
    InstallAllPlan plan;
    plan.item = item;
    plan.runs = PrepareRun(item);
    m_dryRun = wasDry;
    for (size_t i = 0; plan.runs && i < PendingItems.size(); ++i) {
        if (IsEndMarker(PendingItems[i])) {
            plan.marker = PendingItems[i];
            break;
        }
        plan.items.push_back(PendingItems[i]);
        plan.sources.push_back(PendingSources[i]);
        if (ItemReboot(PendingItems[i])) ++plan.restarts;
    }
    // A reboot marker adds one restart unless the last item already reboots. For example, items 4
    // and 7 where only item 4 reboots, ending with -2, give 2 restarts.
    if (plan.marker == kEndReboot && (plan.items.empty() || !ItemReboot(plan.items.back()))) ++plan.restarts;
    if (plan.runs) plan.transfers = TransferList(PendingItems, PendingSources);
    plan.runAtLogon = m_registeredAtLogon || plan.restarts > 0;
    plan.messages = m_messages;
    return plan;
}

// Built by hand. The message keys are written between quotes as they are. A plan for item 3
// holding only item 5, from source 0, with marker -1 gives
// {"item":3,"order":[{"item":5,"source":0}],"marker":-1,"restarts":0,"runAtLogon":false,"transfers":[],"messages":[]}.
std::string PlanJson(const InstallAllPlan& plan) {
    std::string out = "{\"item\":" + std::to_string(plan.item) + ",\"order\":[";
    for (size_t i = 0; i < plan.items.size(); ++i)
        out += std::string(i ? "," : "") + "{\"item\":" + std::to_string(plan.items[i]) +
               ",\"source\":" + std::to_string(plan.sources[i]) + "}";
    out += "],\"marker\":" + std::to_string(plan.marker) + ",\"restarts\":" + std::to_string(plan.restarts) +
           ",\"runAtLogon\":" + (plan.runAtLogon ? "true" : "false") + ",\"transfers\":[";
    for (size_t i = 0; i < plan.transfers.size(); ++i)
        out += std::string(i ? "," : "") + std::to_string(plan.transfers[i]);
    out += "],\"messages\":[";
    for (size_t i = 0; i < plan.messages.size(); ++i)
        out += std::string(i ? "," : "") + "\"" + plan.messages[i] + "\"";
    return out + "]}";
}

} // namespace kor
