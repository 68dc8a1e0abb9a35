/*
 * Builds the kinds of links the bad-input tests need, on Windows or under Wine. Each Scratch
 * object makes its own temporary folder and removes it when it goes. MakeLink picks a method by
 * kind. Junctions get mount-point reparse data written by hand. Symbolic links use
 * CreateSymbolicLinkW, checked by the reparse attribute. Host links run /bin/ln on the host
 * through Wine's mapping between Windows and host names. HookedFiles pairs the real Win32 file
 * system with a caller's hook.
 */
#include "BadInputFiles.h"

#include <atomic>
#include <cstring>
#include <filesystem>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <winioctl.h>

namespace badinput {
namespace {

using kor::FromWide;
using kor::ToWide;
using kor::UniqueHandle;

// Lets a user without the symbolic-link right make one where developer mode allows it.
constexpr DWORD kUnprivilegedCreate = 0x2;

// Any readable attributes count, so a missing or unreachable name gives false.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsReparsePoint(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// 500 checks 20 ms apart, about ten seconds, then one last check.
bool WaitUntil(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 20) {
        if (done()) return true;
        Sleep(20);
    }
    return done();
}

// A mount point's reparse data: the substitute name "\??\<target>", then the print name, each
// ended by a NUL that the lengths leave out.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    // Reparse data goes onto an empty directory, so a name that already exists fails here.
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    const std::wstring substitute = L"\\??\\" + target;
    const size_t subBytes = substitute.size() * sizeof(wchar_t), printBytes = target.size() * sizeof(wchar_t);
    const size_t pathBytes = subBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
    constexpr size_t kHeader = 8, kNames = 8; // tag, length, reserved; then four offsets and lengths
    std::vector<BYTE> data(kHeader + kNames + pathBytes, 0);
    auto put32 = [&](size_t at, DWORD v) { memcpy(data.data() + at, &v, sizeof v); };
    auto put16 = [&](size_t at, size_t v) {
        WORD w = static_cast<WORD>(v);
        memcpy(data.data() + at, &w, sizeof w);
    };
    // Data length counts everything after the 8-byte header, 36 in that example. The substitute
    // name sits at offset 0 of the path buffer and the print name after the substitute's NUL, at
    // 18. Both NULs come from the zero-filled vector.
    put32(0, IO_REPARSE_TAG_MOUNT_POINT);
    put16(4, kNames + pathBytes);
    put16(8, 0);
    put16(10, subBytes);
    put16(12, subBytes + sizeof(wchar_t));
    put16(14, printBytes);
    memcpy(data.data() + kHeader + kNames, substitute.data(), subBytes);
    memcpy(data.data() + kHeader + kNames + subBytes + sizeof(wchar_t), target.data(), printBytes);
    // Backup semantics lets a directory be opened, and opening the reparse point gives the link
    // itself rather than what it leads to.
    UniqueHandle h(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD returned = 0;
    if (h && DeviceIoControl(h.Get(), FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                             nullptr, 0, &returned, nullptr))
        return true;
    // The handle is closed before the directory is removed so the open handle does not hold it.
    h.Reset();
    RemoveDirectoryW(link.c_str());
    return false;
}

// Wine's own calls for its mapping of names to the host's.
std::string HostName(const std::wstring& path) {
    using UnixNameFn = char*(CDECL*)(const wchar_t*);
    // The export is looked up by name, so outside Wine the lookup fails and the result is empty.
    // The returned buffer is freed from the process heap.
    auto unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unixName ? unixName(path.c_str()) : nullptr;
    if (!name) return {};
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::wstring WindowsName(const std::string& hostPath) {
    using DosNameFn = wchar_t*(CDECL*)(const char*);
    // Same lookup as HostName, in the other direction. An empty result means the name could not be
    // mapped.
    auto dosName = reinterpret_cast<DosNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t* name = dosName ? dosName(hostPath.c_str()) : nullptr;
    if (!name) return {};
    std::wstring out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// Wine runs a host program itself and hands back no process to wait on: callers wait for its effect.
bool StartHostProgram(const std::string& program, const std::string& arguments) {
    // CreateProcessW needs the program's Windows name, while the command line keeps the host path
    // as its first word.
    std::wstring app = WindowsName(program);
    std::wstring line = ToWide(program + " " + arguments);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (app.empty() ||
        !CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Both handles close on return, and nothing waits on the process.
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    return true;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version, and Windows' does not.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

const char* Name(LinkKind kind) {
    switch (kind) {
    case LinkKind::Junction:
        return "junction";
    case LinkKind::FolderSymlink:
        return "folder symbolic link";
    case LinkKind::FileSymlink:
        return "file symbolic link";
    case LinkKind::HostFolder:
        return "host link to a folder";
    case LinkKind::HostFile:
        return "host link to a file";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

bool IsFileLink(LinkKind kind) {
    return kind == LinkKind::FileSymlink || kind == LinkKind::HostFile;
}

bool IsHostLink(LinkKind kind) {
    return kind == LinkKind::HostFolder || kind == LinkKind::HostFile;
}

Scratch::Scratch() {
    // The shared counter gives each Scratch in a process its own folder, even across threads:
    // KorBadIn-1234-0, then KorBadIn-1234-1.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    // GetTempPathW returns the length without the NUL, so root is exactly the temporary path with
    // its trailing backslash.
    std::wstring root(temp, GetTempPathW(MAX_PATH + 1, temp));
    std::wstring path =
        root + L"KorBadIn-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    std::filesystem::create_directories(path);
    m_path = FromWide(path);
}

Scratch::~Scratch() {
    const std::wstring path = ToWide(m_path);
    // Under Wine the host removes it all: Wine can neither remove a host link nor tell a file link
    // from its target, and the library's removal stops at names over 260 characters.
    if (RunningUnderWine() && StartHostProgram("/bin/rm", "-rf " + Quoted(HostName(path))) &&
        WaitUntil([&] { return !Exists(path); }))
        return;
    // Used outside Wine, or when rm could not start or the folder was still there after the wait.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool Scratch::MakeLink(LinkKind kind, const std::string& link, const std::string& target) {
    const std::wstring l = ToWide(link), t = ToWide(target);
    switch (kind) {
    case LinkKind::Junction:
        return MakeJunction(l, t);
    case LinkKind::FolderSymlink:
    case LinkKind::FileSymlink: {
        // Folder links add the directory flag, and file links pass only the unprivileged-create
        // flag.
        DWORD flags =
            kUnprivilegedCreate | (kind == LinkKind::FolderSymlink ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
        // Wine reports success and makes nothing.
        return CreateSymbolicLinkW(l.c_str(), t.c_str(), flags) && IsReparsePoint(l);
    }
    case LinkKind::HostFolder:
    case LinkKind::HostFile: {
        // Host links exist only under Wine, and on Windows this kind always fails.
        if (!RunningUnderWine()) return false;
        // Only the parent folder is mapped to its host name, and the leaf name is appended
        // unchanged.
        const size_t cut = l.find_last_of(L'\\');
        const std::string hostTarget = HostName(t), hostFolder = HostName(l.substr(0, cut));
        if (hostTarget.empty() || hostFolder.empty()) return false;
        const std::string hostLink = hostFolder + "/" + FromWide(l.substr(cut + 1));
        // ln gives no process to wait on, so success is the link appearing in Wine's view within
        // the wait.
        return StartHostProgram("/bin/ln", "-s " + Quoted(hostTarget) + " " + Quoted(hostLink)) &&
               WaitUntil([&] { return Exists(l); });
    }
    }
    return false;
}

// The real file system is made once here and kept with the hook for the object's life.
HookedFiles::HookedFiles(Hook hook) : m_real(kor::MakeWin32FileSystem()), m_hook(std::move(hook)) {}

} // namespace badinput
