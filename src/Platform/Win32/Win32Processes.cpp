// Process list through a toolhelp snapshot; named mutexes for single-instance checks.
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
};

} // namespace

std::unique_ptr<IProcesses> MakeWin32Processes() {
    return std::make_unique<Win32Processes>();
}

} // namespace kor
