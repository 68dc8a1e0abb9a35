// The restart after an item, the resume at the next start, the end of an install-all run and the
// shut-down query.
#include <algorithm>

#include "Install/InstallItem.h"
#include "Install/Queue/InstallQueue.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {

bool TInstallQueue::SetRestartVariable() {
    return ::kor::SetRestartVariable();
}

void TInstallQueue::RestartPath(int32_t item) {
    // Neither a failed registration nor a failed variable stops the restart.
    if (!m_host.RegisterRunAtLogon(item)) LogLine("Run-at-logon registration failed before the restart");
    CurrentMachine().Clock().SleepMs(kRestartPauseMs);
    SetRestartVariable();
    m_journal.Append({item, "restart", 0, "Restart", -1, true});
    m_restarting = true;
    if (RebootNow()) return;
    // The run stays stored: the next start of the program resumes it.
    LogLine("The restart was refused; the run goes on at the next start");
    m_restarting = false;
    EnableItemButtons();
}

void TInstallQueue::FinishInstallAll() {
    DisableItemButtons();
    m_host.HideForEnd();
    m_host.UnregisterRunAtLogon();
    Ask("InstallCompleted", Text("InstallCompleted", "Items install completed."), "Information", kPromptOk,
        kPromptInformation | kPromptSystemModal);
    m_host.TerminateApplication();
}

namespace {

// The first few entries of a list for a log line.
std::string Listed(const std::vector<int32_t>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size() && i < 8; ++i)
        out += (i ? ", " : "") + std::to_string(entries[i]);
    return out + (entries.size() > 8 ? ", ..." : "");
}

} // namespace

// A damaged stored run is mended once, as the program starts, each problem with one log line, so
// that the passes read clean lists: values that are no list go, lists too long or with a broken
// tail are cut; entries that name no item leave the install list, a list without its end marker
// gets one, a source that is neither disc nor server is taken as the disc; an item named twice
// installs once, and a source list out of step with the item list (the program ended between the
// two head removals of an install's completion) is brought back in step: one entry short, the
// finished item leaves the item list; longer, the source list loses its stale head entries.
void TInstallQueue::RepairStoredRun() {
    for (const char* name : {kDriverList, kFileSrcList, kDLList, kExtractList, kDLErrorList})
        m_lists.Mend(name);
    StoredList items, sources;
    if (!m_lists.Read(kDriverList, items)) {
        // Without an install list the other lists belong to no run (a start that ended while it
        // stored one, a value removed above): they go too.
        std::string left;
        StoredList any;
        for (const char* name : {kFileSrcList, kDLList, kExtractList, kDLErrorList})
            if (m_lists.Read(name, any)) {
                left += (left.empty() ? "" : ", ") + std::string(name);
                m_lists.DeleteValue(name);
            }
        if (!left.empty()) LogLine("Pending lists without an install list removed: " + left);
        return;
    }
    const bool haveSources = m_lists.Read(kFileSrcList, sources);
    std::vector<int32_t> source = haveSources ? sources.ToVector() : std::vector<int32_t>{};
    std::vector<int32_t> list = UpToMarker(items.ToVector());
    bool changed = list.size() != items.count;
    const bool whole = !list.empty() && IsEndMarker(list.back());
    if (whole && haveSources && sources.count + 1 == items.count && !IsEndMarker(list[0])) {
        // The source of the finished item was removed, its entry not: it is done.
        LogLine("Pending DriverList: Item_" + std::to_string(list[0]) + " had finished; removed");
        list.erase(list.begin());
        changed = true;
    }
    while (whole && source.size() > list.size()) {
        source.erase(source.begin());
        changed = true;
    }
    std::vector<int32_t> keptItems, keptSources, missing, unknownSources;
    for (size_t i = 0; i < list.size(); ++i) {
        const int32_t e = list[i];
        int32_t from = i < source.size() ? source[i] : 0;
        if (!ValidItem(e)) {
            missing.push_back(e);
            continue;
        }
        if (!IsEndMarker(e) && std::find(keptItems.begin(), keptItems.end(), e) != keptItems.end()) {
            LogLine("Pending DriverList names Item_" + std::to_string(e) + " twice; the second is dropped");
            changed = true;
            continue;
        }
        if (from != 0 && from != kSourceDisc && from != kSourceServer) {
            unknownSources.push_back(from);
            from = kSourceDisc;
        }
        keptItems.push_back(e);
        keptSources.push_back(from);
    }
    if (!missing.empty())
        LogLine("Pending DriverList: " + std::to_string(missing.size()) +
                " entries name an item that does not exist (" + Listed(missing) + "); dropped");
    if (!unknownSources.empty())
        LogLine("Pending FileSrcList: unknown sources (" + Listed(unknownSources) +
                ") are taken as the disc");
    if (keptItems.empty() || !IsEndMarker(keptItems.back())) {
        LogLine("Pending DriverList has no end marker; the run ends after its items");
        keptItems.push_back(kEndDone);
        keptSources.push_back(0);
        changed = true;
    }
    if (!changed && missing.empty() && unknownSources.empty()) return;
    m_lists.Write(kFileSrcList, keptSources);
    m_lists.Write(kDriverList, keptItems);
}

void TInstallQueue::ResumePendingRun() {
    if (m_resumeChecked) return;
    m_resumeChecked = true;
    RepairStoredRun();
    ItemSource = CurrentFileSource();
    StoredList list;
    const bool pending = m_lists.Read(kDriverList, list);
    if (pending) m_journal.Append({list.Head(), "resume", ItemSource, "Resume", -1, false});
    m_resumedHead = pending && !IsEndMarker(list.Head()) ? list.Head() : 0;
    // A start that found transfers still pending (the machine went down during them) finishes
    // them before it installs; without an install list they belong to no run.
    if (pending && (m_lists.Read(kDLList, list) || m_lists.Read(kExtractList, list))) {
        ItemSource = kSourceServer;
        ContinueRun();
        return;
    }
    if (!InstallPass()) EnableItemButtons();
}

bool TInstallQueue::EndSessionQuery() {
    // Only a running install leaves the lists; a download or extraction simply runs again.
    if ((m_core.m_Status & CORE_BUSY) && m_runningItem != 0) InstallFinished();
    return true;
}

} // namespace kor
