/*
 * Builds a Machine from simulated parts and gives casts from a Machine's interfaces back to those
 * simulated types. The parts are wired together through lambdas that capture the raw Machine
 * pointer and read machine->files or machine->clock when called. So a part replaced later is the
 * one used, and the clock, set after the process tree is built, is in place before any call. On
 * non-Windows hosts the HTTP, crypto and codec parts are host implementations.
 */
#include "Platform/Sim/SimMachine.h"

#include "Platform/Sim/SimCommands.h"
#include "Platform/Sim/SimFileSystem.h"
#include "Platform/Sim/SimLogonTasks.h"
#include "Platform/Sim/SimOsInfo.h"
#include "Platform/Sim/SimParts.h"
#include "Platform/Sim/SimRegistry.h"
#include "Platform/Sim/SimServices.h"
#include "Platform/Sim/SimSession.h"
#ifndef _WIN32
#include "Platform/Posix/CurlHttp.h"
#include "Platform/Posix/IconvCodec.h"
#include "Platform/Posix/OpenSslCrypto.h"
#endif

namespace kor {

std::unique_ptr<Machine> MakeSimMachine(const SimOptions& options) {
    auto m = std::make_unique<Machine>();
    m->files = std::make_unique<SimFileSystem>(options.root, options.currentFolder, options.mounts);
    m->registry = std::make_unique<SimRegistry>();
    auto shell = std::make_unique<SimShell>();
    shell->languageId = options.languageId;
    shell->executablePath = options.executablePath;
    shell->commandLine =
        options.commandLine.empty() ? "\"" + options.executablePath + "\"" : options.commandLine;
    m->shell = std::move(shell);
    auto processes = std::make_unique<SimProcesses>(std::make_shared<SimNamedObjects>());
    // The machine outlives its parts; its file system may be swapped by a test.
    processes->SetPathResolver([machine = m.get()](const std::string& path) {
        // With a file system other than SimFileSystem, the path is passed on unchanged.
        auto* files = dynamic_cast<SimFileSystem*>(machine->files.get());
        return files ? files->HostPath(path) : path;
    });
    // Scripted programs live on the machine's clock, whichever clock a test puts in.
    processes->SetTree(
        std::make_unique<SimProcessTree>([machine = m.get()] { return machine->clock->NowMs(); },
                                         [machine = m.get()](uint32_t ms) { machine->clock->SleepMs(ms); }));
    // The command interpreter carries out the folder copies the install methods give it.
    processes->Tree().SetCommandHandler(
        [machine = m.get()](const std::string& command) { return RunSimCommand(*machine->files, command); });
    m->processes = std::move(processes);
    m->messages = std::make_unique<SimMessages>();
    m->clock = std::make_unique<SimClock>();
    m->console = std::make_unique<SimConsole>(options.echoConsole);
    m->osInfo = std::make_unique<SimOsInfo>();     // the profile's [OS] replaces the defaults
    m->services = std::make_unique<SimServices>(); // the profile's [Services] fills it
    m->network = std::make_unique<SimNetworkState>();
    m->power = std::make_unique<SimPower>();
    auto trust = std::make_unique<SimTrust>();
    trust->SetFileCheck([machine = m.get()](const std::string& path) {
        // With no file system, no file is found.
        return machine->files && machine->files->FileExists(path);
    });
    m->trust = std::move(trust);
    m->prompts = std::make_unique<SimPrompts>();
    m->logonTasks = std::make_unique<SimLogonTasks>(); // the profile's [LogonTasks] may remove it
#ifndef _WIN32
    m->http = MakeCurlHttp(); // on Windows the program installs its own
    m->crypto = MakeOpenSslCrypto();
    m->codec = MakeIconvCodec();
#endif
    return m;
}

std::string SimHostPath(const std::string& root, const std::string& currentFolder, const std::string& path) {
    // A temporary file system with no mounts, so mounted drives resolve under <root>/<letter>
    // here.
    return SimFileSystem(root, currentFolder).HostPath(path);
}

// Each cast gives null when the part is missing or of another type.
SimShell* SimShellOf(Machine& m) {
    return dynamic_cast<SimShell*>(m.shell.get());
}
SimRegistry* SimRegistryOf(Machine& m) {
    return dynamic_cast<SimRegistry*>(m.registry.get());
}
SimProcesses* SimProcessesOf(Machine& m) {
    return dynamic_cast<SimProcesses*>(m.processes.get());
}
SimMessages* SimMessagesOf(Machine& m) {
    return dynamic_cast<SimMessages*>(m.messages.get());
}
SimClock* SimClockOf(Machine& m) {
    return dynamic_cast<SimClock*>(m.clock.get());
}
SimFileSystem* SimFileSystemOf(Machine& m) {
    return dynamic_cast<SimFileSystem*>(m.files.get());
}

SimNetworkState* SimNetworkOf(Machine& m) {
    return dynamic_cast<SimNetworkState*>(m.network.get());
}
SimPower* SimPowerOf(Machine& m) {
    return dynamic_cast<SimPower*>(m.power.get());
}
SimTrust* SimTrustOf(Machine& m) {
    return dynamic_cast<SimTrust*>(m.trust.get());
}
SimPrompts* SimPromptsOf(Machine& m) {
    return dynamic_cast<SimPrompts*>(m.prompts.get());
}
SimLogonTasks* SimLogonTasksOf(Machine& m) {
    return dynamic_cast<SimLogonTasks*>(m.logonTasks.get());
}

} // namespace kor
