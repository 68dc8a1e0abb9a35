#pragma once
// A simulated Windows machine on the POSIX host. Its file system is a sandbox: drive letters map
// to private folders ("C:\a\b" -> <root>/c/a/b, or a mounted host folder), a rooted path without a
// drive ("\x", also "/x") takes the current drive, UNC names map to <root>/unc/server/share,
// "\\?\" names are read without the prefix and "\\.\" device names fail; ".." and symbolic links
// never lead out of a drive's folder. Names match without regard to case; the registry lives in
// memory; folders and language are fixed.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Machine.h"

namespace kor {

// A drive served by a host folder of its own; a read-only one refuses every write, as a CD does.
struct SimMount {
    char drive = 'C';
    std::string folder;
    bool readOnly = false;
};

struct SimOptions {
    std::string root;                   // host folder holding the drive folders
    std::string currentFolder = "C:\\"; // Windows path
    std::string executablePath = "C:\\Disc\\KorSetup.exe";
    std::string commandLine; // empty: "\"<executablePath>\""
    uint16_t languageId = 0x0409;
    bool echoConsole = false; // the console writes to standard output
    // Drives served by a host folder (e.g. a disc folder as D:), not by <root>/<letter>.
    std::vector<SimMount> mounts;
};

std::unique_ptr<Machine> MakeSimMachine(const SimOptions& options);

// The simulated parts of a machine made by MakeSimMachine, for tests and the profile loader;
// null when the part is not simulated.
class SimShell;
class SimRegistry;
class SimProcesses;
class SimMessages;
class SimClock;
class SimFileSystem;
class SimNetworkState;
class SimPower;
class SimTrust;
class SimPrompts;
class SimLogonTasks;
SimShell* SimShellOf(Machine& machine);
SimRegistry* SimRegistryOf(Machine& machine);
SimProcesses* SimProcessesOf(Machine& machine);
SimMessages* SimMessagesOf(Machine& machine);
SimClock* SimClockOf(Machine& machine);
SimFileSystem* SimFileSystemOf(Machine& machine);
SimNetworkState* SimNetworkOf(Machine& machine);
SimPower* SimPowerOf(Machine& machine);
SimTrust* SimTrustOf(Machine& machine);
SimPrompts* SimPromptsOf(Machine& machine);
SimLogonTasks* SimLogonTasksOf(Machine& machine);

// Host path of a Windows path as the simulated file system resolves it (existing components are
// matched without regard to case; missing ones are kept as written); empty for a path that names
// nothing there.
std::string SimHostPath(const std::string& root, const std::string& currentFolder, const std::string& path);

} // namespace kor
