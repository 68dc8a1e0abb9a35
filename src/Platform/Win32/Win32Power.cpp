// Token privileges and the restart. Under Wine a restart request is refused before it reaches the
// system: whether Wine would end only its own session or pass it on to the host has not been
// probed, and a development host must never go down.
#include "Platform/Win32/Win32Machine.h"

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinHost.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

class Win32Power final : public IPower {
public:
    bool EnablePrivilege(const std::string& name) override {
        UniqueHandle token;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put())) {
            LogApiError("OpenProcessToken", name, GetLastError());
            return false;
        }
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (name.empty() ||
            !LookupPrivilegeValueW(nullptr, ToWide(name).c_str(), &privileges.Privileges[0].Luid)) {
            LogApiError("LookupPrivilegeValueW", name,
                        name.empty() ? ERROR_NO_SUCH_PRIVILEGE : GetLastError());
            return false;
        }
        if (!AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof(privileges), nullptr, nullptr)) {
            LogApiError("AdjustTokenPrivileges", name, GetLastError());
            return false;
        }
        // Success only says the call ran: a privilege the token does not hold is reported here.
        const DWORD error = GetLastError();
        if (error != ERROR_SUCCESS) {
            LogApiError("AdjustTokenPrivileges", name, error);
            return false;
        }
        return true;
    }

    bool RestartNow() override {
        if (RunningUnderWine()) {
            LogLine("Restart refused: restarts are not performed under Wine until a probe shows they end "
                    "only the Wine session");
            return false;
        }
        constexpr DWORD kReason =
            SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
        // No message, no warning time, applications closed without asking, then a restart.
        if (InitiateSystemShutdownExW(nullptr, nullptr, 0, TRUE, TRUE, kReason)) return true;
        LogApiError("InitiateSystemShutdownExW", "restart", GetLastError());
        return false;
    }
};

} // namespace

std::unique_ptr<IPower> MakeWin32Power() {
    return std::make_unique<Win32Power>();
}

} // namespace kor
