#include "ScratchFolder.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kor {

namespace fs = std::filesystem;

namespace {

// The folders that exist now. Made and removed under the lock, so the clean-up after a signal
// sees each folder either not yet made or complete in the set.
std::mutex g_lock;
std::set<fs::path>& LiveFolders() {
    static std::set<fs::path> folders;
    return folders;
}

#ifndef _WIN32
// A signal handler may do next to nothing: it writes the signal number into a pipe, and a thread
// of its own reads it, removes the folders and ends the process with that signal.
int g_pipe[2] = {-1, -1};

extern "C" void OnEndSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
    errno = saved;
}

void CleanUpOnSignal() {
    unsigned char number = 0;
    for (;;) {
        const ssize_t got = read(g_pipe[0], &number, 1);
        if (got == 1) break;
        if (got < 0 && errno == EINTR) continue;
        return;
    }
    // The lock stays held: no folder is made or removed any more while the process ends.
    g_lock.lock();
    std::error_code ec;
    for (const fs::path& folder : LiveFolders())
        fs::remove_all(folder, ec);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    // The process ends as the signal would have ended it, for whoever waits on it.
    kill(getpid(), number);
    _exit(128 + number);
}

// Once, before the first folder: a default of "end the process" is taken over; a signal the
// caller ignores stays ignored.
void WatchEndSignals() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (pipe(g_pipe) != 0) return;
        for (int fd : g_pipe)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        std::thread(CleanUpOnSignal).detach();
        for (int signal : {SIGTERM, SIGINT}) {
            struct sigaction previous {};
            if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = OnEndSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(signal, &action, nullptr);
        }
    });
}
#else
void WatchEndSignals() {}
#endif

} // namespace

ScratchFolder::ScratchFolder() {
    WatchEndSignals();
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) return;
    std::random_device seed;
    std::mt19937_64 pick(seed());
    std::lock_guard<std::mutex> lock(g_lock);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "discheck-%016llx", static_cast<unsigned long long>(pick()));
        fs::path candidate = temp / name;
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, ec);
            m_path = candidate;
            LiveFolders().insert(m_path);
            return;
        }
    }
}

ScratchFolder::~ScratchFolder() {
    if (m_path.empty()) return;
    std::lock_guard<std::mutex> lock(g_lock);
    std::error_code ec;
    fs::remove_all(m_path, ec);
    LiveFolders().erase(m_path);
}

} // namespace kor
