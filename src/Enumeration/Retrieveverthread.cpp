/*
 * Fills a Setup.ini copy with installed versions on a worker thread: RetrieveVersions lists the
 * filtered items through the engine, asks DetectInstalledVersion about each tabbed one and saves
 * the copy only when no stop was requested. TRetrieveVersion wraps that body in a JobThread, and
 * StartRetrieveVersion keeps one process-wide run in g_run under g_runLock. That run is registered
 * as a process object depending on the engine, so releasing the engine first ends the run.
 */
#include "Enumeration/Retrieveverthread.h"

#include <memory>
#include <mutex>
#include <utility>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Config/SetupIniLayout.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/ProcessObjects.h"
#include "Survey/OsVersion.h"

namespace kor {

bool RetrieveVersions(TSCDEnumEngine& engine, const std::string& iniPath, const std::string& boardModel,
                      const std::atomic<bool>* stop) {
    // stop may be null, and then the run never stops early.
    auto stopped = [stop] { return stop && stop->load(); };
    TmiFile file(iniPath);
    std::string alias, displayName;
    // Only the copy's own table names the alias here.
    SplitOsAliasValue(file.ReadString("OSVersion", engine.m_pOSVersion->VersionString, ""),
                      OsAliasCaller::VersionRetrieval, alias, displayName);
    std::vector<std::vector<int>> tabs;
    // Untabbed items are collected by EnumerateItems but get no version.
    std::vector<int> untabbed;
    engine.EnumerateItems(&file, boardModel, tabs, untabbed);
    for (const std::vector<int>& list : tabs) {
        for (int n : list) {
            if (stopped()) return false;
            std::string version = engine.DetectInstalledVersion(n, file);
            // An item with no detected version keeps whatever Version keys it already had.
            if (version.empty()) continue;
            const std::string section = ItemSection(n);
            file.WriteString(section, alias + "_Version", version);
            file.WriteString(section, "Version", version);
        }
    }
    return !stopped() && file.UpdateFile();
}

TRetrieveVersion::TRetrieveVersion(TSCDEnumEngine& engine, std::string iniPath, std::string boardModel,
                                   std::atomic<int>* done, Completion onDone, MainThreadQueue* completions)
    : m_engine(engine), m_iniPath(std::move(iniPath)), m_boardModel(std::move(boardModel)), m_done(done),
      m_onDone(std::move(onDone)), m_thread(completions) {}

bool TRetrieveVersion::Start() {
    auto work = [this] {
        bool saved = false;
        try {
            saved = RetrieveVersions(m_engine, m_iniPath, m_boardModel, m_thread.StopFlag());
            if (!saved) LogLine("Retrieve version: cannot save " + m_iniPath);
        } catch (...) {
            LogLine("Retrieve version: failed");
        }
        // The result is stored before done becomes 1, so a reader that sees done set also sees the
        // final result; an exception counts as Failed.
        m_result = saved ? RetrieveResult::Saved : RetrieveResult::Failed;
        if (m_done) m_done->store(1);
    };
    return m_thread.Start(std::move(work), m_onDone, m_result);
}

namespace {
std::mutex g_runLock;
std::unique_ptr<TRetrieveVersion> g_run;
} // namespace

bool StartRetrieveVersion(const std::string& iniPath, const std::string& boardModel, std::atomic<int>* done,
                          TRetrieveVersion::Completion onDone, MainThreadQueue* completions) {
    // Any earlier run is stopped and waited for before the new one starts on the same engine.
    ReleaseRetrieveVersion();
    auto run = std::make_unique<TRetrieveVersion>(*GetEnumEngine(), iniPath, boardModel, done,
                                                  std::move(onDone), completions);
    // When the thread cannot start, the new run is destroyed here and g_run stays as it was.
    if (!run->Start()) return false;
    std::unique_ptr<TRetrieveVersion> previous; // one started meanwhile; ends outside the lock
    {
        std::lock_guard<std::mutex> lock(g_runLock);
        previous = std::exchange(g_run, std::move(run));
    }
    ProcessObjects().Created(kObjRetrieveVersion, {kObjEnumEngine}, [] {
        std::unique_ptr<TRetrieveVersion> ended;
        {
            std::lock_guard<std::mutex> lock(g_runLock);
            ended = std::move(g_run);
        }
        // Destroying it stops and joins the thread, outside the lock.
    });
    return true;
}

void ReleaseRetrieveVersion() {
    ProcessObjects().Release(kObjRetrieveVersion);
}

} // namespace kor
