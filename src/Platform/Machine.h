#pragma once
// The process-wide bundle of platform facilities. Start-up installs the real machine (Win32)
// or a simulated one (a machine profile); tests install their own.
#include <memory>
#include <optional>

#include "Platform/BoardRecord.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "Platform/Crypto.h"
#include "Platform/Devices.h"
#include "Platform/Disks.h"
#include "Platform/Files.h"
#include "Platform/HardwareTransport.h"
#include "Platform/Http.h"
#include "Platform/LogonTasks.h"
#include "Platform/Messages.h"
#include "Platform/Network.h"
#include "Platform/OsInfo.h"
#include "Platform/Power.h"
#include "Platform/Processes.h"
#include "Platform/Prompts.h"
#include "Platform/Registry.h"
#include "Platform/Services.h"
#include "Platform/Shell.h"
#include "Platform/TextCodec.h"
#include "Platform/Trust.h"
#include "Platform/Wmi.h"

namespace kor {

class Machine {
public:
    std::unique_ptr<IFileSystem> files;
    std::unique_ptr<IRegistry> registry;
    std::unique_ptr<IShell> shell;
    std::unique_ptr<IProcesses> processes;
    std::unique_ptr<IMessages> messages;
    std::unique_ptr<IClock> clock;
    std::unique_ptr<IConsole> console;
    std::unique_ptr<IHttp> http;
    std::unique_ptr<IOsInfo> osInfo;
    std::unique_ptr<IDevices> devices;
    std::unique_ptr<IDisks> disks;
    std::unique_ptr<IWmi> wmi;
    std::unique_ptr<IHardwareTransport> transport; // null: no hardware device channel
    std::unique_ptr<ICrypto> crypto;               // null: no AES/random library
    std::unique_ptr<ITextCodec> codec;             // null: no code page but ASCII is read
    std::unique_ptr<IServices> services;           // null: no service control manager
    std::unique_ptr<INetworkState> network;        // null: never connected, no notifications
    std::unique_ptr<IPower> power;                 // null: restarts are refused
    std::unique_ptr<ITrust> trust;                 // null: no signature is ever valid
    std::unique_ptr<IPrompts> prompts;             // null: every box counts as cancelled
    std::optional<BoardRecord> boardRecord;        // empty: the firmware keeps none
    std::unique_ptr<ILogonTasks> logonTasks;       // null: no task scheduler

    IFileSystem& Files() { return *files; }
    IRegistry& Registry() { return *registry; }
    IShell& Shell() { return *shell; }
    IProcesses& Processes() { return *processes; }
    IMessages& Messages() { return *messages; }
    IClock& Clock() { return *clock; }
    IConsole& Console() { return *console; }
    IHttp& Http() { return *http; }
    IOsInfo& OsInfo() { return *osInfo; }
    IDevices& Devices() { return *devices; }
    IDisks& Disks() { return *disks; }
    IWmi& Wmi() { return *wmi; }
    // Null when the machine has none.
    IHardwareTransport* Transport() { return transport.get(); }
    ICrypto* Crypto() { return crypto.get(); }
    ITextCodec* Codec() { return codec.get(); }
    IServices* Services() { return services.get(); }
    INetworkState* Network() { return network.get(); }
    IPower* Power() { return power.get(); }
    ITrust* Trust() { return trust.get(); }
    IPrompts* Prompts() { return prompts.get(); }
    ILogonTasks* LogonTasks() { return logonTasks.get(); }
};

// The installed machine. Installing replaces the previous one, which is returned.
Machine& CurrentMachine();
std::unique_ptr<Machine> InstallMachine(std::unique_ptr<Machine> machine);
// A machine of this thread's own, seen by CurrentMachine on this thread instead of the installed
// one (workers that each check a simulated machine); null gives the thread back the installed one.
std::unique_ptr<Machine> InstallThreadMachine(std::unique_ptr<Machine> machine);

// Shorthands.
inline IFileSystem& Files() {
    return CurrentMachine().Files();
}
inline IRegistry& Registry() {
    return CurrentMachine().Registry();
}
inline IShell& Shell() {
    return CurrentMachine().Shell();
}

} // namespace kor
