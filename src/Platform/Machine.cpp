#include "Platform/Machine.h"

#include <cstdlib>

namespace kor {
namespace {
std::unique_ptr<Machine> g_machine;
// A plain pointer: a thread-local with a destructor makes every thread that reaches the machine
// register an exit hook, and mingw's hooks can hang a thread's exit (and so its join) on Windows.
thread_local Machine* t_machine = nullptr;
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
    std::unique_ptr<Machine> previous(t_machine);
    t_machine = machine.release();
    return previous;
}

} // namespace kor
