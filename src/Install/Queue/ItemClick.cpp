// An item click and the window's side of one install: the checks, the single item and the
// prerequisite list handed to the queue, the run of a queued item and its completions, and the
// busy animation.
#include <algorithm>

#include "Config/Startup.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Install/ExitCodes.h"
#include "Install/FileCopy.h"
#include "Install/InstallItem.h"
#include "Install/Queue/InstallQueue.h"
#include "Install/Queue/ItemActivation.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"

namespace kor {

namespace {

std::string Section(int32_t item) {
    return "Item_" + std::to_string(item);
}

constexpr const char* kNeedUaaDefault =
    "The UAA bus driver hotfix must be installed before the HD Audio driver. Get it from "
    "https://support.microsoft.com/kb/888111 and start the installation again.";
constexpr const char* kNeedRstDefault =
    "<p>The Rapid Storage Technology driver needs two Windows 7 updates installed first:</p>"
    "<p><a href=\"https://support.microsoft.com/kb/3020369\">KB3020369</a> and "
    "<a href=\"https://support.microsoft.com/kb/3125574\">KB3125574</a></p>";

// Windows names documents by the program registered for their extension.
bool HasOpenHandler(const std::string& path) {
    // Only the text after the last dot is used. For example, "Manual.pdf" looks up ".pdf", whose
    // default value names the program id key that must also exist.
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string progId;
    if (!RegReadString(Registry(), Hive::ClassesRoot, path.substr(dot), "", progId) || progId.empty())
        return false;
    return Registry().KeyExists(Hive::ClassesRoot, progId, RegView::Default);
}

std::string ExecutableFileName() {
    // Both slash kinds are accepted; with neither, the whole path is returned. This name serves as
    // the reboot question's caption.
    const std::string path = Shell().ExecutablePath();
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProgramPart(const std::string& command) {
    // Keeps the text before the first "%%", trimmed. For example, "Doc\Guide.pdf %%arg" gives
    // "Doc\Guide.pdf"; a command without "%%" is only trimmed.
    const size_t at = command.find("%%");
    return Trim(at == std::string::npos ? command : command.substr(0, at));
}

} // namespace

void TInstallQueue::Item1Click(int32_t item) {
    // The checks run in a fixed order: HD audio prerequisite, the item's own warning (which the
    // user may decline) and RST prerequisite. With no enumeration engine, all three checks and the
    // prerequisite search are skipped.
    m_host.SetStatusText("");
    PendingDocument = "-1";
    const std::string command = ItemString(item, "InstallCmd");
    LogLine("Item_" + std::to_string(item) + ": InstallCmd->" + command);
    if (command.empty()) return;
    TSCDEnumEngine* engine = GetEnumEngine();
    if (engine && !engine->CheckHdAudioPrerequisite(item, Config())) {
        Ask("NeedUAABusDriver", Text("NeedUAABusDriver", kNeedUaaDefault), "Warning", kPromptOk,
            kPromptWarning | kPromptSystemModal);
        return;
    }
    if (engine && !engine->ConfirmItemWarning(item, Config())) return;
    if (engine && !engine->CheckRstPrerequisite(item, Config())) {
        m_messages.push_back("NeedRSTHotfix");
        // This message goes through the host's rich box rather than Ask, so its key is recorded
        // here directly.
        m_host.ShowRichMessage("Warning", Text("NeedRSTHotfix", kNeedRstDefault));
        return;
    }
    const int32_t type = TypeOf(item);
    LogLine("Item_" + std::to_string(item) + ": ItemType->" + std::to_string(type));
    // The item's type is stored as the install mode before branching. InstallFinished reads it
    // back to decide whether a due restart is taken.
    m_lists.WriteMode(static_cast<uint32_t>(type));
    if (type == kQueueTypeInstallAll) {
        // The install-all run starts only when the command reads INSTALLALL in any letter case;
        // any other command of this type does nothing.
        if (UpperCase(command) == "INSTALLALL") StartInstallAll(item);
        return;
    }
    if (type == kQueueTypeSystem) {
        // A system item that is forced local, or that is clicked while the source is not the
        // server, is never queued. It is only opened through the shell when its first word is
        // EXPLORER and something follows the blank.
        if (Config().ReadInteger(Section(item), "ForceLocal", 0) == 1 || ItemSource != kSourceServer) {
            const size_t blank = command.find(' ');
            const std::string word = UpperCase(Trim(command.substr(0, blank)));
            // Only the first blank separates the word; the rest is opened as written.
            if (word == "EXPLORER" && blank != std::string::npos)
                m_host.OpenWithShell(command.substr(blank + 1));
            return;
        }
        StartSingleItem(item);
        return;
    }
    std::vector<int32_t> list;
    if (engine) {
        // The searches read their own TmiFile: the file at the global configuration path, or a
        // copy built from the current configuration's text when that path is empty.
        std::unique_ptr<TmiFile> stored = GlobalConfigPath().empty()
                                              ? TmiFile::FromText(Config().GetText())
                                              : std::make_unique<TmiFile>(GlobalConfigPath());
        const PrerequisiteSource in{*stored, *engine, BoardModelName()};
        list = FindPrerequisites(in, item);
        // The clicked item goes last, after its [PreItem_m] prerequisites, and ExpandPreItemLists
        // then puts PreItemList entries before each entry. Example: prerequisites {3} and item 7
        // give {3, 7}; if Item_7 lists 5, the result is {3, 5, 7}.
        list.push_back(item);
        ExpandPreItemLists(in, list);
    } else {
        list.push_back(item);
    }
    // Size 1 means no prerequisite was found, so the item alone is started.
    if (list.size() == 1) {
        StartSingleItem(item);
        return;
    }
    // end() - 1 leaves out the clicked item, so only prerequisites that reboot lead to the
    // question. The list holds at least two entries here.
    const bool restarts =
        std::any_of(list.begin(), list.end() - 1, [this](int32_t n) { return ItemReboot(n); });
    if (restarts) {
        const std::string text = "During the installation process of " + ItemString(item, "Title") +
                                 ", system may reboot many times. Do you want to install it now?\n";
        // Any answer other than Yes drops the whole list, prerequisites included.
        if (Ask("RebootQuestion", text, ExecutableFileName(), kPromptYesNo, kPromptInformation) != kAnswerYes)
            return;
    }
    StartItemList(list);
}

bool TInstallQueue::StartSingleItem(int32_t item) {
    // A single item takes the same path as a list, so it gets the same source choice, the same
    // checks and the same end marker.
    return StartItemList({item});
}

bool TInstallQueue::StartItemList(const std::vector<int32_t>& items) {
    // Each entry starts with the window's source. During a disc run, an item whose file is not on
    // the disc and whose FromNetwork is nonzero switches to the server and is numbered in the
    // note; a newline is added only when there are several items. Example: two items with only the
    // second missing gives the note "1. <Title>\n".
    std::vector<int32_t> sources;
    std::string note;
    int k = 0;
    for (int32_t n : items) {
        int32_t source = ItemSource;
        if (source == kSourceDisc && !FileOnDisc(n) &&
            Config().ReadInteger(Section(n), "FromNetwork", 0) != 0) {
            source = kSourceServer;
            note += std::to_string(++k) + ". " + ItemString(n, "Title") + (items.size() > 1 ? "\n" : "");
        }
        sources.push_back(source);
    }
    if (!note.empty())
        Ask("DownloadFromLocalToNetwork",
            Text("DownloadFromLocalToNetwork", kDownloadNoteDefault) + "\n" + note, "Note", kPromptOk,
            kPromptNoIcon);
    // A single server entry that fails the network check, live-update support or the
    // manual-command test stops the whole list before anything is stored. The box uses
    // NetworkReady's key when it set one, and NotSupportUpd otherwise.
    for (size_t i = 0; i < items.size(); ++i) {
        if (sources[i] != kSourceServer) continue;
        const int32_t n = items[i];
        const char* key = nullptr;
        std::string text;
        if (!NetworkReady(key, text) || !SupportsLiveUpdate(Config(), ItemString(n, "Title"), n, TypeOf(n)) ||
            UpperCase(ItemString(n, "InstallCmd")).find("INFORMATION\\MANUAL") != std::string::npos) {
            if (!key) {
                key = "NotSupportUpd";
                text = Text("NotSupportUpd", "Not support live update");
            }
            Ask(key, text, "Warning", kPromptOk, kPromptNoIcon);
            return false;
        }
    }
    if (items.size() > kMaxListItems) LogLine("Install list longer than 100 items; cut at 100");
    // The list is cut to kMaxListItems, sources are cut to match, and the done marker is appended
    // with source 0. Three items are stored as four entries.
    std::vector<int32_t> run(items.begin(), items.begin() + std::min(items.size(), kMaxListItems));
    sources.resize(run.size());
    run.push_back(kEndDone);
    sources.push_back(0);
    const int32_t previous = ItemSource;
    StoreRun(run, sources);
    // SavedItemSource gets the value ItemSource had before StoreRun was called. The return value
    // of StoreRun is not checked here.
    SavedItemSource = previous;
    ContinueRun();
    return true;
}

void TInstallQueue::RunQueuedItem(int32_t item, int32_t mode, bool document) {
    const int32_t type = TypeOf(item);
    // In prerequisite mode, a document's path is found either on the disc or among the downloads.
    // Before Windows 8, a PDF with no registered handler offers the reader item. On Yes (with a
    // reader item set), the path waits in PendingDocument and the reader installs first;
    // ReaderInstallFinished opens the document later.
    if (mode == kInstallPrerequisite && type == kQueueTypeDocument) {
        const int32_t source = CurrentFileSource();
        const std::string path = source == kSourceDisc
                                     ? FullPathOf(ProgramPart(ItemString(item, "InstallCmd")))
                                     : ResolveDownloadedCommand(m_core, Config(), item, false);
        const TOsVersion os;
        const size_t dot = path.find_last_of('.');
        const bool pdf = dot != std::string::npos && UpperCase(path.substr(dot)) == ".PDF";
        if (pdf && !os.IsWin8OrLaterClient() && !HasOpenHandler(path)) {
            const int32_t answer =
                Ask("ReaderNeeded",
                    Text("ReaderNeeded",
                         "You need to install PDF reader to read the manual, do you want to install "
                         "Adobe Reader now?"),
                    "Question", kPromptYesNo, kPromptInformation | kPromptSystemModal);
            if (answer == kAnswerYes && PdfReaderItem > 0) {
                PendingDocument = path;
                const int32_t readerType = TypeOf(PdfReaderItem);
                m_lists.WriteMode(static_cast<uint32_t>(readerType));
                LogLine("Item_" + std::to_string(PdfReaderItem) + " ItemType:" + std::to_string(readerType));
                StartSingleItem(PdfReaderItem);
                return;
            }
        }
        // Windows 8 is version 6.2, so 6.1 opens the document directly, while 6.2 and 10.0 copy
        // the one file through a normal install.
        const bool win8 =
            os.VersionInfo.major > 6 || (os.VersionInfo.major == 6 && os.VersionInfo.minor >= 2);
        if (!win8) {
            // The pending key is deleted, so no stored run goes on after a document opened by the
            // shell.
            m_lists.DeleteKey();
            EnableItemButtons();
            m_host.OpenWithShell(path);
            return;
        }
        LogLine(">>>Before Performing CallProgram Function");
        Config().WriteString(Section(item), "Copy", "CopyOneFileOnly");
        LogLine(">>>After Performing CallProgram Function");
        mode = kInstallNormal;
    }
    // While a document waits for the reader, every install runs in prerequisite mode, so its
    // completion goes to ReaderInstallFinished.
    if (PendingDocument != "-1") mode = kInstallPrerequisite;
    DisableItemButtons();
    // CurrentAction is the text the busy timer animates and that ShowResultStatus completes with
    // done or error.
    CurrentAction = ExpandText(Config(), CurrentMachineNames(), item,
                               document ? Text("StatusStringDoc", "Opening $(Title)")
                                        : Text("StatusString", "Installing $(Title)"));
    m_host.SetBusyTimer(true);
    Config().WriteString(Section(item), "InstallSrc", std::to_string(CurrentFileSource()));
    // Only the install a resumed run begins with can find its installer still running.
    Config().WriteString(Section(item), kWaitIfRunningKey, item == m_resumedHead ? "1" : "0");
    // The resumed head is cleared after its first install, so every later item gets WaitIfRunning
    // 0.
    m_resumedHead = 0;
    // m_runningItem ties the completion to this item. The callback ignores its exit argument and
    // reads the results from the core instead.
    m_runningItem = item;
    m_journal.Append({item, "install", CurrentFileSource(), "Started", -1, false});
    auto finished = [this, item, mode](int32_t) {
        // The shut-down query may have finished this install already.
        if (m_runningItem != item) return;
        if (mode == kInstallPrerequisite)
            ReaderInstallFinished();
        else
            InstallFinished();
    };
    m_core.PostInstall(item, mode, finished);
}

void TInstallQueue::ShowResultStatus(bool install) {
    m_host.SetBusyTimer(false);
    // A last result of 1 counts as done. For example, "Installing X" becomes "Installing
    // X.....done", and an install whose code classifies as an error gets " (exit code N)" appended
    // even when the result was 1.
    const bool done = m_core.m_LastResult == 1;
    std::string status =
        CurrentAction + "....." + (done ? Text("StatusDoneMsg", "done") : Text("StatusErrorMsg", "error"));
    // Installers disagree on what other codes mean: the code is shown, not judged.
    const int64_t code = m_core.m_LastExitCode;
    if (install && code != kNoExitCode && ClassifyExitCode(code) == ExitOutcome::Error)
        status += " (exit code " + std::to_string(code) + ")";
    m_host.SetStatusText(status);
}

void TInstallQueue::InstallFinished() {
    StoredList list;
    // With no running item recorded, the head of the stored driver list names the item, or 0 when
    // that list cannot be read.
    const int32_t item = m_runningItem ? m_runningItem : (m_lists.Read(kDriverList, list) ? list.Head() : 0);
    m_runningItem = 0;
    m_core.ClearBusy();
    ShowResultStatus(true);
    const bool useExitCodes = Config().ReadBool("Config", "UseExitCodes", false);
    const int64_t exitCode = m_core.m_LastExitCode;
    const ExitOutcome outcome = ClassifyExitCode(exitCode);
    // With UseExitCodes off, only the core's result decides; with it on, an exit code classified
    // as an error also turns a done result into an error.
    const bool done = m_core.m_LastResult == 1 && (!useExitCodes || outcome != ExitOutcome::Error);
    WriteLogEntry(item, done);
    const int32_t source = CurrentFileSource();
    const uint32_t mode = m_lists.ReadMode();
    const bool restartStarted = useExitCodes && outcome == ExitOutcome::DoneRestartStarted;
    // A restart is due when the item reboots, when the next pending entry is the reboot marker,
    // or, with UseExitCodes, when the code asks for one. It is taken only in install-all mode or
    // for a hotfix. Example: a rebooting item started from a system-type click just continues the
    // run.
    const bool restartDue = ItemReboot(item) || NextPendingEntry == kEndReboot ||
                            (useExitCodes && outcome == ExitOutcome::DoneRestartNeeded);
    const bool restart =
        restartStarted || ((mode == kQueueTypeInstallAll || TypeOf(item) == kQueueTypeHotfix) && restartDue);
    // The journal first: a process that ends before the lists are written still tells that the
    // installer ran. Then the install list's head, and the source list's after it: a start that
    // finds the source list one longer drops its stale head (RepairStoredRun).
    m_journal.Append({item, "install", source, done ? "Done" : "Error", exitCode, restart});
    m_lists.RemoveHead(kDriverList);
    m_lists.RemoveHead(kFileSrcList);
    m_installedInRun.insert(item);
    if (restartStarted) {
        // The installer restarts the machine itself: only the next start is arranged. When that
        // fails the restart may not come either: the user hears so and the run goes on (a single
        // item's ends), so the window never waits for a restart nobody will resume from.
        if (m_host.RegisterRunAtLogon(item)) {
            m_restarting = true;
        } else {
            LogLine("Run-at-logon registration failed after exit code 1641; the run goes on");
            Ask("RestartNotArranged", Text("RestartNotArranged", kRestartNotArrangedDefault), "Warning",
                kPromptOk, kPromptWarning);
            ItemSource = CurrentFileSource();
            ContinueRun();
        }
    } else if (restart) {
        RestartPath(item);
    } else {
        ItemSource = CurrentFileSource();
        ContinueRun();
    }
    // Whatever branch ran, the source is read again and the saved source is cleared.
    ItemSource = CurrentFileSource();
    SavedItemSource = 0;
    // The browser offer is refreshed only when the current tab's header is one of two fixed
    // titles.
    const std::string header = m_host.CurrentTabHeaderTitle();
    if (header == "Google Chrome" || header == "Google Toolbar") m_host.RefreshBrowserOffer();
}

void TInstallQueue::ReaderInstallFinished() {
    const int32_t item = m_runningItem;
    m_runningItem = 0;
    m_core.ClearBusy();
    ShowResultStatus(true);
    // The whole pending key is deleted, so a reader install never continues a stored run. Its
    // journal line has source 0 and no restart.
    m_lists.DeleteKey();
    const bool done = m_core.m_LastResult == 1;
    WriteLogEntry(item, done);
    m_journal.Append({item, "install", 0, done ? "Done" : "Error", m_core.m_LastExitCode, false});
    m_installedInRun.insert(item);
    // The waiting document is opened and the buttons enabled only when the finished item is the
    // reader item.
    if (item == PdfReaderItem) {
        m_host.OpenWithShell(PendingDocument);
        EnableItemButtons();
    }
}

BusyFrame TInstallQueue::InstallDriverTimerTimer() {
    BusyFrame frame;
    const uint32_t status = m_core.m_Status;
    // When the core is neither busy nor initialising, nothing is drawn and the returned frame has
    // shown false.
    if (!(status & (CORE_BUSY | CORE_INITIALIZING))) return frame;
    frame.shown = true;
    frame.splash = m_core.StatusText() + " ";
    frame.status = CurrentAction + " ";
    // The low byte of the status holds the activity; only downloading appends the progress text.
    if ((status & 0xFF) == kCoreDownloading) frame.status += m_core.GetProgressText();
    ++AnimationStep;
    const std::string blanks(static_cast<size_t>(AnimationStep), ' ');
    frame.splash += blanks + ".....";
    frame.status += blanks + ".....";
    m_host.SetSplashText(frame.splash);
    m_host.SetStatusText(frame.status);
    // The step counts 1 to 5 before this reset to 0, so the blanks before the dots cycle 1, 2, 3,
    // 4, 5, 1, ….
    if (AnimationStep > 4) AnimationStep = 0;
    return frame;
}

} // namespace kor
