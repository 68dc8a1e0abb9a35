#pragma once
// Files with Windows path semantics: "C:\a\b", relative paths against the current folder,
// names compared without regard to case.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kor {

struct DirEntry {
    std::string name; // file name only
    bool isFolder = false;
    uint64_t size = 0;
};

// Modification time as local wall-clock time (as archives keep it) and Windows attribute bits.
struct FileStamp {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    uint32_t attributes = 0; // FILE_ATTRIBUTE_* bits; 0 leaves the attributes alone
};

// Sequential reading of one open file, for files too large to hold whole.
class IFileReader {
public:
    virtual ~IFileReader() = default;
    // Bytes read into buffer; 0 at the end of the file, -1 on failure.
    virtual int64_t Read(void* buffer, size_t size) = 0;
    // Moves to a byte offset from the start (past the end is allowed: reads then give 0); false
    // where the reader cannot seek.
    virtual bool Seek(uint64_t offset) { return false; }
    // Size of the open file; -1 where unknown.
    virtual int64_t Size() { return -1; }
};

// Writing one open file in pieces, so that no caller has to hold a large file whole.
class IFileWriter {
public:
    virtual ~IFileWriter() = default;
    // Writes every byte or fails; after a failure the writer stays failed.
    virtual bool Write(const void* data, size_t size) = 0;
    // Flushes and closes; false when anything written was lost. Later writes fail.
    virtual bool Close() = 0;
};

// WOW64 file-system redirection held off for the calling thread; ending the guard turns it back
// on. An empty guard (false) means it could not be switched off.
class RedirectionOff {
public:
    RedirectionOff() = default;
    explicit RedirectionOff(std::function<void()> restore) : m_restore(std::move(restore)) {}
    RedirectionOff(RedirectionOff&& other) noexcept : m_restore(std::exchange(other.m_restore, nullptr)) {}
    RedirectionOff& operator=(RedirectionOff&& other) noexcept {
        if (this != &other) {
            Restore();
            m_restore = std::exchange(other.m_restore, nullptr);
        }
        return *this;
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;
    ~RedirectionOff() { Restore(); }
    explicit operator bool() const { return static_cast<bool>(m_restore); }

private:
    void Restore() {
        if (auto restore = std::exchange(m_restore, nullptr)) restore();
    }
    std::function<void()> m_restore;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;
    virtual bool FileExists(const std::string& path) = 0;
    virtual bool FolderExists(const std::string& path) = 0;
    // Reads the whole file; fails for a folder, a missing file or one larger than maxBytes.
    virtual bool ReadFile(const std::string& path, std::string& out, uint64_t maxBytes = UINT64_MAX) = 0;
    // Opens an existing file for reading in pieces; null for a folder, a missing file, or where
    // unsupported.
    virtual std::unique_ptr<IFileReader> OpenRead(const std::string& path) { return nullptr; }
    virtual bool WriteFile(const std::string& path, std::string_view data) = 0;
    // Opens a file for writing in pieces: created anew (an existing one is emptied), or with
    // append its end. Null when it cannot be opened (a missing folder is not made).
    virtual std::unique_ptr<IFileWriter> OpenWrite(const std::string& path, bool append) { return nullptr; }
    // Clears the read-only, hidden and system bits of an existing file, which stop it from being
    // written over; true when none is left set (also for a missing file).
    virtual bool ClearBlockingAttributes(const std::string& path) { return true; }
    virtual bool AppendFile(const std::string& path, std::string_view data) = 0;
    virtual bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    // Moves the file from over to, replacing an existing one, in one step; on failure (a read-only
    // target, a refused folder) both files are left as they were.
    virtual bool ReplaceFile(const std::string& from, const std::string& to) = 0;
    virtual bool DeleteFolderTree(const std::string& path) = 0;
    // Creates the folder and every missing parent; true when it exists afterwards.
    virtual bool CreateFolders(const std::string& path) = 0;
    virtual bool ListFolder(const std::string& path, std::vector<DirEntry>& out) = 0;
    // -1 when the file is missing.
    virtual int64_t FileSize(const std::string& path) = 0;
    // Absolute, with a trailing backslash.
    virtual std::string CurrentFolder() = 0;
    virtual bool SetCurrentFolder(const std::string& path) = 0;
    // Applies time and attributes to an existing file or folder; false where unsupported.
    virtual bool SetFileStamp(const std::string& path, const FileStamp& stamp) { return false; }
    // Local modification time and every attribute bit of an existing file or folder.
    virtual bool GetFileStamp(const std::string& path, FileStamp& out) { return false; }
    // Lets the calling thread see the real system folder from a 32-bit process on 64-bit Windows
    // while the guard lives; empty where the switch is missing or fails.
    virtual RedirectionOff DisableRedirection() { return {}; }
};

} // namespace kor
