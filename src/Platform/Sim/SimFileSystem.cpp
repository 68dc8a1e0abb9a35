#include "Platform/Sim/SimFileSystem.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "Module/Utility/Text.h"

namespace fs = std::filesystem;

namespace kor {
namespace {

bool IsSep(char c) {
    return c == '\\' || c == '/';
}

bool IsDrivePath(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Splits at both separators and folds "." and ".." the way Windows does.
std::vector<std::string> Components(const std::string& rest) {
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&] {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(cur);
        }
        cur.clear();
    };
    for (char c : rest) {
        if (IsSep(c))
            flush();
        else
            cur += c;
    }
    flush();
    return parts;
}

// Appends one component, matching an existing entry without regard to case.
fs::path Step(const fs::path& base, const std::string& name) {
    fs::path exact = base / name;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(exact, ec))) return exact;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (EqualsNoCase(entry, name)) return it->path();
    }
    return exact;
}

// Attribute bits are kept by the host path without a trailing separator.
std::string AttributeKey(const std::string& host) {
    std::string key = fs::path(host).lexically_normal().string();
    while (key.size() > 1 && IsSep(key.back()))
        key.pop_back();
    return key;
}

// A name with a trailing separator never names a file, also on hosts that would ignore it.
bool IsFile(const std::string& host) {
    std::error_code ec;
    return !host.empty() && host.back() != '/' && fs::is_regular_file(host, ec);
}

} // namespace

SimFileSystem::SimFileSystem(std::string root, std::string currentFolder,
                             std::vector<std::pair<char, std::string>> mounts)
    : m_root(std::move(root)), m_mounts(std::move(mounts)) {
    m_current = currentFolder.empty() ? "C:\\" : currentFolder;
    if (!IsSep(m_current.back())) m_current += IsSep(m_current[0]) ? "/" : "\\";
}

std::string SimFileSystem::HostPath(const std::string& path) {
    std::string full = path;
    if (full.empty() || (!IsDrivePath(full) && !IsSep(full[0]))) {
        std::lock_guard<std::mutex> lock(m_lock);
        full = m_current + full;
    } else if (IsSep(full[0]) && full.size() > 1 && IsSep(full[1])) {
        return full; // UNC names do not exist on the simulated machine
    }
    fs::path base;
    std::string rest;
    if (IsDrivePath(full)) {
        char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(full[0])));
        base = fs::path(m_root) / std::string(1, letter);
        for (const auto& [drive, folder] : m_mounts) {
            if (std::tolower(static_cast<unsigned char>(drive)) == letter) base = fs::path(folder);
        }
        rest = full.substr(2);
    } else {
        base = "/";
        rest = full;
    }
    for (const auto& part : Components(rest))
        base = Step(base, part);
    std::string host = base.string();
    // "name\" names a folder only, as on Windows.
    if (IsSep(full.back()) && host.back() != '/') host += '/';
    return host;
}

bool SimFileSystem::FileExists(const std::string& path) {
    return IsFile(HostPath(path));
}

bool SimFileSystem::FolderExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(HostPath(path), ec);
}

bool SimFileSystem::ReadFile(const std::string& path, std::string& out, uint64_t maxBytes) {
    if (m_faults.ShouldFail(SimOp::FileRead, path)) return false;
    std::string host = HostPath(path);
    std::error_code ec;
    if (!IsFile(host)) return false;
    auto size = fs::file_size(host, ec);
    if (ec || size > maxBytes) return false;
    std::ifstream in(host, std::ios::binary);
    if (!in) return false;
    out.assign(static_cast<size_t>(size), '\0');
    in.read(out.data(), static_cast<std::streamsize>(size));
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

namespace {
class HostFileReader final : public IFileReader {
public:
    explicit HostFileReader(const std::string& host) : m_in(host, std::ios::binary) {}
    bool IsOpen() const { return m_in.is_open(); }
    int64_t Read(void* buffer, size_t size) override {
        if (m_in.bad()) return -1;
        m_in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
        return m_in.bad() ? -1 : static_cast<int64_t>(m_in.gcount());
    }

private:
    std::ifstream m_in;
};
} // namespace

std::unique_ptr<IFileReader> SimFileSystem::OpenRead(const std::string& path) {
    std::string host = HostPath(path);
    if (!IsFile(host)) return nullptr;
    auto reader = std::make_unique<HostFileReader>(host);
    if (!reader->IsOpen()) return nullptr;
    return reader;
}

bool SimFileSystem::WriteFile(const std::string& path, std::string_view data) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool SimFileSystem::AppendFile(const std::string& path, std::string_view data) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool SimFileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    if (m_faults.ShouldFail(SimOp::FileRead, from) || m_faults.ShouldFail(SimOp::FileWrite, to)) return false;
    std::error_code ec;
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    std::string src = HostPath(from);
    if (!IsFile(src)) return false;
    return fs::copy_file(src, HostPath(to), options, ec) && !ec;
}

bool SimFileSystem::DeleteFile(const std::string& path) {
    if (m_faults.ShouldFail(SimOp::FileDelete, path)) return false;
    std::error_code ec;
    std::string host = HostPath(path);
    if (!IsFile(host)) return false;
    ForgetAttributes(host);
    return fs::remove(host, ec);
}

bool SimFileSystem::DeleteFolderTree(const std::string& path) {
    if (m_faults.ShouldFail(SimOp::FileDelete, path)) return false;
    std::error_code ec;
    std::string host = HostPath(path);
    if (path.empty() || !fs::is_directory(host, ec)) return false;
    // A drive's root is never removed, as on Windows, also when named relative to the current folder.
    std::string full = IsDrivePath(path) || IsSep(path[0]) ? path : CurrentFolder() + path;
    std::string root = IsDrivePath(full) ? HostPath(full.substr(0, 2) + "\\") : "/";
    if (fs::equivalent(host, root, ec)) return false;
    ForgetAttributes(host);
    fs::remove_all(host, ec);
    return !ec;
}

bool SimFileSystem::CreateFolders(const std::string& path) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::error_code ec;
    std::string host = HostPath(path);
    fs::create_directories(host, ec);
    return fs::is_directory(host, ec);
}

bool SimFileSystem::ListFolder(const std::string& path, std::vector<DirEntry>& out) {
    std::error_code ec;
    out.clear();
    std::string host = HostPath(path);
    if (!fs::is_directory(host, ec)) return false;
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
    if (!IsFile(host)) return -1;
    auto size = fs::file_size(host, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

std::string SimFileSystem::CurrentFolder() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_current;
}

bool SimFileSystem::SetCurrentFolder(const std::string& path) {
    if (!FolderExists(path)) return false;
    std::string full = path;
    if (!IsDrivePath(full) && !(full.size() && IsSep(full[0]))) full = CurrentFolder() + full;
    if (!IsSep(full.back())) full += IsSep(full[0]) ? "/" : "\\";
    std::lock_guard<std::mutex> lock(m_lock);
    m_current = full;
    return true;
}

bool SimFileSystem::SetFileStamp(const std::string& path, const FileStamp& stamp) {
    if (m_faults.ShouldFail(SimOp::FileWrite, path)) return false;
    std::string host = HostPath(path);
    std::error_code ec;
    if (!fs::exists(host, ec)) return false;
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
    if (when == static_cast<std::time_t>(-1)) return false;
    auto sys = std::chrono::system_clock::from_time_t(when);
    fs::last_write_time(host, std::chrono::file_clock::from_sys(sys), ec);
    if (ec) return false;
    if (stamp.attributes) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_attributes[AttributeKey(host)] = stamp.attributes;
    }
    return true;
}

bool SimFileSystem::GetFileStamp(const std::string& path, FileStamp& out) {
    std::string host = HostPath(path);
    std::error_code ec;
    auto written = fs::last_write_time(host, ec);
    if (ec) return false;
    std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm local{};
#ifdef _WIN32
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
    for (auto it = m_attributes.lower_bound(key); it != m_attributes.end() && it->first.rfind(key, 0) == 0;) {
        bool inside = it->first.size() == key.size() || IsSep(it->first[key.size()]);
        it = inside ? m_attributes.erase(it) : std::next(it);
    }
}

RedirectionOff SimFileSystem::DisableRedirection() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_redirectionFails) return {};
    const std::thread::id thread = std::this_thread::get_id();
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

} // namespace kor
