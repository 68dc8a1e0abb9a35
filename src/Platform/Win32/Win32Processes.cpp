// Process list through a toolhelp snapshot; named mutexes for single-instance checks; named
// semaphores for serialising access across processes.
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <tlhelp32.h>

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

class Win32Processes final : public IProcesses {
public:
    std::vector<ProcessInfo> Snapshot() override {
        std::vector<ProcessInfo> out;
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
