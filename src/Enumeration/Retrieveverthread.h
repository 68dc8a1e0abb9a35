#pragma once
// Detects the installed version of every tabbed item of a Setup.ini copy and writes the results
// into that copy, on a thread of its own.
#include <atomic>
#include <functional>
#include <string>

#include "Network/JobThread.h"

namespace kor {

class TSCDEnumEngine;

// The body of one run: writes <alias>_Version and Version into each tabbed item with a detected
// version and saves the file. False when the file cannot be saved, or when stop was raised: a
// stopped run leaves the file as it was.
bool RetrieveVersions(TSCDEnumEngine& engine, const std::string& iniPath, const std::string& boardModel,
                      const std::atomic<bool>* stop = nullptr);

// How a run ended.
enum class RetrieveResult : int32_t { Saved = 1, Failed = 2 };

class TRetrieveVersion {
public:
    using Completion = std::function<void(RetrieveResult result)>;

    // The engine must outlive the run: its owner stops and waits for the run (or destroys this
    // object) before the engine goes. done becomes 1 when the run has ended.
    TRetrieveVersion(TSCDEnumEngine& engine, std::string iniPath, std::string boardModel,
                     std::atomic<int>* done, Completion onDone, MainThreadQueue* completions = &MainThread());
    // Asks the run to stop and waits for it (never from the run's own thread).
    ~TRetrieveVersion() = default;
    TRetrieveVersion(const TRetrieveVersion&) = delete;
    TRetrieveVersion& operator=(const TRetrieveVersion&) = delete;

    bool Start();
    // The run stops before the next item and leaves the file alone.
    void Terminate() { m_thread.RequestStop(); }
    void WaitFor() { m_thread.Wait(); }
    RetrieveResult Result() const { return m_result; }

private:
    TSCDEnumEngine& m_engine;
    std::string m_iniPath;
    std::string m_boardModel;
    std::atomic<int>* m_done;
    Completion m_onDone;
    std::atomic<RetrieveResult> m_result{RetrieveResult::Failed};
    JobThread m_thread; // last: it ends before the members the work uses go away
};

// The process-wide run on the shared engine, for the core's command; a run still going is
// stopped and waited for first. False when the thread cannot be started.
bool StartRetrieveVersion(const std::string& iniPath, const std::string& boardModel, std::atomic<int>* done,
                          TRetrieveVersion::Completion onDone = nullptr,
                          MainThreadQueue* completions = &MainThread());
// Stops the process-wide run and waits for it. Releasing the shared engine does this first.
void ReleaseRetrieveVersion();

} // namespace kor
