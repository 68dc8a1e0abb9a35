#pragma once
// The real machine: every facility backed by the Win32 API.
#include <memory>

#include "Platform/Machine.h"

namespace kor {

std::unique_ptr<Machine> MakeWin32Machine();

// The single facilities, for code and tests that need one without the whole machine.
std::unique_ptr<IFileSystem> MakeWin32FileSystem();
std::unique_ptr<IRegistry> MakeWin32Registry();
std::unique_ptr<IShell> MakeWin32Shell();
std::unique_ptr<IProcesses> MakeWin32Processes();
std::unique_ptr<IMessages> MakeWin32Messages();
std::unique_ptr<IClock> MakeWin32Clock();
std::unique_ptr<IConsole> MakeWin32Console();
std::unique_ptr<IServices> MakeWin32Services();
std::unique_ptr<INetworkState> MakeWin32NetworkState();
// Refuses every restart under Wine (see Win32Power.cpp).
// Under Wine a restart is refused; PassOn hands it to Wine all the same (the restart probe only).
enum class WineRestart { Refuse, PassOn };
std::unique_ptr<IPower> MakeWin32Power(WineRestart wine = WineRestart::Refuse);
// A power facility whose restart ends this process at once with kRestartEndedProcessCode.
std::unique_ptr<IPower> MakeWin32ProcessEndingPower();
inline constexpr unsigned kRestartEndedProcessCode = 1641;
std::unique_ptr<IPrompts> MakeWin32Prompts();
std::unique_ptr<ILogonTasks> MakeWin32LogonTasks();
// Process start and stop traces through WMI.
std::unique_ptr<IProcessEvents> MakeWmiProcessEvents();
// Starts and ends of the processes in a job that every tracked process is put in (with the
// processes it starts from then on).
std::unique_ptr<IProcessEvents> MakeJobProcessEvents();

} // namespace kor
