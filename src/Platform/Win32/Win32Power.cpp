// Token privileges and the restart. Under Wine a restart request is refused before it reaches the
// system: Wine 8's restart call only logs a "fixme" and reports success, so the program would wait
// for a restart that never comes (scripts/restart-probe.sh shows it). A test setting can make the
// restart end the process instead, as the machine going down would.
#include "Platform/Win32/Win32Machine.h"

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinHost.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

class Win32Power : public IPower {
public:
    explicit Win32Power(WineRestart wine) : m_wine(wine) {}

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
        if (RunningUnderWine() && m_wine == WineRestart::Refuse) {
            LogLine("Restart refused: under Wine the restart call ends nothing and only reports success");
            return false;
        }
        constexpr DWORD kReason =
            SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED;
        // No message, no warning time, applications closed without asking, then a restart.
        if (InitiateSystemShutdownExW(nullptr, nullptr, 0, TRUE, TRUE, kReason)) return true;
        LogApiError("InitiateSystemShutdownExW", "restart", GetLastError());
        return false;
    }

private:
    WineRestart m_wine;
};

// The restart of the [Test] RestartEndsProcess setting: the state is written before the restart is
// asked for, so ending here at once, without any clean-up, is what the machine going down does.
class ProcessEndingPower final : public Win32Power {
public:
    ProcessEndingPower() : Win32Power(WineRestart::Refuse) {}
    bool RestartNow() override {
        LogLine("Restart: the test setting ends the process");
        TerminateProcess(GetCurrentProcess(), kRestartEndedProcessCode);
        return false; // not reached
    }
};

} // namespace

std::unique_ptr<IPower> MakeWin32Power(WineRestart wine) {
    return std::make_unique<Win32Power>(wine);
}

std::unique_ptr<IPower> MakeWin32ProcessEndingPower() {
    return std::make_unique<ProcessEndingPower>();
}

} // namespace kor
