#pragma once
// Unpacking ZIP archives into a folder on a job thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace kor {

struct CompressFileStruct {
    std::string sSrcFile;
    std::string sDstFolder;
    std::atomic<int32_t>* pnResult = nullptr;  // 0 when the job starts, 1 when it finished
    int32_t nMode = 2;                          // 2 extracts; anything else does nothing
};

// The entry name with drive prefixes, leading separators and parent-folder segments removed,
// separators as "\"; empty when nothing safe is left (or the name is a device name).
std::string SafeEntryName(const std::string& name);

// An entry name as UTF-8: as stored when the archive marks it UTF-8, otherwise read in the OEM
// code page as Windows reads such archives. False when the bytes are not text in that page.
bool DecodeEntryName(const std::string& raw, bool markedUtf8, uint32_t oemCodePage, std::string& out);

class ZipFileProc {
public:
    using Completion = std::function<void(int32_t state)>;

    ZipFileProc(const CompressFileStruct& job, Completion onDone);
    ~ZipFileProc();
    ZipFileProc(const ZipFileProc&) = delete;
    ZipFileProc& operator=(const ZipFileProc&) = delete;

    void Start();
    void Terminate() { m_terminated = true; }
    void WaitFor();
    // 0 until the extraction finished, 1 afterwards, 2 when the archive or an entry failed.
    int32_t State() const { return m_nState; }

private:
    void Execute();
    bool Extract();

    CompressFileStruct m_job;
    Completion m_onDone;
    std::atomic<int32_t> m_nState{0};
    std::atomic<bool> m_terminated{false};
    std::thread m_thread;
};

}  // namespace kor
