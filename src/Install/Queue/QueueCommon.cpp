// The queue's shared helpers: texts and boxes, item keys, the stored run and its transfer list.
#include <algorithm>
#include <optional>

#include "Config/ConfigReader.h"
#include "Config/InstallLog.h"
#include "Enumeration/Scdenumengine.h"
#include "Install/Queue/InstallQueue.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {

TInstallQueue::TInstallQueue(IInstallHost& host, TKorNetCore& core, std::shared_ptr<TmiFile> config)
    : m_host(host), m_core(core), m_config(std::move(config)), m_lists(Registry()) {}

TmiFile& TInstallQueue::Config() {
    if (!m_config) m_config = ConfigReader();
    if (!m_config) m_config = std::make_shared<TmiFile>();
    return *m_config;
}

std::string TInstallQueue::Text(const char* key, const char* def) {
    return Config().ReadString("StringTable", key, def);
}

int32_t TInstallQueue::Ask(const char* key, const std::string& text, const std::string& caption,
                           uint32_t buttons, uint32_t icon) {
    m_messages.push_back(key);
    LogTagged("Message " + std::string(key), caption + ": " + text);
    if (m_dryRun)
        return buttons == kPromptYesNo              ? kAnswerYes
               : buttons == kPromptAbortRetryIgnore ? kAnswerIgnore
                                                    : kAnswerOk;
    IPrompts* prompts = CurrentMachine().Prompts();
    PromptRequest box;
    box.text = text;
    box.caption = caption;
    box.buttons = buttons;
    box.icon = icon;
    box.key = key;
    const int32_t answer = prompts ? prompts->Show(box) : kAnswerNone;
    // A box that could not be shown counts as its cancel.
    if (answer != kAnswerNone) return answer;
    return buttons == kPromptYesNo              ? kAnswerNo
           : buttons == kPromptAbortRetryIgnore ? kAnswerAbort
                                                : kAnswerCancel;
}

void TInstallQueue::Note(const std::string& line) {
    LogLine(line);
    TraceLine(line);
}

std::string TInstallQueue::ItemString(int32_t item, const char* key, const char* def) {
    return Config().ReadString("Item_" + std::to_string(item), key, def);
}

bool TInstallQueue::ItemExists(int32_t item) {
    return item > 0 && Config().SectionExists("Item_" + std::to_string(item));
}

int32_t TInstallQueue::TypeOf(int32_t item) {
    return ItemTypeOf(Config(), item);
}

bool TInstallQueue::ItemReboot(int32_t item) {
    return Config().ReadBool("Item_" + std::to_string(item), "Reboot", false);
}

bool TInstallQueue::ValidItem(int32_t item) {
    return IsEndMarker(item) || ItemExists(item);
}

std::vector<int32_t> TInstallQueue::TransferList(const std::vector<int32_t>& items,
                                                 const std::vector<int32_t>& sources) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (IsEndMarker(items[i])) break;
        const int32_t source = i < sources.size() ? sources[i] : 0;
        if (source == kSourceServer || Config().ValueExists("Item_" + std::to_string(items[i]), "ZipFile"))
            out.push_back(items[i]);
    }
    return out;
}

// Stores the item and source lists (a repeated item is left out: it never installs twice) and
// the transfer list; false when nothing could be stored. A new run may install again what an
// earlier one installed: the user asked for it.
bool TInstallQueue::StoreRun(std::vector<int32_t> items, std::vector<int32_t> sources) {
    m_installedInRun.clear();
    sources.resize(items.size(), 0);
    std::vector<int32_t> keptItems, keptSources;
    for (size_t i = 0; i < items.size(); ++i) {
        const bool marker = IsEndMarker(items[i]);
        if (!marker && std::find(keptItems.begin(), keptItems.end(), items[i]) != keptItems.end()) {
            LogLine("Item_" + std::to_string(items[i]) + " stands twice in the run; the second is left out");
            continue;
        }
        keptItems.push_back(items[i]);
        keptSources.push_back(sources[i]);
        if (marker) break;
    }
    // The install list goes last: it alone makes a run pending, so a start that ends between
    // these writes leaves no half-stored run behind.
    bool ok = m_lists.Write(kFileSrcList, keptSources);
    std::vector<int32_t> transfers = TransferList(keptItems, keptSources);
    if (!transfers.empty()) {
        transfers.push_back(kEndDone);
        ok = m_lists.Write(kDLList, transfers) && ok;
        ok = m_lists.Write(kExtractList, transfers) && ok;
        ItemSource = kSourceServer;
    } else {
        m_lists.DeleteValue(kDLList);
        m_lists.DeleteValue(kExtractList);
        ItemSource = kSourceDisc;
    }
    ok = m_lists.Write(kDriverList, keptItems) && ok;
    return ok;
}

// The file named before "%%" of the command is on the disc (relative to the configuration
// folder, the current one); a command without "%%" names nothing.
bool TInstallQueue::FileOnDisc(int32_t item) {
    const std::string command = ItemString(item, "InstallCmd");
    const size_t at = command.find("%%");
    if (at == std::string::npos) return false;
    const std::string file = command.substr(0, at);
    return !file.empty() && Files().FileExists(file);
}

bool TInstallQueue::NetworkReady(const char*& warningKey, std::string& warning) {
    if (!m_core.CheckLANDriverReady()) {
        warningKey = "LANDrvWarning";
        warning = Text("LANDrvWarning", "LAN Driver is not ready, please install LAN driver first.");
        return false;
    }
    if (!m_core.CheckNetworkConnection()) {
        warningKey = "NetworkWarning";
        warning = Text("NetworkWarning", "Can not connect to Internet, please check the cable connection.");
        return false;
    }
    return true;
}

void TInstallQueue::WriteLogEntry(int32_t item, bool done) {
    std::optional<std::string> title;
    if (ItemExists(item)) title = ItemString(item, "Title");
    WriteInstallLog(1, item, done ? "Done" : "Error", "...", title);
}

bool TInstallQueue::DropHead(const char* list, int32_t item, const char* why) {
    LogLine(std::string("Pending ") + list + ": Item_" + std::to_string(item) + " " + why + "; dropped");
    if (std::string(list) == kDriverList) m_lists.RemoveHead(kFileSrcList);
    return StoredStep(m_lists.RemoveHead(list));
}

bool TInstallQueue::StoredStep(bool stored) {
    // A list that cannot be stored would repeat the same step for ever: the run stops here and
    // the next start picks it up from what was stored.
    if (!stored) LogLine("The pending state cannot be stored; the run stops here");
    return stored;
}

} // namespace kor
