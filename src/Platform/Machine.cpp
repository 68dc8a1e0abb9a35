#include "Platform/Machine.h"

#include <cstdlib>

namespace kor {
namespace {
std::unique_ptr<Machine> g_machine;
thread_local std::unique_ptr<Machine> t_machine;
} // namespace

Machine& CurrentMachine() {
    if (t_machine) return *t_machine;
    // The machine is installed once at start-up before any thread starts; a missing one is a
    // programming error that must show at once.
    if (!g_machine) std::abort();
    return *g_machine;
}

std::unique_ptr<Machine> InstallMachine(std::unique_ptr<Machine> machine) {
    std::swap(g_machine, machine);
    return machine;
}

std::unique_ptr<Machine> InstallThreadMachine(std::unique_ptr<Machine> machine) {
    std::swap(t_machine, machine);
    return machine;
}

} // namespace kor
