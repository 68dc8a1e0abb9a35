#include "Platform/Sim/SimFileSystem.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Module/Utility/Text.h"

namespace fs = std::filesystem;

namespace kor {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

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
        if (IsSep(c)) flush();
        else cur += c;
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

// A name with a trailing separator never names a file, also on hosts that would ignore it.
bool IsFile(const std::string& host) {
    std::error_code ec;
    return !host.empty() && host.back() != '/' && fs::is_regular_file(host, ec);
}

}  // namespace

SimFileSystem::SimFileSystem(std::string root, std::string currentFolder, std::vector<std::pair<char, std::string>> mounts)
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
        return full;  // UNC names do not exist on the simulated machine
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
    for (const auto& part : Components(rest)) base = Step(base, part);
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

bool SimFileSystem::WriteFile(const std::string& path, std::string_view data) {
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool SimFileSystem::AppendFile(const std::string& path, std::string_view data) {
    std::ofstream out(HostPath(path), std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

bool SimFileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    std::error_code ec;
    auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    std::string src = HostPath(from);
    if (!IsFile(src)) return false;
    return fs::copy_file(src, HostPath(to), options, ec) && !ec;
}

bool SimFileSystem::DeleteFile(const std::string& path) {
    std::error_code ec;
    std::string host = HostPath(path);
    if (!IsFile(host)) return false;
    return fs::remove(host, ec);
}

bool SimFileSystem::DeleteFolderTree(const std::string& path) {
    std::error_code ec;
    std::string host = HostPath(path);
    if (!fs::is_directory(host, ec)) return false;
    fs::remove_all(host, ec);
    return !ec;
}

bool SimFileSystem::CreateFolders(const std::string& path) {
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

}  // namespace kor
