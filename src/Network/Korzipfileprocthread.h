#pragma once
// Unpacking ZIP archives into a folder on a job thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Network/JobThread.h"

namespace kor {

// The state of an extraction job, as its completion and the core's polling read it.
enum class ExtractState : int32_t { Pending = 0, Done = 1, Failed = 2 };
// What the job's result slot holds, as the core reads it.
enum class ExtractSlot : int32_t { Started = 0, Finished = 1 };
// The only nMode that does anything.
constexpr int32_t kExtractMode = 2;

struct CompressFileStruct {
    std::string sSrcFile;
    std::string sDstFolder;
    std::atomic<int32_t>* pnResult = nullptr; // an ExtractSlot value
    int32_t nMode = kExtractMode;             // anything else makes the job do nothing
};

// The entry name with drive prefixes, leading separators and parent-folder segments removed,
// separators as "\"; empty when nothing safe is left (or the name is a device name).
std::string SafeEntryName(const std::string& name);

// An entry name as UTF-8: as stored when the archive marks it UTF-8, otherwise read in the OEM
// code page as Windows reads such archives. False when the bytes are not text in that page.
bool DecodeEntryName(const std::string& raw, bool markedUtf8, uint32_t oemCodePage, std::string& out);

class ZipFileProc {
public:
    using Completion = std::function<void(ExtractState state)>;

    // The completion runs through completions (the main thread's queue unless told otherwise).
    ZipFileProc(const CompressFileStruct& job, Completion onDone,
                MainThreadQueue* completions = &MainThread());
    // Asks the extraction to stop and waits for it (never from the job's own thread).
    ~ZipFileProc() = default;
    ZipFileProc(const ZipFileProc&) = delete;
    ZipFileProc& operator=(const ZipFileProc&) = delete;

    bool Start();
    // Asks a running extraction to stop before its next entry; it then ends as failed.
    void Terminate() { m_thread.RequestStop(); }
    void WaitFor() { m_thread.Wait(); }
    // Pending until the extraction finished, Done afterwards, Failed when the archive or an
    // entry failed; a missing archive stays Pending.
    ExtractState State() const { return m_nState; }

private:
    void Execute();
    bool Extract();
    void SetSlot(ExtractSlot value);

    CompressFileStruct m_job;
    Completion m_onDone;
    std::atomic<ExtractState> m_nState{ExtractState::Pending};
    JobThread m_thread; // last: it ends before the members the work uses go away
};

} // namespace kor
