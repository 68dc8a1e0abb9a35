#pragma once
// The machines every seam contract runs against: the simulated one everywhere, and in the Windows
// build also the real one (its registry, files, processes and WinINet).
#include <ostream>
#include <string>
#include <vector>

#include "Platform/Machine.h"
#include "TestSupport.h"

namespace kortest {

enum class SideKind { Sim, Win32 };

struct Side {
    const char* name;
    SideKind kind;
};

inline void PrintTo(const Side& side, std::ostream* out) {
    *out << side.name;
}

// Registry, processes, semaphores, services, network state, power, trust and prompts.
std::vector<Side> MachineSides();
// Files: the Windows program keeps the real file system even under a machine profile, so there the
// simulated one (which passes names to the host's narrow-character calls) is not checked.
std::vector<Side> FileSides();
// HTTP: the host's libcurl under the simulated machine natively, WinINet in the Windows build.
std::vector<Side> HttpSides();
std::string SideName(const Side& side);

// Installs the side's machine for the scope and gives it a fresh scratch folder.
class SideMachine {
public:
    explicit SideMachine(const Side& side);
    ~SideMachine();
    SideMachine(const SideMachine&) = delete;
    SideMachine& operator=(const SideMachine&) = delete;

    kor::Machine& Get() { return m_sim.Get(); }
    bool IsReal() const { return m_side.kind == SideKind::Win32; }
    // Windows path of an empty folder, without trailing separator.
    const std::string& Scratch() const { return m_scratch; }
    std::string operator/(const std::string& name) const { return m_scratch + "\\" + name; }
    // This test program as the side starts it; empty where the side starts no programs.
    std::string SelfProgram() const;
    // A name no other run of the tests uses at the same time.
    std::string Unique(const std::string& prefix);

private:
    Side m_side;
    ScopedSimMachine m_sim;
    std::string m_scratch;
};

// The address of the nginx serving the sample mirror: natively one started for the program, in
// the Windows build the one the test run started on the host. Empty when none answers.
std::string MirrorBaseUrl();
// A file of the sample mirror, read from the host.
std::string MirrorFile(const std::string& relative);

} // namespace kortest
