#include "Platform/Machine.h"

#include <cstdlib>

namespace kor {
namespace {
std::unique_ptr<Machine> g_machine;
}

Machine& CurrentMachine() {
    // The machine is installed once at start-up before any thread starts; a missing one is a
    // programming error that must show at once.
    if (!g_machine) std::abort();
    return *g_machine;
}

std::unique_ptr<Machine> InstallMachine(std::unique_ptr<Machine> machine) {
    std::swap(g_machine, machine);
    return machine;
}

} // namespace kor
