// Programs started by the simulated machine run on the host.
#include "Module/Utility/Log.h"
#include "Platform/Sim/SimParts.h"

#ifndef _WIN32
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace kor {
namespace {

#ifndef _WIN32
// Blanks separate arguments, double quotes group them, \" is a quote.
std::vector<std::string> SplitArguments(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, any = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // A backslash-quote pair becomes a literal quote inside or outside quotes. A backslash
        // before anything else is kept as an ordinary character.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            cur += '"';
            any = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}
#endif

} // namespace

void SimProcesses::SetPathResolver(std::function<std::string(const std::string&)> resolver) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_resolver = std::move(resolver);
}

bool SimProcesses::RunAndWait(const std::string& path, const std::string& arguments,
                              const std::string& folder, bool hidden, uint32_t& exitCode) {
    (void)hidden;
    // The fault check runs before anything else, on every build, so an injected failure returns
    // false without logging or resolving.
    if (m_faults.ShouldFail(SimOp::ProcessStart, path)) return false;
#ifdef _WIN32
    (void)arguments;
    (void)folder;
    (void)exitCode;
    return false; // the Windows build starts programs through its own machine
#else
    std::function<std::string(const std::string&)> resolve;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        resolve = m_resolver;
    }
    // With no resolver set, the host path is used exactly as given. An empty result from a
    // resolver means the name maps to nothing on the host.
    std::string program = resolve ? resolve(path) : path;
    // The working folder is resolved only when one is given; an empty folder means the child keeps
    // the caller's working directory.
    std::string workFolder = folder.empty() || !resolve ? folder : resolve(folder);
    // A name that maps to no place on the machine starts nothing.
    if (program.empty() || (workFolder.empty() && !folder.empty())) {
        LogLine("Sim: cannot start " + path + " in " + folder);
        return false;
    }
    std::vector<std::string> args = SplitArguments(arguments);
    // argv[0] is the resolved host path, not the simulated path.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes to the working folder before the program image is loaded. A folder that
    // cannot be entered shows up as a nonzero rc below.
    if (!workFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    pid_t pid = 0;
    // No spawn attributes are given, and the child inherits this process's environment.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A missing program or working folder is reported here, as CreateProcess reports it.
    if (rc != 0) {
        LogLine("Sim: cannot start " + path + " (" + program + ")");
        return false;
    }
    int status = 0;
    // Waiting restarts when a signal interrupts it. Any other wait error returns false, and
    // exitCode is left as it was.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A child that did not exit normally, for example one killed by a signal, gets this fixed code
    // instead of an exit status.
    exitCode = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 0xC0000005u;
    return true;
#endif
}

} // namespace kor
