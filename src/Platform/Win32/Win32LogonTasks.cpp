// Logon tasks through the Task Scheduler 2.0 interfaces. Each call opens its own COM session:
// the multi-threaded apartment and the process security the scheduler asks for. A thread that is
// already in a single-threaded apartment (the window's thread after OLE or the shell started
// there) keeps it: the scheduler's classes live in either apartment, so the call goes on there
// and leaves that apartment's initialisation alone.
#include "Platform/Win32/Win32Machine.h"

#include <cstdio>
#include <string>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinCom.h"
#include "Platform/Win32/WinText.h"
// after WinCom.h
#include <taskschd.h>

namespace kor {
namespace {

// The MinGW headers lack the logon trigger: ITrigger followed by its own four methods.
struct ILogonTriggerDecl : public ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
const IID kIidLogonTrigger = {0x72DADE38, 0xFAE4, 0x4B3E, {0xBA, 0xF4, 0x5D, 0x00, 0x9A, 0xF0, 0x2B, 0x1C}};

std::string HresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// True on success; otherwise the one log line of the failed operation.
bool Succeeded(HRESULT hr, const char* call, const std::string& task) {
    if (SUCCEEDED(hr)) return true;
    LogLine(std::string("Logon task ") + task + ": " + call + " failed: " + HresultText(hr));
    return false;
}

VARIANT_BOOL Bool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// COM for the calling thread plus the scheduler's root folder.
class SchedulerSession {
public:
    bool Open(const std::string& task) {
        if (!m_com.Usable()) return Succeeded(E_UNEXPECTED, "CoInitializeEx", task);
        HRESULT hr = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, 0, nullptr);
        // Set already, by this call before or by the process: what is set stays.
        if (hr != RPC_E_TOO_LATE && !Succeeded(hr, "CoInitializeSecurity", task)) return false;
        if (!Succeeded(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_ITaskService, reinterpret_cast<void**>(m_service.Put())),
                       "CoCreateInstance", task))
            return false;
        Variant none[4];
        if (!Succeeded(m_service->Connect(none[0].v, none[1].v, none[2].v, none[3].v), "Connect", task))
            return false;
        Bstr root(L"\\");
        return Succeeded(m_service->GetFolder(root.Get(), m_folder.Put()), "GetFolder", task);
    }
    ITaskService* Service() const { return m_service.Get(); }
    ITaskFolder* Folder() const { return m_folder.Get(); }

private:
    // Declared first: released last, after every pointer below.
    ComScope m_com;
    ComPtr<ITaskService> m_service;
    ComPtr<ITaskFolder> m_folder;
};

bool FillDefinition(ITaskDefinition* definition, const LogonTaskRequest& r) {
    const std::string& task = r.name;
    ComPtr<IRegistrationInfo> info;
    if (!Succeeded(definition->get_RegistrationInfo(info.Put()), "get_RegistrationInfo", task)) return false;
    Bstr author(ToWide(r.author).c_str());
    if (!Succeeded(info->put_Author(author.Get()), "put_Author", task)) return false;

    ComPtr<IPrincipal> principal;
    if (!Succeeded(definition->get_Principal(principal.Put()), "get_Principal", task)) return false;
    if (r.highestRunLevel && !Succeeded(principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST), "put_RunLevel", task))
        return false;

    ComPtr<ITaskSettings> settings;
    if (!Succeeded(definition->get_Settings(settings.Put()), "get_Settings", task)) return false;
    Bstr limit(ToWide(r.executionTimeLimit).c_str());
    Bstr expiry(ToWide(r.deleteExpiredAfter).c_str());
    if (!Succeeded(settings->put_StartWhenAvailable(Bool(r.startWhenAvailable)), "put_StartWhenAvailable",
                   task) ||
        !Succeeded(settings->put_DisallowStartIfOnBatteries(Bool(!r.allowOnBatteries)),
                   "put_DisallowStartIfOnBatteries", task) ||
        !Succeeded(settings->put_ExecutionTimeLimit(limit.Get()), "put_ExecutionTimeLimit", task) ||
        !Succeeded(settings->put_DeleteExpiredTaskAfter(expiry.Get()), "put_DeleteExpiredTaskAfter", task))
        return false;

    ComPtr<ITriggerCollection> triggers;
    ComPtr<ITrigger> trigger;
    ComPtr<ILogonTriggerDecl> logon;
    if (!Succeeded(definition->get_Triggers(triggers.Put()), "get_Triggers", task) ||
        !Succeeded(triggers->Create(TASK_TRIGGER_LOGON, trigger.Put()), "Create logon trigger", task) ||
        !Succeeded(trigger->QueryInterface(kIidLogonTrigger, reinterpret_cast<void**>(logon.Put())),
                   "QueryInterface ILogonTrigger", task))
        return false;
    Bstr delay(ToWide(r.delay).c_str());
    if (!Succeeded(logon->put_Enabled(VARIANT_TRUE), "put_Enabled", task) ||
        !Succeeded(logon->put_Delay(delay.Get()), "put_Delay", task))
        return false;

    ComPtr<IActionCollection> actions;
    ComPtr<IAction> action;
    ComPtr<IExecAction> exec;
    Bstr path(ToWide(r.path).c_str());
    return Succeeded(definition->get_Actions(actions.Put()), "get_Actions", task) &&
           Succeeded(actions->Create(TASK_ACTION_EXEC, action.Put()), "Create action", task) &&
           Succeeded(action->QueryInterface(IID_IExecAction, reinterpret_cast<void**>(exec.Put())),
                     "QueryInterface IExecAction", task) &&
           Succeeded(exec->put_Path(path.Get()), "put_Path", task);
}

class Win32LogonTasks final : public ILogonTasks {
public:
    bool Register(const LogonTaskRequest& request) override {
        SchedulerSession session;
        if (!session.Open(request.name)) return false;
        ComPtr<ITaskDefinition> definition;
        if (!Succeeded(session.Service()->NewTask(0, definition.Put()), "NewTask", request.name))
            return false;
        if (!FillDefinition(definition.Get(), request)) return false;
        Bstr name(ToWide(request.name).c_str());
        Variant user, password, sddl;
        sddl.v.vt = VT_BSTR;
        sddl.v.bstrVal = ::SysAllocString(L"");
        ComPtr<IRegisteredTask> registered;
        return Succeeded(session.Folder()->RegisterTaskDefinition(
                             name.Get(), definition.Get(), TASK_CREATE_OR_UPDATE, user.v, password.v,
                             TASK_LOGON_INTERACTIVE_TOKEN, sddl.v, registered.Put()),
                         "RegisterTaskDefinition", request.name);
    }

    bool Delete(const std::string& name) override {
        SchedulerSession session;
        if (!session.Open(name)) return false;
        Bstr task(ToWide(name).c_str());
        HRESULT hr = session.Folder()->DeleteTask(task.Get(), 0);
        // No such task: nothing to delete.
        if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND))
            return true;
        return Succeeded(hr, "DeleteTask", name);
    }
};

} // namespace

std::unique_ptr<ILogonTasks> MakeWin32LogonTasks() {
    return std::make_unique<Win32LogonTasks>();
}

} // namespace kor
