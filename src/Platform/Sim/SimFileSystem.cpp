/*
 * Maps Windows paths onto private host folders and carries out file operations there. Resolve
 * makes a path absolute against the current folder with AbsoluteWindowsPath, picks a fence folder
 * (<root>/<letter>, a mount's folder, or <root>/unc), then walks each name with Step while
 * StaysInside keeps symbolic links within that fence. Operations that change things refuse
 * read-only mounts, most through WritableHostPath, and they and ReadFile first ask m_faults
 * whether to fail on purpose. Windows attribute bits exist only in m_attributes, keyed by
 * AttributeKey. They share m_lock with the current folder and the per-thread redirection counts.
 */
#include "Platform/Sim/SimFileSystem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Sim/SimPaths.h"

namespace fs = std::filesystem;

namespace kor {
namespace {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

char Lower(char c) {
    // The cast through unsigned char keeps std::tolower defined for bytes above 127, which a plain
    // char would pass as negative.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Appends one component, matching an existing entry without regard to case.
fs::path Step(const fs::path& base, const std::string& name) {
    // The exact name is tried first, so the folder is scanned only on a miss; symlink_status
    // counts a dangling link as existing, so it is not passed over for a case match.
    fs::path exact = base / name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    // On a scan error or no match the name is kept as written, so a missing component still gives
    // a path to create; when entries differ only in case, the first one the iterator yields wins.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualsNoCase(entry, name)) return it->path();
    }
    return exact;
}

// A symbolic link may only lead to a place inside the fence; a dangling one leads nowhere.
bool StaysInside(const fs::path& host, const fs::path& fence) {
    std::error_code ec;
    // Plain entries always pass. Resolve calls this after every step, so only the link just
    // reached is judged.
    if (!fs::is_symlink(fs::symlink_status(host, ec))) return true;
    // canonical fails on a dangling link, which then counts as leading outside.
    fs::path target = fs::canonical(host, ec);
    if (ec) return false;
    // weakly_canonical lets the fence itself be reached through links, or not exist yet.
    fs::path inside = fs::weakly_canonical(fence, ec);
    if (ec) return false;
    // A fence with a trailing separator ends in an empty filename; dropping it keeps the component
    // prefix test working, e.g. /r/c/ becomes /r/c.
    if (inside.filename().empty()) inside = inside.parent_path();
    // Component-wise prefix test: fence /r/c admits /r/c/x but not /r/cd/x.
    return std::mismatch(inside.begin(), inside.end(), target.begin(), target.end()).first == inside.end();
}

// Attribute bits are kept by the host path without a trailing separator.
std::string AttributeKey(const std::string& host) {
    // "C:\a\" resolves to .../a/ and "C:\a" to .../a; normalizing and trimming gives both one key,
    // while size > 1 keeps a lone "/".
    std::string key = fs::path(host).lexically_normal().string();
    while (key.size() > 1 && IsSep(key.back()))
        key.pop_back();
    return key;
}

// A name with a trailing separator never names a file, also on hosts that would ignore it.
bool IsFile(const std::string& host) {
    std::error_code ec;
    // An empty host (a failed Resolve or refused write) is never a file, so callers that skip the
    // emptiness check still fail.
    return !host.empty() && host.back() != '/' && fs::is_regular_file(host, ec);
}

} // namespace

SimFileSystem::SimFileSystem(std::string root, std::string currentFolder, std::vector<SimMount> mounts)
    : m_root(std::move(root)), m_mounts(std::move(mounts)) {
    WindowsPlace current;
    // An empty or unusable current folder falls back to "C:\", so m_current always holds an
    // absolute folder.
    bool valid = AbsoluteWindowsPath(currentFolder.empty() ? "C:\\" : currentFolder, "C:\\", current);
    m_current = valid ? current.FolderText() : "C:\\";
}

SimFileSystem::Place SimFileSystem::Resolve(const std::string& path) {
    WindowsPlace where;
    // A relative path is made absolute against CurrentFolder, which takes m_lock, so Resolve
    // itself holds no lock.
    if (!AbsoluteWindowsPath(path, CurrentFolder(), where)) {
        LogLine("Sim: no such place on this machine: " + path);
        return {};
    }
    Place place;
    fs::path fence;
    std::vector<std::string> names;
    if (where.drive) {
        // The letter is lower-cased: "C:\x" and "c:\x" both land in <root>/c.
        fence = fs::path(m_root) / std::string(1, Lower(where.drive));
        // The loop does not stop at a match, so a later mount for the same letter overrides an
        // earlier one, and its readOnly flag is the one kept; unmounted drives are writable.
        for (const SimMount& mount : m_mounts) {
            if (Lower(mount.drive) == Lower(where.drive)) {
                fence = fs::path(mount.folder);
                place.readOnly = mount.readOnly;
            }
        }
    } else {
        fence = fs::path(m_root) / "unc";
        // Server and share become the first two names, so they are matched without regard to case,
        // and the whole unc folder is the fence.
        names = {where.server, where.share};
    }
    names.insert(names.end(), where.names.begin(), where.names.end());
    fs::path host = fence;
    // Checking after every step stops a link in the middle from carrying the later names outside,
    // e.g. "C:\a\b" fails at a when a points out of <root>/c.
    for (const std::string& name : names) {
        host = Step(host, name);
        if (!StaysInside(host, fence)) {
            LogLine("Sim: a link leads out of the machine: " + path);
            return {};
        }
    }
    // Only names after the drive or share count, so "\\srv\share" is a root just as "C:\" is.
    place.isRoot = where.names.empty();
    place.host = host.string();
    // "name\" names a folder only, as on Windows.
    if (where.trailingSeparator && place.host.back() != '/') place.host += '/';
    // Returns the default Place, with an empty host, only through the two failures above.
    return place;
}

std::string SimFileSystem::HostPath(const std::string& path) {
    return Resolve(path).host;
}

std::string SimFileSystem::WritableHostPath(const std::string& path, const char* what) {
    // A failed Resolve also gives an empty host with readOnly false, so callers see emptiness in
    // both cases.
    Place place = Resolve(path);
    if (place.readOnly) {
        LogLine(std::string("Sim: ") + what + " refused on a read-only drive: " + path);
        return {};
    }
    return place.host;
}

bool SimFileSystem::FileExists(const std::string& path) {
    return IsFile(HostPath(path));
}

bool SimFileSystem::FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(HostPath(path), ec);
}

bool SimFileSystem::ReadFile(const std::string& path, std::string& out, uint64_t maxBytes) {
    // The fault check comes before resolving, so an injected failure hits even paths that do not
    // exist.
    if (m_faults.ShouldFail(SimOp::FileRead, path)) return false;
    std::string host = HostPath(path);
    std::error_code ec;
    if (!IsFile(host)) return false;
    auto size = fs::file_size(host, ec);
    // A file larger than maxBytes is refused whole, not read truncated.
    if (ec || size > maxBytes) return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    out.assign(static_cast<size_t>(size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(size));
    // Trimming to gcount covers a file that shrank between the size query and the read.
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

namespace {
class HostFileReader final : public IFileReader {
public:
    explicit HostFileReader(const std::string& host) : m_host(host), m_in(host, std::ios::binary) {}
    bool IsOpen() const { return m_in.is_open(); }
    int64_t Read(void* buffer, size_t size) override {
        // Once the stream is bad, every read reports -1.
        if (m_in.bad()) return -1;
        m_in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
        // A read that reaches the end sets eof and fail but not bad, so it returns the short count
        // (0 at the end) rather than an error.
        return m_in.bad() ? -1 : static_cast<int64_t>(m_in.gcount());
    }
    bool Seek(uint64_t offset) override {
        // An offset above INT64_MAX cannot be a streamoff.
        if (m_in.bad() || offset > static_cast<uint64_t>(INT64_MAX)) return false;
        // Clearing eof and fail left by a read at the end lets seeking work again.
        m_in.clear();
        return static_cast<bool>(m_in.seekg(static_cast<std::streamoff>(offset)));
    }
    int64_t Size() override {
        std::error_code ec;
        // The size is asked of the host by path each time, not of the open stream.
        auto size = fs::file_size(m_host, ec);
        return ec ? -1 : static_cast<int64_t>(size);
    }

private:
    std::string m_host;
    std::ifstream m_in;
};
} // namespace

std::unique_ptr<IFileReader> SimFileSystem::OpenRead(const std::string& path) {
    std::string host = HostPath(path);
    // Missing paths and folders give null before any stream is opened.
    if (!IsFile(host)) return nullptr;
    auto reader = std::make_unique<HostFileReader>(host);
    if (!reader->IsOpen()) return nullptr;
    return reader;
}

bool SimFileSystem::WriteFile(const std::string& path, std::string_view data) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::string host = WritableHostPath(path, "write");
    // replacing is true: a read-only, hidden or system file refuses being truncated.
    if (host.empty() || WriteRefused(host, true)) return false;
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool SimFileSystem::AppendFile(const std::string& path, std::string_view data) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::string host = WritableHostPath(path, "write");
    // replacing is false: only a read-only file refuses an append.
    if (host.empty() || WriteRefused(host, false)) return false;
    std::ofstream out(host, std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool SimFileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    // The source is checked as a read and the target as a write.
    if (m_faults.ShouldFail(SimOp::FileRead, from) || m_faults.ShouldFail(SimOp::FileWrite, to)) return false;
    std::error_code ec;
    // With none, copy_file fails when the target exists.
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    std::string src = HostPath(from);
    if (!IsFile(src)) return false;
    std::string dst = WritableHostPath(to, "copy");
    if (dst.empty()) return false;
    return fs::copy_file(src, dst, options, ec) && !ec;
}

bool SimFileSystem::DeleteFile(const std::string& path) {
    if (m_faults.ShouldFail(SimOp::FileDelete, path)) return false;
    std::error_code ec;
    // On a read-only drive the host comes back empty and IsFile turns it down.
    std::string host = WritableHostPath(path, "delete");
    if (!IsFile(host)) return false;
    // The path's attribute bits are dropped, so a later file there starts with the defaults.
    ForgetAttributes(host);
    return fs::remove(host, ec);
}

bool SimFileSystem::ReplaceFile(const std::string& from, const std::string& to) {
    if (m_faults.ShouldFail(SimOp::FileWrite, to)) return false;
    // The source goes through WritableHostPath too, since a move takes it away from its drive.
    std::string src = WritableHostPath(from, "move");
    std::string dst = WritableHostPath(to, "move");
    // replacing is false: only a read-only target blocks the move.
    if (!IsFile(src) || dst.empty() || WriteRefused(dst, false)) return false;
    std::error_code ec;
    fs::rename(src, dst, ec);
    if (ec) return false;
    // The target's old bits are dropped, so at its new name the moved file reads with default
    // attributes.
    ForgetAttributes(dst);
    return true;
}

bool SimFileSystem::DeleteFolderTree(const std::string& path) {
    if (m_faults.ShouldFail(SimOp::FileDelete, path)) return false;
    std::error_code ec;
    Place place = Resolve(path);
    const std::string& host = place.host;
    // A drive's root is never removed, as on Windows, also when named relative to the current folder.
    if (path.empty() || place.isRoot || !fs::is_directory(host, ec)) return false;
    if (place.readOnly) {
        LogLine("Sim: delete refused on a read-only drive: " + path);
        return false;
    }
    // Drops the folder's key and every key beneath it.
    ForgetAttributes(host);
    fs::remove_all(host, ec);
    return !ec;
}

bool SimFileSystem::CreateFolders(const std::string& path) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::error_code ec;
    std::string host = WritableHostPath(path, "folder creation");
    if (host.empty()) return false;
    fs::create_directories(host, ec);
    // Success is judged by the result: an existing folder succeeds, and a file in the way fails.
    return fs::is_directory(host, ec);
}

bool SimFileSystem::ListFolder(const std::string& path, std::vector<DirEntry>& out) {
    std::error_code ec;
    out.clear();
    std::string host = HostPath(path);
    if (!fs::is_directory(host, ec)) return false;
    // One error code serves the whole loop: a failure in is_directory or file_size ends it and the
    // call returns false, keeping the entries gathered so far; folders keep the default size.
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        DirEntry e;
        e.name = it->path().filename().string();
        e.isFolder = it->is_directory(ec);
        if (!e.isFolder) e.size = it->file_size(ec);
        out.push_back(std::move(e));
    }
    return !ec;
}

int64_t SimFileSystem::FileSize(const std::string& path) {
    std::error_code ec;
    std::string host = HostPath(path);
    // Missing paths and folders both give -1.
    if (!IsFile(host)) return -1;
    auto size = fs::file_size(host, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

std::string SimFileSystem::CurrentFolder() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_current;
}

bool SimFileSystem::SetCurrentFolder(const std::string& path) {
    WindowsPlace where;
    // FolderExists resolves the path against the current folder again; what is stored is the
    // Windows text of the folder, not its host path.
    if (!AbsoluteWindowsPath(path, CurrentFolder(), where) || !FolderExists(path)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_current = where.FolderText();
    return true;
}

bool SimFileSystem::SetFileStamp(const std::string& path, const FileStamp& stamp) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::string host = WritableHostPath(path, "stamp");
    std::error_code ec;
    if (host.empty() || !fs::exists(host, ec)) return false;
    // Year 1601 is where Windows file time begins.
    if (stamp.month < 1 || stamp.month > 12 || stamp.day < 1 || stamp.day > 31 || stamp.hour > 23 ||
        stamp.minute > 59 || stamp.second > 59 || stamp.year < 1601)
        return false;
    std::tm local{};
    local.tm_year = stamp.year - 1900;
    local.tm_mon = stamp.month - 1;
    local.tm_mday = stamp.day;
    local.tm_hour = stamp.hour;
    local.tm_min = stamp.minute;
    local.tm_sec = stamp.second;
    local.tm_isdst = -1; // the zone rules of that date
    std::time_t when = std::mktime(&local);
    // std::mktime gives -1 for a time it cannot represent.
    if (when == static_cast<std::time_t>(-1)) return false;
    auto sys = std::chrono::system_clock::from_time_t(when);
    fs::last_write_time(host, std::chrono::file_clock::from_sys(sys), ec);
    if (ec) return false;
    // Zero attributes leave any recorded bits as they are.
    if (stamp.attributes) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_attributes[AttributeKey(host)] = stamp.attributes;
    }
    return true;
}

bool SimFileSystem::GetFileStamp(const std::string& path, FileStamp& out) {
    std::string host = HostPath(path);
    std::error_code ec;
    // last_write_time fails on a missing path, so nothing is reported for it.
    auto written = fs::last_write_time(host, ec);
    if (ec) return false;
    // Going through time_t drops fractions of a second.
    std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local{};
#ifdef _WIN32
    // localtime_s returns an error number, while localtime_r returns null on failure.
    if (localtime_s(&local, &when) != 0) return false;
#else
    if (!localtime_r(&when, &local)) return false;
#endif
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    out.second = local.tm_sec;
    constexpr uint32_t kFolder = 0x10, kArchive = 0x20;
    bool folder = fs::is_directory(host, ec);
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_attributes.find(AttributeKey(host));
    // Without recorded bits a file reads as archive (0x20) and a folder as 0; the folder bit is
    // added in both cases.
    out.attributes = it != m_attributes.end() ? it->second : (folder ? 0 : kArchive);
    if (folder) out.attributes |= kFolder;
    // A symbolic link stands for a junction or a Windows link: a reparse point.
    constexpr uint32_t kReparsePoint = 0x400;
    if (fs::is_symlink(fs::symlink_status(host, ec))) out.attributes |= kReparsePoint;
    return true;
}

void SimFileSystem::ForgetAttributes(const std::string& host) {
    std::string key = AttributeKey(host);
    std::lock_guard<std::mutex> lock(m_lock);
    // Keys that share a prefix lie together in the sorted map, starting at lower_bound.
    for (auto it = m_attributes.lower_bound(key); it != m_attributes.end() && it->first.rfind(key, 0) == 0;) {
        // Only the key itself or keys continuing with a separator go, so forgetting /r/c/a keeps
        // /r/c/ab.
        bool inside = it->first.size() == key.size() || IsSep(it->first[key.size()]);
        it = inside ? m_attributes.erase(it) : std::next(it);
    }
}

RedirectionOff SimFileSystem::DisableRedirection() {
    std::lock_guard<std::mutex> lock(m_lock);
    // When switches fail, an empty RedirectionOff comes back and nothing is counted.
    if (m_redirectionFails) return {};
    const std::thread::id thread = std::this_thread::get_id();
    // Nesting is counted per thread; the returned object's callback captures this, so the file
    // system must outlive it, and the entry is erased at zero so RedirectionDisabled can test
    // presence.
    ++m_redirectionOff[thread];
    return RedirectionOff([this, thread] {
        std::lock_guard<std::mutex> hold(m_lock);
        if (--m_redirectionOff[thread] == 0) m_redirectionOff.erase(thread);
    });
}

bool SimFileSystem::RedirectionDisabled() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_redirectionOff.count(std::this_thread::get_id()) != 0;
}

void SimFileSystem::SetRedirectionFails(bool fails) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_redirectionFails = fails;
}

namespace {
class HostFileWriter final : public IFileWriter {
public:
    HostFileWriter(const std::string& host, bool append)
        : m_out(host, std::ios::binary | (append ? std::ios::app : std::ios::trunc)) {}
    bool IsOpen() const { return m_out.is_open(); }
    bool Write(const void* data, size_t size) override {
        // After a close or a failed write, every later write fails.
        if (!m_out.is_open() || !m_out) return false;
        m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(m_out);
    }
    bool Close() override {
        if (!m_out.is_open()) return false;
        m_out.close();
        // A failed flush on close sets failbit; closing twice returns false.
        return static_cast<bool>(m_out);
    }

private:
    std::ofstream m_out;
};
} // namespace

std::unique_ptr<IFileWriter> SimFileSystem::OpenWrite(const std::string& path, bool append) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return nullptr;
    std::string host = WritableHostPath(path, "write");
    std::error_code ec;
    // Writing anew counts as replacing; a folder at the path is refused before anything is opened.
    if (host.empty() || WriteRefused(host, !append) || fs::is_directory(host, ec)) return nullptr;
    auto writer = std::make_unique<HostFileWriter>(host, append);
    if (!writer->IsOpen()) return nullptr;
    return writer;
}

bool SimFileSystem::ClearBlockingAttributes(const std::string& path) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    constexpr uint32_t kBlocking = 0x1 | 0x2 | 0x4; // read-only, hidden, system
    std::string host = WritableHostPath(path, "attribute change");
    if (host.empty()) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_attributes.find(AttributeKey(host));
    // Only recorded bits change; a path without an entry succeeds unchanged, and bits such as
    // archive are kept.
    if (it != m_attributes.end()) it->second &= ~kBlocking;
    return true;
}

bool SimFileSystem::WriteRefused(const std::string& host, bool replacing) {
    constexpr uint32_t kReadOnly = 0x1, kHiddenOrSystem = 0x2 | 0x4;
    // Only an existing regular file can refuse; new files and folders never do.
    if (!IsFile(host)) return false;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_attributes.find(AttributeKey(host));
    if (it == m_attributes.end()) return false;
    // E.g. bits 0x2 (hidden): AppendFile goes ahead, WriteFile is refused.
    return (it->second & kReadOnly) || (replacing && (it->second & kHiddenOrSystem));
}

} // namespace kor
