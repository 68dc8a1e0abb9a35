// Services through the service control manager. Failures are not logged here: the operations
// above decide what the diagnostic log shows.
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <vector>

namespace kor {
namespace {

// Keeps only the state, the wait hint and the checkpoint.
ServiceStatus FromWin32(const SERVICE_STATUS& s) {
    return ServiceStatus{s.dwCurrentState, s.dwWaitHint, s.dwCheckPoint};
}

class Win32Service final : public IService {
public:
    // The manager handle is kept with the service handle, and both close when this object is
    // destroyed.
    Win32Service(UniqueServiceHandle manager, UniqueServiceHandle service)
        : m_manager(std::move(manager)), m_service(std::move(service)) {}

    // Needs SERVICE_QUERY_STATUS, which both access levels given by Open include.
    bool Query(ServiceStatus& out) override {
        SERVICE_STATUS_PROCESS s{};
        DWORD needed = 0;
        if (!QueryServiceStatusEx(m_service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&s),
                                  sizeof(s), &needed))
            return false;
        out = ServiceStatus{s.dwCurrentState, s.dwWaitHint, s.dwCheckPoint};
        return true;
    }

    // out holds the status that comes back with the stop control, which may still be a pending
    // state rather than stopped.
    bool Stop(ServiceStatus& out) override {
        SERVICE_STATUS s{};
        if (!ControlService(m_service.Get(), SERVICE_CONTROL_STOP, &s)) return false;
        out = FromWin32(s);
        return true;
    }

    // Needs SERVICE_START, which of the two rights sets in Open only ServiceAccess::All grants.
    bool Start() override { return StartServiceW(m_service.Get(), 0, nullptr) != FALSE; }

    // Cleared first, so a failure leaves no names.
    bool ActiveDependants(std::vector<std::string>& names) override {
        names.clear();
        DWORD needed = 0, count = 0;
        // The first call sizes the buffer; with no dependants it succeeds at once.
        if (EnumDependentServicesW(m_service.Get(), SERVICE_ACTIVE, nullptr, 0, &needed, &count)) return true;
        if (GetLastError() != ERROR_MORE_DATA) return false;
        // The entries and the name strings they point to share this buffer, so it must outlive the
        // loop below.
        std::vector<BYTE> buffer(needed);
        auto* list = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.data());
        // A dependant that starts between the two calls makes this one fail, and the method
        // returns false.
        if (!EnumDependentServicesW(m_service.Get(), SERVICE_ACTIVE, list, needed, &needed, &count))
            return false;
        for (DWORD i = 0; i < count; ++i)
            names.push_back(FromWide(list[i].lpServiceName));
        return true;
    }

private:
    UniqueServiceHandle m_manager;
    UniqueServiceHandle m_service;
};

class Win32Services final : public IServices {
public:
    // Any failure, of the manager or of the service open, returns null with no reason given.
    std::unique_ptr<IService> Open(const std::string& name, ServiceAccess access) override {
        UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) return nullptr;
        const DWORD rights =
            access == ServiceAccess::All ? SERVICE_ALL_ACCESS : SERVICE_STOP | SERVICE_QUERY_STATUS;
        UniqueServiceHandle service(OpenServiceW(manager.Get(), ToWide(name).c_str(), rights));
        if (!service) return nullptr;
        return std::make_unique<Win32Service>(std::move(manager), std::move(service));
    }
};

} // namespace

std::unique_ptr<IServices> MakeWin32Services() {
    return std::make_unique<Win32Services>();
}

} // namespace kor
