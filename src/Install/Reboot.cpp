// The restart after an install: the firmware variable that the board record names, then the
// restart itself through the power facility.
#include <vector>

#include "Config/DebugConsole.h"
#include "Hardware/Readwrite.h"
#include "Hardware/Variable.h"
#include "Install/InstallItem.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"
#include "Survey/OsVersion.h"

namespace kor {
namespace {

// Lets the firmware settle before the variable service's first request.
constexpr uint32_t kVariableServiceStartMs = 1000;
// The largest variable the service hands over.
constexpr uint64_t kVariableRoom = 8192;
// Non-volatile, boot-service and run-time access: used when the variable could not be read.
constexpr uint32_t kDefaultVariableAttributes = 7;

TVariable* VariableService() {
    if (!CurrentMachine().Transport()) return nullptr;
    if (!ProcessObjects().IsLive(kObjVariableService))
        CurrentMachine().Clock().SleepMs(kVariableServiceStartMs);
    TReadWrite* rw = GetReadWrite(TOsVersion().OsKind);
    return rw ? GetVariableService(*rw) : nullptr;
}

} // namespace

bool SetRestartVariable() {
    const std::optional<BoardRecord>& record = CurrentMachine().boardRecord;
    if (!record || record->restartVariable.empty()) return false;
    TVariable* variables = VariableService();
    if (!variables) {
        LogTagged("SetVariable", "No variable service", kColourRed);
        return false;
    }
    const std::string& name = record->restartVariable;
    LogTagged("Variable Name", name);
    std::vector<uint8_t> current(kVariableRoom);
    uint64_t size = current.size();
    uint32_t attributes = 0;
    bool read = variables->GetVariable(name, kKorvelVariableGuid, nullptr, current.data(), size, attributes);
    LogTagged("After GetVariable_Attributes", HexText32(attributes));
    LogTagged("After GetVariable_Flag", HexText32(static_cast<uint32_t>(size)));
    // Attributes 0 would ask the firmware to delete the variable.
    if (!read) attributes = kDefaultVariableAttributes;
    const uint8_t one = 1;
    bool written = variables->SetVariable(name, kKorvelVariableGuid, &one, 1, false, attributes);
    if (!written) LogTagged("SetVariable", "Error", kColourRed);
    LogTagged("After SetVariable_Attributes", HexText32(attributes));
    LogTagged("After SetVariable_Flag", HexText32(static_cast<uint32_t>(size)));
    return written;
}

bool RebootNow() {
    IPower* power = CurrentMachine().Power();
    if (!power) {
        LogTagged("Restart", "This machine cannot be restarted", kColourRed);
        return false;
    }
    if (!power->EnablePrivilege("SeShutdownPrivilege")) LogLine("SeShutdownPrivilege not granted");
    return power->RestartNow();
}

void RebootAfterInitInstall() {
    // A variable that cannot be set does not stop the restart.
    SetRestartVariable();
    RebootNow();
}

} // namespace kor
