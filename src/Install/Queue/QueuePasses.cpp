// The three passes of a run (download, extraction, install), each started by the completion of
// the previous step, and their completions.
#include "Config/TextExpansion.h"
#include "Install/Queue/InstallQueue.h"
#include "Install/Queue/ItemActivation.h"
#include "Install/Servicemanager.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Survey/Devicemgr.h"

namespace kor {

namespace {

// Builds an item's configuration section name; item 12 gives "Item_12".
std::string Section(int32_t item) {
    return "Item_" + std::to_string(item);
}

// Re-enumeration flags of the device rescan at the end of an install-all run.
constexpr uint32_t kRescanReenumerate = 6;

} // namespace

// Pairs the install list with the source list by position and returns the source stored beside the
// first entry equal to the item. It returns 0 when either list cannot be read, or when the item
// does not appear within the shorter of the two counts.
int32_t TInstallQueue::StoredSourceOf(int32_t item) {
    StoredList items, sources;
    if (!m_lists.Read(kDriverList, items) || !m_lists.Read(kFileSrcList, sources)) return 0;
    for (size_t i = 0; i < items.count && i < sources.count; ++i)
        if (items.entries[i] == item) return sources.entries[i];
    return 0;
}

// Only the head of the source list counts here, not the entry of any particular item. An empty or
// unreadable list gives the disc. With no list stored, SavedItemSource is used, and a value of 0
// there also gives the disc.
int32_t TInstallQueue::CurrentFileSource() {
    StoredList list;
    // A source that is neither the disc nor the server (told when the run was mended) is the disc.
    if (m_lists.Read(kFileSrcList, list))
        return list.count && list.entries[0] == kSourceServer ? kSourceServer : kSourceDisc;
    return SavedItemSource != 0 ? SavedItemSource : kSourceDisc;
}

// Each pass returns true once it has posted work whose completion carries the run on, or once it
// has settled the run itself. When all three return false, nothing runs any more and the item
// buttons are given back. Nothing starts while a restart is under way.
void TInstallQueue::ContinueRun() {
    if (m_restarting) return;
    if (!DownloadPass() && !ExtractPass() && !InstallPass()) EnableItemButtons();
}

bool TInstallQueue::DownloadPass() {
    // Each dropped head shortens the list by one, and a list holds at most 101 entries. The guard
    // of 102 turns is therefore enough to get through any stored list.
    for (size_t guard = 0; guard <= kListRoom; ++guard) {
        StoredList list;
        const bool readable = m_lists.Read(kDLList, list);
        const int32_t head = readable ? list.Head() : 0;
        // The end marker counts as an archive entry so that it passes the gate below even in a run
        // that does not come from the server.
        const bool zip = IsEndMarker(head) || (head > 0 && Config().ValueExists(Section(head), "ZipFile"));
        // In a run that is not from the server, a head that is no archive item is removed without
        // a download. Only this one head is removed, and the pass reports that nothing was posted.
        if (ItemSource != kSourceServer && !zip) {
            if (readable) m_lists.RemoveHead(kDLList);
            return false;
        }
        TraceLine("Download File:");
        // An unreadable or empty list leaves nothing to download, so the run goes on to the
        // caller's next pass.
        if (!readable || list.count == 0) return false;
        TraceLine("Count=" + std::to_string(list.count) + ",Item_" + std::to_string(head));
        LogLine("Item number in DownloadFiles: " + std::to_string(head));
        // At the marker every download is done: the list is deleted, and extraction starts at
        // once.
        if (IsEndMarker(head)) {
            m_lists.DeleteValue(kDLList);
            return ExtractPass();
        }
        // A head that names no configured item is logged and removed. If the shorter list cannot
        // be stored, the pass stops instead of looping over the same head.
        if (!ItemExists(head)) {
            if (!DropHead(kDLList, head, "does not exist")) return false;
            continue;
        }
        DisableItemButtons();
        m_host.SetBusyTimer(true);
        m_host.ShowStatus(true);
        CurrentAction =
            ExpandText(Config(), CurrentMachineNames(), head, Text("DLStatusString", "Downloading $(Title)"));
        // Posts 1 only for an archive item while the head of the source list is not the server;
        // every other case posts 0.
        const bool present = zip && CurrentFileSource() != kSourceServer;
        // The repeat count belongs to one item: a new head starts it again from 0.
        if (head != m_downloadItem) m_downloadRepeats = 0;
        m_downloadItem = head;
        // The completion calls DownloadFinished, which continues the chain. The head stays in the
        // list until then.
        m_core.PostDownload(head, present ? 1 : 0, [this](int32_t) { DownloadFinished(); });
        return true;
    }
    return false;
}

// Reads the head again from the stored list, falling back to the posted item when the list cannot
// be read. Result 1 is success. Result 0 tries the same head again, up to kMaxDownloadRepeats
// further attempts, with the counter left as it is because the head has not changed. Any other
// result is a failure that is not retried.
void TInstallQueue::DownloadFinished() {
    m_core.ClearBusy();
    ShowResultStatus();
    const int32_t result = m_core.m_LastResult;
    StoredList list;
    const bool readable = m_lists.Read(kDLList, list);
    const int32_t head = readable ? list.Head() : m_downloadItem;
    WriteLogEntry(head, result == 1);
    m_journal.Append({head, "download", StoredSourceOf(head), result == 1 ? "Done" : "Error", -1, false});
    if (result == 0 && ++m_downloadRepeats <= kMaxDownloadRepeats) {
        DownloadPass();
        return;
    }
    m_downloadRepeats = 0;
    if (readable) {
        // A failed item that supports live update joins the download error list, which the end of
        // the extraction pass later offers to retry. An existing list keeps only its entries
        // before its first marker; the item and a new end marker are added after them.
        if (result != 1 && SupportsLiveUpdate(Config(), ItemString(head, "Title"), head, TypeOf(head))) {
            StoredList failed;
            if (m_lists.Read(kDLErrorList, failed)) {
                std::vector<int32_t> entries = failed.ToVector();
                auto marker = std::find_if(entries.begin(), entries.end(), IsEndMarker);
                entries.erase(marker, entries.end());
                entries.push_back(head);
                entries.push_back(kEndReboot);
                m_lists.Write(kDLErrorList, entries);
            } else {
                m_lists.Write(kDLErrorList, {head, kEndDone});
            }
        }
        // The head leaves the list on success and on failure alike. If that cannot be stored, the
        // run stops and the buttons come back.
        if (!StoredStep(m_lists.RemoveHead(kDLList))) {
            EnableItemButtons();
            return;
        }
    }
    // An extraction list that is gone leaves the run to the install pass.
    if (!ExtractPass() && !InstallPass()) EnableItemButtons();
}

// Mirrors the download pass: the same guard, the same gate for runs that are not from the server,
// and the same dropping of unknown heads. An item posts an extraction, and the marker ends the
// pass.
bool TInstallQueue::ExtractPass() {
    for (size_t guard = 0; guard <= kListRoom; ++guard) {
        StoredList list;
        const bool readable = m_lists.Read(kExtractList, list);
        const int32_t head = readable ? list.Head() : 0;
        // Only a positive item number can have a section, so a marker or an empty head never gets
        // its URL rewritten.
        const bool hasZip = head > 0 && Config().ValueExists(Section(head), "ZipFile");
        if (hasZip) {
            // An archive item is always unpacked from the archive beside the program.
            Config().WriteString(Section(head), "URL",
                                 GetProgramFolder() + "\\" +
                                     Config().ReadString(Section(head), "ZipFile", ""));
        }
        const bool zip = IsEndMarker(head) || hasZip;
        if (ItemSource != kSourceServer && !zip) {
            if (readable) m_lists.RemoveHead(kExtractList);
            return false;
        }
        LogLine("Extract File:");
        // With no readable extraction list the pass has nothing to do, and the caller goes on to
        // the install pass.
        if (!readable || list.count == 0) return false;
        LogLine("Count=" + std::to_string(list.count) + ",Item_" + std::to_string(head));
        if (!IsEndMarker(head)) {
            if (!ItemExists(head)) {
                if (!DropHead(kExtractList, head, "does not exist")) return false;
                continue;
            }
            DisableItemButtons();
            m_host.SetBusyTimer(true);
            m_host.ShowStatus(true);
            CurrentAction = ExpandText(Config(), CurrentMachineNames(), head,
                                       Text("ExtractStatusString", "Extracting $(Title)"));
            // ExtractFinished removes this head and then continues the run.
            m_core.PostExtract(head, [this](int32_t) { ExtractFinished(); });
            return true;
        }
        // At the marker every extraction is done. Whether the download error list exists decides
        // what happens next.
        m_lists.DeleteValue(kExtractList);
        StoredList failed;
        if (!m_lists.Read(kDLErrorList, failed)) {
            m_core.m_bKeepPartial = false;
            return InstallPass();
        }
        m_host.SetStatusText("");
        // In a dry run this answers Ignore. A box that could not be shown counts as Abort.
        const int32_t answer =
            Ask("DLErrorStr",
                Text("DLErrorStr",
                     "There are some items download fail. Do you want to retry, ignore or abort install?"),
                "Warning", kPromptAbortRetryIgnore, kPromptInformation | kPromptSystemModal);
        // Retry turns the failed items, up to their marker, into new download and extraction
        // lists. The source is forced to the server and partial files are kept. It returns true
        // even when nothing was posted, because the buttons are handled here.
        if (answer == kAnswerRetry) {
            std::vector<int32_t> again = UpToMarker(failed.ToVector());
            m_lists.DeleteValue(kDLErrorList);
            m_lists.Write(kDLList, again);
            m_lists.Write(kExtractList, again);
            ItemSource = kSourceServer;
            m_core.m_bKeepPartial = true;
            m_journal.Append({0, "retry", kSourceServer, "Retry", -1, false});
            if (!DownloadPass() && !InstallPass()) EnableItemButtons();
            return true;
        }
        m_core.m_bKeepPartial = false;
        // Ignore forgets the failures and installs what the install list holds.
        if (answer == kAnswerIgnore) {
            m_lists.DeleteValue(kDLErrorList);
            return InstallPass();
        }
        // Abort, or any other answer, deletes the whole key, which ends the run with nothing
        // pending.
        m_lists.DeleteKey();
        m_journal.Append({0, "abort", 0, "Abort", -1, false});
        EnableItemButtons();
        return true;
    }
    return false;
}

// The result is logged and journaled but does not change the flow: the head is removed either way.
// ContinueRun then starts again at the download pass, which returns false once its list is gone,
// so the next extraction follows.
void TInstallQueue::ExtractFinished() {
    m_core.ClearBusy();
    ShowResultStatus();
    StoredList list;
    const bool readable = m_lists.Read(kExtractList, list);
    const int32_t head = readable ? list.Head() : 0;
    const bool done = m_core.m_LastResult == 1;
    WriteLogEntry(head, done);
    m_journal.Append({head, "extract", StoredSourceOf(head), done ? "Done" : "Error", -1, false});
    if (readable && !StoredStep(m_lists.RemoveHead(kExtractList))) {
        EnableItemButtons();
        return;
    }
    ContinueRun();
}

bool TInstallQueue::InstallPass() {
    // While a restart is under way the install list must stay as stored, so that the next start
    // can resume from it.
    if (m_restarting) return false;
    for (size_t guard = 0; guard <= kListRoom; ++guard) {
        const uint32_t mode = m_lists.ReadMode();
        TraceLine("Silent Install:");
        StoredList list;
        if (!m_lists.Read(kDriverList, list) || list.count == 0) return false;
        const int32_t head = list.Head();
        TraceLine("Count=" + std::to_string(list.count) + ",Item_" + std::to_string(head));
        // The entry after the head, or 0 when there is none, kept for code outside this pass.
        NextPendingEntry = list.Second();
        if (IsEndMarker(head)) {
            // The journal and the registration first: a process that ends right after the key is
            // gone has told the end and leaves no start at the next logon behind.
            m_journal.Append({0, "end", 0, head == kEndReboot ? "Reboot" : "Done", -1, false});
            // Only an install-all run undoes its logon start, starts the update service again,
            // rescans the devices and ends through FinishInstallAll. Other modes just delete the
            // key.
            if (mode == kQueueTypeInstallAll) m_host.UnregisterRunAtLogon();
            m_lists.DeleteKey();
            if (mode == kQueueTypeInstallAll) {
                if (!StartServiceAndWait("wuauserv")) LogLine("The update service did not start");
                RescanDevices("", 0, kRescanReenumerate);
                FinishInstallAll();
            }
            return false;
        }
        if (!ItemExists(head)) {
            if (!DropHead(kDriverList, head, "does not exist")) return false;
            continue;
        }
        // m_installedInRun is cleared whenever a new run is stored, so this only catches repeats
        // within one run.
        if (m_installedInRun.count(head)) {
            if (!DropHead(kDriverList, head, "was installed already")) return false;
            continue;
        }
        m_host.SetBusyTimer(true);
        m_host.ShowStatus(true);
        // Install-all maps to 1 and document mode to 2; every other mode maps to 0. The final flag
        // is set only in document mode.
        const int32_t runMode = mode == kQueueTypeInstallAll ? 1 : mode == kQueueTypeDocument ? 2 : 0;
        RunQueuedItem(head, runMode, mode == kQueueTypeDocument);
        return true;
    }
    return false;
}

} // namespace kor
