// Process list through a toolhelp snapshot; named mutexes for single-instance checks; named
// semaphores for serialising access across processes.
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdlib>

namespace kor {
namespace {

class Win32Mutex final : public INamedObject {
public:
    explicit Win32Mutex(UniqueHandle h) : m_handle(std::move(h)) {}

private:
    UniqueHandle m_handle;
};

class Win32Semaphore final : public INamedSemaphore {
public:
    Win32Semaphore(UniqueHandle h, std::string name) : m_handle(std::move(h)), m_name(std::move(name)) {}

    bool Wait(uint32_t timeoutMs) override {
        DWORD result = WaitForSingleObject(m_handle.Get(), timeoutMs);
        if (result == WAIT_FAILED) LogApiError("WaitForSingleObject", m_name, GetLastError());
        return result == WAIT_OBJECT_0;
    }

    bool Release() override {
        if (ReleaseSemaphore(m_handle.Get(), 1, nullptr)) return true;
        LogApiError("ReleaseSemaphore", m_name, GetLastError());
        return false;
    }

private:
    UniqueHandle m_handle;
    std::string m_name;
};

class Win32ProcessHandle final : public IProcessHandle {
public:
    explicit Win32ProcessHandle(UniqueHandle h) : m_handle(std::move(h)) {}
    bool WaitEnded(uint32_t timeoutMs) override {
        if (!m_handle) return true;
        // A handle that cannot be waited on is taken as ended, so no wait loops forever on it.
        return WaitForSingleObject(m_handle.Get(), timeoutMs) != WAIT_TIMEOUT;
    }
    uint32_t Pid() const override { return m_handle ? GetProcessId(m_handle.Get()) : 0; }
    uintptr_t Value() const override { return reinterpret_cast<uintptr_t>(m_handle.Get()); }
    bool ExitCode(uint32_t& code) override {
        // A process that exits with 259 (STILL_ACTIVE) would look alive to the code query alone.
        DWORD value = 0;
        if (!m_handle || WaitForSingleObject(m_handle.Get(), 0) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(m_handle.Get(), &value))
            return false;
        code = value;
        return true;
    }

private:
    UniqueHandle m_handle;
};

// The process list straight from the system, which the toolhelp snapshot copies once more: the
// watcher looks every 50 ms, and under Wine this costs a fifth of the CPU time. False when the call
// is missing or fails; the caller then takes the toolhelp snapshot.
bool SystemSnapshot(std::vector<ProcessInfo>& out) {
    using Query = NTSTATUS(WINAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    static const Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return false;
    constexpr NTSTATUS kLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    thread_local std::vector<unsigned char> buffer(256 * 1024);
    NTSTATUS status = kLengthMismatch;
    for (int tries = 0; tries < 4 && status == kLengthMismatch; ++tries) {
        ULONG needed = 0;
        status = query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kLengthMismatch) buffer.resize(std::max<size_t>(needed, buffer.size()) * 2);
    }
    if (status < 0) return false;
    for (size_t at = 0;;) {
        const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
        ProcessInfo info;
        info.pid = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->UniqueProcessId));
        info.parentPid =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry->InheritedFromUniqueProcessId));
        if (entry->ImageName.Buffer)
            info.exeName =
                FromWide(std::wstring(entry->ImageName.Buffer, entry->ImageName.Length / sizeof(wchar_t)));
        out.push_back(std::move(info));
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
    }
    return !out.empty();
}

class Win32Processes final : public IProcesses {
public:
    ProcessHandle ShellStart(const ShellStartRequest& request) override {
        // The shell's start needs COM on this thread; the wide form keeps every path readable.
        HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        std::wstring file = ToWide(request.file), parameters = ToWide(request.parameters),
                     folder = ToWide(request.folder);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // Without FLAG_NO_UI a failed start (no such file, no program for the document) shows an
        // error box and waits for someone to close it: on this unattended job thread that is a
        // hang, on Windows and under Wine alike. NOASYNC: the start is complete when this returns,
        // since this thread pumps no messages for a start the shell hands on (DDE).
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpFile = file.c_str();
        info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
        info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        info.nShow = request.showCmd;
        BOOL ok = ShellExecuteExW(&info);
        DWORD error = GetLastError();
        if (SUCCEEDED(com)) CoUninitialize();
        if (!ok) {
            LogApiError("ShellExecuteExW", request.file, error);
            return nullptr;
        }
        // A document handed to a viewer that already runs gives no process: an empty handle.
        return std::make_unique<Win32ProcessHandle>(UniqueHandle(info.hProcess));
    }

    ProcessHandle OpenProcess(uint32_t pid) override {
        UniqueHandle h(::OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
        if (!h) return nullptr;
        // Someone else's handle keeps an ended process openable; it has still ended.
        if (WaitForSingleObject(h.Get(), 0) == WAIT_OBJECT_0) return nullptr;
        return std::make_unique<Win32ProcessHandle>(std::move(h));
    }

    int RunCommand(const std::string& command) override { return _wsystem(ToWide(command).c_str()); }

    std::vector<uint32_t> FindByImagePath(const std::string& path) override {
        std::vector<uint32_t> out;
        const std::wstring wanted = ToWide(path);
        const size_t slash = wanted.find_last_of(L"\\/");
        const std::wstring name = slash == std::wstring::npos ? wanted : wanted.substr(slash + 1);
        for (const ProcessInfo& p : Snapshot()) {
            // Only a process of that file name is opened to read its image's full path.
            if (_wcsicmp(ToWide(p.exeName).c_str(), name.c_str()) != 0) continue;
            UniqueHandle h(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.pid));
            if (!h) continue;
            std::wstring image(32768, L'\0');
            DWORD size = static_cast<DWORD>(image.size());
            if (!QueryFullProcessImageNameW(h.Get(), 0, image.data(), &size)) continue;
            image.resize(size);
            if (WaitForSingleObject(h.Get(), 0) == WAIT_OBJECT_0) continue; // ended
            if (_wcsicmp(image.c_str(), wanted.c_str()) == 0) out.push_back(p.pid);
        }
        return out;
    }

    bool EnableDebugPrivilege() override {
        UniqueHandle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put()))
            return false;
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid))
            return false;
        if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr)) return false;
        return GetLastError() == ERROR_SUCCESS;
    }

    std::unique_ptr<IProcessEvents> SystemProcessEvents() override { return MakeWmiProcessEvents(); }
    std::unique_ptr<IProcessEvents> TrackingProcessEvents() override { return MakeJobProcessEvents(); }

    std::vector<ProcessInfo> Snapshot() override {
        std::vector<ProcessInfo> out;
        if (SystemSnapshot(out)) return out;
        UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snap) {
            LogApiError("CreateToolhelp32Snapshot", "processes", GetLastError());
            return out;
        }
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Process32FirstW(snap.Get(), &entry); more;
             more = Process32NextW(snap.Get(), &entry)) {
            ProcessInfo info;
            info.pid = entry.th32ProcessID;
            info.parentPid = entry.th32ParentProcessID;
            info.exeName = FromWide(entry.szExeFile);
            out.push_back(std::move(info));
        }
        return out;
    }

    uint32_t CurrentProcessId() override { return GetCurrentProcessId(); }

    bool MutexExists(const std::string& name) override {
        UniqueHandle h(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, ToWide(name).c_str()));
        return h.Valid();
    }

    std::unique_ptr<INamedObject> CreateMutex(const std::string& name) override {
        UniqueHandle h(CreateMutexW(nullptr, FALSE, ToWide(name).c_str()));
        if (!h) {
            LogApiError("CreateMutexW", name, GetLastError());
            return nullptr;
        }
        return std::make_unique<Win32Mutex>(std::move(h));
    }

    std::unique_ptr<INamedSemaphore> CreateNamedSemaphore(const std::string& name, int32_t initialCount,
                                                          int32_t maximumCount) override {
        std::wstring wide = ToWide(name);
        UniqueHandle h(CreateSemaphoreW(nullptr, initialCount, maximumCount, wide.c_str()));
        DWORD error = h ? ERROR_SUCCESS : GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            // One made by another account refuses full access but still allows waiting on it.
            h.Reset(OpenSemaphoreW(SYNCHRONIZE | SEMAPHORE_MODIFY_STATE, FALSE, wide.c_str()));
            if (!h) error = GetLastError();
        }
        if (!h) {
            LogApiError("CreateSemaphoreW", name, error);
            return nullptr;
        }
        return std::make_unique<Win32Semaphore>(std::move(h), name);
    }

    bool RunAndWait(const std::string& path, const std::string& arguments, const std::string& folder,
                    bool hidden, uint32_t& exitCode) override {
        std::wstring commandLine = L"\"" + ToWide(path) + L"\"";
        if (!arguments.empty()) commandLine += L" " + ToWide(arguments);
        std::wstring workFolder = ToWide(folder);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (hidden) {
            startup.dwFlags = STARTF_USESHOWWINDOW;
            startup.wShowWindow = SW_HIDE;
        }
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            workFolder.empty() ? nullptr : workFolder.c_str(), &startup, &info)) {
            LogApiError("CreateProcessW", path, GetLastError());
            return false;
        }
        UniqueHandle process(info.hProcess);
        UniqueHandle thread(info.hThread);
        WaitForSingleObject(process.Get(), INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.Get(), &code)) exitCode = code;
        return true;
    }
};

} // namespace

std::unique_ptr<IProcesses> MakeWin32Processes() {
    return std::make_unique<Win32Processes>();
}

} // namespace kor
