/*
 * Decides which machine sides each contract suite runs over, and builds one machine per test whose
 * seams are either simulated or, for the Win32 side in the Windows build, the real Win32 ones. The
 * native build always installs libcurl as the HTTP seam. SideMachine's constructor installs a
 * ScopedSimMachine with this program's host folder mounted as drive X: (native only), swaps in the
 * seams, then creates a uniquely named scratch folder that the destructor deletes through the same
 * file seam. MirrorBaseUrl and MirrorFile find the sample mirror on the host, adding the Z: prefix
 * in the Windows build.
 */
#include "ContractSides.h"

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>

#ifdef _WIN32
#include "Platform/Win32/Win32Http.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/Win32Trust.h"
#else
#include <unistd.h>

#include "Platform/Posix/CurlHttp.h"
#include "servers/Nginx.h"
#endif

namespace kortest {

// The Windows build checks the real machine alongside the simulated one; the native build has only
// the simulated one.
std::vector<Side> MachineSides() {
#ifdef _WIN32
    return {{"Win32", SideKind::Win32}, {"Sim", SideKind::Sim}};
#else
    return {{"Sim", SideKind::Sim}};
#endif
}

std::vector<Side> FileSides() {
#ifdef _WIN32
    return {{"Win32", SideKind::Win32}};
#else
    return {{"Sim", SideKind::Sim}};
#endif
}

// In the native build the Sim kind still talks real HTTP, because the SideMachine constructor
// installs libcurl as the HTTP seam.
std::vector<Side> HttpSides() {
#ifdef _WIN32
    return {{"WinInet", SideKind::Win32}};
#else
    return {{"Curl", SideKind::Sim}};
#endif
}

std::string SideName(const Side& side) {
    return side.name;
}

namespace {
#ifndef _WIN32
// readlink does not terminate the buffer, so the string is built from the returned length; an
// error gives an empty string.
std::string HostSelf() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
#endif

// The simulated machine reaches host files only through its drives: this program's folder is X:.
kor::SimOptions SideOptions() {
    kor::SimOptions options;
#ifndef _WIN32
    std::string self = HostSelf();
    // The folder part of the executable path becomes drive X:, so /build/tests/run mounts
    // /build/tests.
    if (!self.empty()) options.mounts = {{'X', self.substr(0, self.rfind('/')), true}};
#endif
    return options;
}
} // namespace

// Members start in declaration order, so m_side is already set when IsReal is called in the body.
SideMachine::SideMachine(const Side& side) : m_side(side), m_sim(SideOptions()) {
    kor::Machine& m = m_sim.Get();
    std::string temp = "C:\\Scratch";
#ifdef _WIN32
    if (IsReal()) {
        m.registry = kor::MakeWin32Registry();
        m.files = kor::MakeWin32FileSystem();
        m.processes = kor::MakeWin32Processes();
        m.http = kor::MakeWin32Http();
        m.services = kor::MakeWin32Services();
        m.network = kor::MakeWin32NetworkState();
        m.power = kor::MakeWin32Power();
        m.trust = kor::MakeWin32Trust();
        m.prompts = kor::MakeWin32Prompts();
        m.logonTasks = kor::MakeWin32LogonTasks();
        temp = kor::MakeWin32Shell()->GetSpecialFolder(kor::SpecialFolder::Temp);
    }
#else
    m.http = kor::MakeCurlHttp();
#endif
    // Unique adds the process id and a call count, so parallel runs and several machines in one
    // run get separate folders.
    m_scratch = temp + "\\" + Unique("KorvelContract");
    m.Files().CreateFolders(m_scratch);
}

SideMachine::~SideMachine() {
    Get().Files().DeleteFolderTree(m_scratch);
}

std::string SideMachine::SelfProgram() const {
#ifdef _WIN32
    return IsReal() ? kor::MakeWin32Shell()->ExecutablePath() : std::string();
#else
    std::string self = HostSelf();
    // The program is named on drive X:, so /build/tests/run becomes X:\run.
    return self.empty() ? self : "X:\\" + self.substr(self.rfind('/') + 1);
#endif
}

std::string SideMachine::Unique(const std::string& prefix) {
    // The counter is shared by every SideMachine in the process; for example, the third call in
    // process 4242 gives "KorvelContract-4242-3".
    static std::atomic<int> counter{0};
    return prefix + "-" + std::to_string(Get().Processes().CurrentProcessId()) + "-" +
           std::to_string(++counter);
}

namespace {
// Reads the file in binary; when the file cannot be opened, the result is empty.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef _WIN32
// Under Wine the host's root folder is drive Z:.
const std::string kHostPrefix = "Z:";
#else
// Empty in the native build, so host paths are used as they stand.
const std::string kHostPrefix;
#endif
} // namespace

std::string MirrorBaseUrl() {
#ifdef _WIN32
    // Written by scripts/nginx-fixture.sh around the Windows test run.
    std::string url = ReadHostFile(kHostPrefix + KOR_BINARY_DIR + "/nginx-wine/url");
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r'))
        url.pop_back();
    return url;
#else
    // Static, so a single nginx starts on the first call and serves every later test until the
    // program exits.
    static std::unique_ptr<NginxServer> nginx = std::make_unique<NginxServer>();
    return nginx->Running() ? nginx->Url("") : std::string();
#endif
}

std::string MirrorFile(const std::string& relative) {
    return ReadHostFile(kHostPrefix + KOR_SOURCE_DIR + "/samples/mirror/" + relative);
}

} // namespace kortest
