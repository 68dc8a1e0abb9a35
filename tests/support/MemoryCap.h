#pragma once
// Runs a piece of a test in a child process whose address space is capped, so that a fault that
// sizes an allocation from untrusted input shows as a failed allocation instead of a busy host.
#include <cstddef>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#endif

namespace kortest {

// The child's exit code: what body returns, 125 when an exception escaped it, 126 when the cap
// could not be set; -1 where the platform has no such cap (the caller skips).
inline int RunUnderAddressLimit(size_t bytes, const std::function<int()>& body) {
#ifdef _WIN32
    (void)bytes;
    (void)body;
    return -1;
#else
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        rlimit cap{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
#endif
}

} // namespace kortest
