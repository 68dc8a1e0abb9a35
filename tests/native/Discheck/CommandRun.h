#pragma once
// Runs a shell command and collects its standard output and exit status.
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kortest {

struct Outcome {
    std::string out;
    int status = -1; // -1: not run, or ended by a signal
};

inline Outcome RunCommand(const std::string& command) {
    Outcome result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, pipe)) > 0)
        result.out.append(buf, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace kortest
