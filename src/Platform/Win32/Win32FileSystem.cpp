// Files through the wide Win32 calls; paths are passed through as given, so relative paths
// resolve against the process's current folder and both separators work.
#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "Module/Utility/Log.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Both slash forms count, since the wide calls accept either one.
bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Appends a backslash unless the path is empty or already ends in a separator. An empty path stays
// empty, and "C:\a" becomes "C:\a\".
std::wstring WithSeparator(std::wstring path) {
    if (!path.empty() && !IsSeparator(path.back())) path += L'\\';
    return path;
}

// Length of the root that cannot be created: "C:\", "\\server\share\", "\\?\C:\", or none.
size_t RootLength(const std::wstring& p) {
    size_t i = 0;
    // A "\\?\" prefix is skipped first, so "\\?\C:\x" gives 4 + 3 = 7.
    if (p.rfind(L"\\\\?\\", 0) == 0) i = 4;
    // "C:\x" gives 3, while the drive-relative "C:x" gives 2.
    if (p.size() >= i + 2 && p[i + 1] == L':') {
        i += 2;
        return (i < p.size() && IsSeparator(p[i])) ? i + 1 : i;
    }
    // Taken only without the long prefix. "\\srv\share\dir" gives 12, the index just past the
    // separator after the share, and "\\srv" alone gives 4.
    if (i == 0 && p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        // Server and share names are part of the root.
        size_t pos = 2;
        for (int part = 0; part < 2 && pos < p.size(); ++part) {
            while (pos < p.size() && !IsSeparator(p[pos]))
                ++pos;
            if (pos < p.size()) ++pos;
        }
        return pos;
    }
    // A lone leading separator is the root of the current drive, with length 1; a relative path
    // has no root.
    return (!p.empty() && IsSeparator(p[0])) ? 1 : 0;
}

// Gives INVALID_FILE_ATTRIBUTES when the path cannot be queried, and callers treat that as absent.
DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(ToWide(path).c_str());
}

// Writes in chunks of at most 1 GiB so each count fits a DWORD. A write that reports zero bytes
// ends with false instead of looping forever, and earlier chunks may already be written by then.
bool WriteAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(h, data.data(), chunk, &written, nullptr) || written == 0) return false;
        data.remove_prefix(written);
    }
    return true;
}

// Opens with the given access and disposition and lets others only read meanwhile. Open and write
// failures are each logged under their API name and return false.
bool WriteWith(const std::string& path, std::string_view data, DWORD access, DWORD disposition) {
    UniqueHandle h(CreateFileW(ToWide(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        LogApiError("CreateFileW", path, GetLastError());
        return false;
    }
    if (!WriteAll(h.Get(), data)) {
        LogApiError("WriteFile", path, GetLastError());
        return false;
    }
    return true;
}

// The path the system reached through the handle ("\\?\C:\..."); empty when it cannot tell.
std::wstring FinalPath(HANDLE h) {
    constexpr DWORD kForm = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    // The first attempt uses MAX_PATH. When that is too small, the call returns the size needed
    // including the terminator, so the buffer grows to it and the call repeats. On success the
    // return excludes the terminator, so n below the size means the text fit.
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), kForm);
    if (n >= path.size()) {
        path.resize(n);
        n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), kForm);
    }
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return path;
}

std::wstring FinalPathOf(const std::wstring& path, DWORD flags) {
    // Opens only for attribute reads with full sharing, so other opens are not disturbed. Backup
    // semantics let a folder open too. flags adds FILE_FLAG_OPEN_REPARSE_POINT when the link
    // itself should be reached. A path that cannot be opened gives an empty string.
    UniqueHandle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    return h ? FinalPath(h.Get()) : std::wstring();
}

// Wine opens a symbolic link of the host as what it points at, whatever the open flags ask, and a
// delete through the link's name removes that target (a file, or an empty folder) and leaves the
// link. Such a name shows by its handle ending elsewhere than under its own name in its own
// folder, whose final path is given; Windows opens the link itself and never ends elsewhere.
bool LeadsElsewhere(const std::wstring& folderFinal, const std::wstring& path, const std::wstring& name) {
    std::wstring reached = FinalPathOf(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (folderFinal.empty() || reached.empty()) return false; // unknown: the delete itself decides
    // The comparison is ordinal and ignores case. For example, folder "\\?\C:\t" and name "a"
    // expect "\\?\C:\t\a".
    std::wstring expected = WithSeparator(folderFinal) + name;
    return CompareStringOrdinal(reached.c_str(), static_cast<int>(reached.size()), expected.c_str(),
                                static_cast<int>(expected.size()), TRUE) != CSTR_EQUAL;
}

// The same for a single path, whose name may be given short or in any case.
bool LeadsElsewhere(const std::wstring& path) {
    // The path is made absolute so the folder and the name can be cut apart. The sizing call
    // counts the terminator and the filling call does not, so n below the size marks success.
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = n ? GetFullPathNameW(path.c_str(), n, full.data(), nullptr) : 0;
    if (n == 0 || n >= full.size()) return false;
    full.resize(n);
    // Only a short name holds a tilde; the look-up of long names costs a folder search a level.
    if (full.find(L'~') != std::wstring::npos) {
        n = GetLongPathNameW(full.c_str(), nullptr, 0);
        std::wstring longPath(n, L'\0');
        n = n ? GetLongPathNameW(full.c_str(), longPath.data(), n) : 0;
        if (n > 0 && n < longPath.size()) {
            longPath.resize(n);
            full = longPath;
        }
    }
    // Trailing separators above the root are dropped so the last part is the name itself:
    // "C:\t\a\" becomes "C:\t\a".
    while (full.size() > RootLength(full) && IsSeparator(full.back()))
        full.pop_back();
    size_t cut = full.find_last_of(L"\\/");
    // A root, or a path with nothing after its last separator, has no name to test and returns
    // false.
    if (cut == std::wstring::npos || cut + 1 >= full.size() || full.size() <= RootLength(full)) return false;
    // The parent keeps its separator, so a drive root stays "C:\" and does not become the
    // drive-relative "C:".
    return LeadsElsewhere(FinalPathOf(full.substr(0, cut + 1), 0), full, full.substr(cut + 1));
}

// True means the caller must not delete; the refusal is logged with the path.
bool RefuseElsewhere(const std::wstring& path) {
    if (!LeadsElsewhere(path)) return false;
    LogLine("Not deleted, the name leads elsewhere: " + FromWide(path));
    return true;
}

// A tree to delete may hold read-only entries (archives carry the attribute), which the delete
// calls refuse.
void ClearReadOnly(const std::wstring& path, DWORD attributes) {
    // Removes only the read-only bit and keeps the others. An unreadable attribute value skips the
    // step, and a failure is ignored, which leaves the delete itself to fail.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Removes the folder's content and the folder. A junction or folder link is removed itself,
// never followed: its target belongs to someone else.
bool RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    UniqueFindHandle find(FindFirstFileW((WithSeparator(folder) + L"*").c_str(), &fd));
    // Resolved once, so every entry is compared against the same folder path.
    const std::wstring folderFinal = FinalPathOf(folder, 0);
    bool ok = true;
    if (find) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring full = WithSeparator(folder) + name;
            bool isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            bool isLink = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // Only links and files are checked here; a plain folder is entered and its own entries
            // are checked there. A refused entry is skipped and turns ok false, and its folder
            // then stays because it is not empty.
            if ((isLink || !isFolder) && LeadsElsewhere(folderFinal, full, name)) {
                LogLine("Not deleted, the name leads elsewhere: " + FromWide(full));
                ok = false;
                continue;
            }
            ClearReadOnly(full, fd.dwFileAttributes);
            // Each failed removal turns ok false, but the walk goes on so as much as possible is
            // removed.
            if (isFolder && !isLink)
                ok = RemoveTree(full) && ok;
            else if (isFolder)
                ok = RemoveDirectoryW(full.c_str()) && ok;
            else
                ok = DeleteFileW(full.c_str()) && ok;
        } while (FindNextFileW(find.Get(), &fd));
    }
    // The search handle is closed before the folder itself is removed, because an open search on
    // it can make the removal fail.
    find.Reset();
    ClearReadOnly(folder, GetFileAttributesW(folder.c_str()));
    return RemoveDirectoryW(folder.c_str()) && ok;
}

// Reads through an owned handle in chunks, seeking only from the start of the file.
class Win32FileReader final : public IFileReader {
public:
    explicit Win32FileReader(UniqueHandle h) : m_h(std::move(h)) {}
    // Reads at most 1 GiB per call so the count fits a DWORD. Returns the bytes read, 0 at end of
    // file, or -1 on failure, so callers loop for more.
    int64_t Read(void* buffer, size_t size) override {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(m_h.Get(), buffer, chunk, &got, nullptr)) return -1;
        return got;
    }
    bool Seek(uint64_t offset) override {
        LARGE_INTEGER to{};
        to.QuadPart = static_cast<LONGLONG>(offset);
        // Offsets above INT64_MAX are refused because they would turn negative as a LONGLONG.
        return offset <= static_cast<uint64_t>(INT64_MAX) &&
               SetFilePointerEx(m_h.Get(), to, nullptr, FILE_BEGIN);
    }
    // Returns -1 when the size cannot be read.
    int64_t Size() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(m_h.Get(), &size) ? static_cast<int64_t>(size.QuadPart) : -1;
    }

private:
    UniqueHandle m_h;
};

// After the first failed write the handle is closed and dropped, so later Write and Close return
// false without touching the file. Close releases the handle before closing it, so it is never
// closed twice and a second Close returns false.
class Win32FileWriter final : public IFileWriter {
public:
    Win32FileWriter(UniqueHandle h, std::string path) : m_h(std::move(h)), m_path(std::move(path)) {}
    bool Write(const void* data, size_t size) override {
        if (!m_h) return false;
        if (WriteAll(m_h.Get(), std::string_view(static_cast<const char*>(data), size))) return true;
        LogApiError("WriteFile", m_path, GetLastError());
        m_h.Reset();
        return false;
    }
    bool Close() override {
        if (!m_h) return false;
        if (CloseHandle(m_h.Release())) return true;
        LogApiError("CloseHandle", m_path, GetLastError());
        return false;
    }

private:
    UniqueHandle m_h;
    std::string m_path;
};

class Win32FileSystem final : public IFileSystem {
public:
    // A path that cannot be queried counts as absent, and a folder is never reported as a file.
    bool FileExists(const std::string& path) override {
        DWORD a = Attributes(path);
        return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool FolderExists(const std::string& path) override {
        DWORD a = Attributes(path);
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }

    // maxBytes caps the size up front: a larger file fails before anything is read. Every false
    // return leaves out empty. Reads go in chunks of up to 1 GiB, and out ends at the bytes
    // actually read, so a file that shrank gives its shorter content and still succeeds.
    bool ReadFile(const std::string& path, std::string& out, uint64_t maxBytes) override {
        out.clear();
        // A folder cannot be opened without backup semantics, so it fails here like a missing file.
        UniqueHandle h(CreateFileW(ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) return false;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(h.Get(), &size) || static_cast<uint64_t>(size.QuadPart) > maxBytes ||
            static_cast<uint64_t>(size.QuadPart) > out.max_size()) {
            return false;
        }
        out.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (done < out.size()) {
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 30));
            DWORD got = 0;
            // A read failure is logged and clears out.
            if (!::ReadFile(h.Get(), out.data() + done, chunk, &got, nullptr)) {
                LogApiError("ReadFile", path, GetLastError());
                out.clear();
                return false;
            }
            if (got == 0) break; // the file shrank while we read it
            done += got;
        }
        out.resize(done);
        return true;
    }

    // Uses the same full sharing as ReadFile, so files others hold open for writing or deleting
    // still open. The sequential-scan flag hints that the file is read front to back. Failure
    // gives nullptr without logging.
    std::unique_ptr<IFileReader> OpenRead(const std::string& path) override {
        UniqueHandle h(CreateFileW(ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!h) return nullptr;
        return std::make_unique<Win32FileReader>(std::move(h));
    }

    // CREATE_ALWAYS creates the file or truncates an existing one.
    bool WriteFile(const std::string& path, std::string_view data) override {
        return WriteWith(path, data, GENERIC_WRITE, CREATE_ALWAYS);
    }

    // FILE_APPEND_DATA writes at the end, and OPEN_ALWAYS creates the file when it is absent.
    bool AppendFile(const std::string& path, std::string_view data) override {
        return WriteWith(path, data, FILE_APPEND_DATA, OPEN_ALWAYS);
    }

    // The same open rules as WriteFile and AppendFile, chosen by append. The path is kept only for
    // log messages.
    std::unique_ptr<IFileWriter> OpenWrite(const std::string& path, bool append) override {
        UniqueHandle h(CreateFileW(ToWide(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                                   FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!h) {
            LogApiError("CreateFileW", path, GetLastError());
            return nullptr;
        }
        return std::make_unique<Win32FileWriter>(std::move(h), path);
    }

    // A missing path, or one with no blocking bit, counts as success with nothing changed. When
    // clearing the bits leaves nothing, FILE_ATTRIBUTE_NORMAL is set instead: READONLY|ARCHIVE
    // becomes ARCHIVE, and READONLY alone becomes NORMAL.
    bool ClearBlockingAttributes(const std::string& path) override {
        constexpr DWORD kBlocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        std::wstring w = ToWide(path);
        DWORD attributes = GetFileAttributesW(w.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & kBlocking)) return true;
        DWORD rest = attributes & ~kBlocking;
        if (SetFileAttributesW(w.c_str(), rest ? rest : FILE_ATTRIBUTE_NORMAL)) return true;
        LogApiError("SetFileAttributesW", path, GetLastError());
        return false;
    }

    // failIfExists maps straight to the Win32 flag, and a failure is logged with both paths.
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
        if (CopyFileW(ToWide(from).c_str(), ToWide(to).c_str(), failIfExists ? TRUE : FALSE)) return true;
        LogApiError("CopyFileW", from + " -> " + to, GetLastError());
        return false;
    }

    // Refused without deleting when the name resolves elsewhere; otherwise a plain DeleteFileW
    // whose failure is not logged.
    bool DeleteFile(const std::string& path) override {
        std::wstring w = ToWide(path);
        return !RefuseElsewhere(w) && DeleteFileW(w.c_str()) != 0;
    }

    bool MoveReplacing(const std::string& from, const std::string& to) override {
        // Windows refuses to replace a read-only file; said here so that every system refuses.
        const DWORD target = Attributes(to);
        if (target != INVALID_FILE_ATTRIBUTES && (target & FILE_ATTRIBUTE_READONLY)) {
            LogApiError("MoveFileExW", from + " -> " + to, ERROR_ACCESS_DENIED);
            return false;
        }
        // REPLACE_EXISTING lets the move overwrite the target, and WRITE_THROUGH makes the call
        // return only after the move is flushed to disk.
        if (MoveFileExW(ToWide(from).c_str(), ToWide(to).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        LogApiError("MoveFileExW", from + " -> " + to, GetLastError());
        return false;
    }

    bool DeleteFolderTree(const std::string& path) override {
        if (path.empty()) return false;
        // Resolved first: ".", "\\" or "..\.." may name a root as well.
        std::wstring w = ToWide(path);
        // Two-call sizing: the first call counts the terminator and the second does not.
        DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
        if (n == 0) return false;
        std::wstring full(n, L'\0');
        n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
        if (n == 0 || n >= full.size()) return false;
        full.resize(n);
        w = full;
        // Trailing separators above the root are trimmed so "C:\t\" becomes "C:\t" while "C:\"
        // stays whole for the root test.
        while (w.size() > RootLength(w) && IsSeparator(w.back()))
            w.pop_back();
        // Never a drive or share root.
        if (w.size() <= RootLength(w) || !FolderExists(path)) return false;
        // A junction or folder link named itself goes alone; its target is not emptied.
        DWORD attributes = GetFileAttributesW(w.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            if (RefuseElsewhere(w)) return false;
            if (RemoveDirectoryW(w.c_str())) return true;
            LogApiError("RemoveDirectoryW", path, GetLastError());
            return false;
        }
        // Whatever RemoveTree could not remove, including refused entries, stays in place while
        // the rest is gone.
        if (RemoveTree(w)) return true;
        LogApiError("RemoveDirectoryW", path, GetLastError());
        return false;
    }

    // Visits each separator past the root, and the end of the string, creating every missing
    // prefix in order. For example, "C:\a\b" handles "C:\a" and then "C:\a\b". An existing prefix
    // of any kind is skipped, and the final check is whether the whole path is now a folder, so a
    // file in the way yields false.
    bool CreateFolders(const std::string& path) override {
        std::wstring w = ToWide(path);
        for (size_t i = RootLength(w); i <= w.size(); ++i) {
            if (i < w.size() && !IsSeparator(w[i])) continue;
            if (i == 0 || IsSeparator(w[i - 1])) continue; // doubled separator
            std::wstring part = w.substr(0, i);
            DWORD a = GetFileAttributesW(part.c_str());
            if (a != INVALID_FILE_ATTRIBUTES) continue;
            // ERROR_ALREADY_EXISTS is tolerated, so a prefix created by someone else in the
            // meantime is no failure.
            if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                LogApiError("CreateDirectoryW", FromWide(part), GetLastError());
                return false;
            }
        }
        return FolderExists(path);
    }

    // Fails for a missing folder. Entries come in the order the search returns them, without "."
    // and "..", and folders get size 0.
    bool ListFolder(const std::string& path, std::vector<DirEntry>& out) override {
        out.clear();
        if (!FolderExists(path)) return false;
        WIN32_FIND_DATAW fd;
        UniqueFindHandle find(FindFirstFileW((WithSeparator(ToWide(path)) + L"*").c_str(), &fd));
        if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND; // an empty drive root
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            DirEntry e;
            e.name = FromWide(name);
            e.isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Joins the two size halves into one 64-bit value.
            e.size = e.isFolder ? 0 : (static_cast<uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
            out.push_back(std::move(e));
        } while (FindNextFileW(find.Get(), &fd));
        return true;
    }

    // Returns -1 for a missing path and for a folder.
    int64_t FileSize(const std::string& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
        return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }

    std::string CurrentFolder() override {
        // The first call counts the terminator and the second does not, so the buffer is trimmed
        // to the second count. The result then gets a trailing separator, as in "C:\work\".
        DWORD n = GetCurrentDirectoryW(0, nullptr);
        if (n == 0) return {};
        std::wstring buf(n, L'\0');
        n = GetCurrentDirectoryW(n, buf.data());
        buf.resize(n);
        return FromWide(WithSeparator(buf));
    }

    // The stamp is local wall-clock time and is converted to UTC under the zone rules of its own
    // date. Only the last-write time is set, and the handle is closed before the attributes are
    // applied. Only the kSettable bits of stamp.attributes are used, and a stamp with none of them
    // leaves the attributes as they are.
    bool SetFileStamp(const std::string& path, const FileStamp& stamp) override {
        SYSTEMTIME local{};
        local.wYear = static_cast<WORD>(stamp.year);
        local.wMonth = static_cast<WORD>(stamp.month);
        local.wDay = static_cast<WORD>(stamp.day);
        local.wHour = static_cast<WORD>(stamp.hour);
        local.wMinute = static_cast<WORD>(stamp.minute);
        local.wSecond = static_cast<WORD>(stamp.second);
        // The zone rules of that date, not today's daylight-saving offset.
        SYSTEMTIME utc{};
        FILETIME written{};
        if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &written))
            return false;
        std::wstring w = ToWide(path);
        // Backup semantics let the same call open a folder.
        UniqueHandle h(CreateFileW(w.c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h) return false;
        // The creation and access times stay as they are.
        bool ok = SetFileTime(h.Get(), nullptr, nullptr, &written) != 0;
        h.Reset();
        constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL |
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (DWORD attributes = stamp.attributes & kSettable)
            ok = SetFileAttributesW(w.c_str(), attributes) && ok;
        if (!ok) LogApiError("SetFileTime/SetFileAttributesW", path, GetLastError());
        return ok;
    }

    // The reverse of SetFileStamp: the last-write time in local time of its own date, plus every
    // attribute bit as read, including bits that SetFileStamp would not set back.
    bool GetFileStamp(const std::string& path, FileStamp& out) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &data)) return false;
        SYSTEMTIME utc{}, local{};
        if (!FileTimeToSystemTime(&data.ftLastWriteTime, &utc) ||
            !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
            return false;
        out = FileStamp{local.wYear,   local.wMonth,  local.wDay,           local.wHour,
                        local.wMinute, local.wSecond, data.dwFileAttributes};
        return true;
    }

    // Changes the process-wide current folder that relative paths resolve against; a failure is
    // logged.
    bool SetCurrentFolder(const std::string& path) override {
        if (SetCurrentDirectoryW(ToWide(path).c_str())) return true;
        LogApiError("SetCurrentDirectoryW", path, GetLastError());
        return false;
    }

    // Looked up by name: Windows without WOW64 may lack the calls. Only a 32-bit process is ever
    // redirected; a 64-bit one already sees the real system folder (and the call fails there).
    RedirectionOff DisableRedirection() override {
#ifdef _WIN64
        // A 64-bit build has nothing to undo, so the action is empty.
        return RedirectionOff([]{});
#else
        using DisableFn = BOOL(WINAPI*)(PVOID*);
        using RevertFn = BOOL(WINAPI*)(PVOID);
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        auto disable = kernel ? reinterpret_cast<DisableFn>(reinterpret_cast<void*>(
                                    GetProcAddress(kernel, "Wow64DisableWow64FsRedirection")))
                              : nullptr;
        auto revert = kernel ? reinterpret_cast<RevertFn>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "Wow64RevertWow64FsRedirection")))
                             : nullptr;
        // A missing function gives a default RedirectionOff without logging.
        if (!disable || !revert) return {};
        PVOID previous = nullptr;
        if (!disable(&previous)) {
            LogApiError("Wow64DisableWow64FsRedirection", "", GetLastError());
            return {};
        }
        // The action keeps the value saved by the disable call and passes it to the revert call; a
        // failed revert is only logged.
        return RedirectionOff([revert, previous] {
            if (!revert(previous)) LogApiError("Wow64RevertWow64FsRedirection", "", GetLastError());
        });
#endif
    }
};

} // namespace

std::unique_ptr<IFileSystem> MakeWin32FileSystem() {
    return std::make_unique<Win32FileSystem>();
}

} // namespace kor
