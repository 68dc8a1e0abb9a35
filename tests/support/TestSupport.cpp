/*
 * Implements the shared fixtures: a default simulated machine installed before any test, the
 * host's crypto, self-removing temporary folders, folder snapshots, a scoped simulated machine and
 * debug-log capture. ScopedSimMachine keeps a TempDir as the machine's root. It installs its
 * machine and hands back the previous one on destruction. Process-wide objects are released both
 * right after the install and before the restore, so none made on one machine is used on the next.
 * LogCapture shares its line list with the console observer through a shared_ptr, under a mutex.
 */
#include "TestSupport.h"

#include "Hardware/HardwareSettings.h"
#include "Hardware/Readwrite.h"
#include "Module/Utility/ProcessObjects.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>

#include "Config/DebugConsole.h"
#ifdef _WIN32
#include "Platform/Win32/Win32Crypto.h"
#include "Platform/Win32/Win32TextCodec.h"
#else
#include "Platform/Posix/OpenSslCrypto.h"
#endif

namespace fs = std::filesystem;

namespace kortest {

void InstallTestEnvironment(int, char**) {
    // A machine is always installed, so code under test never meets an empty one.
    kor::SimOptions options;
    // Every test process uses the same fixed folder for this default machine.
    options.root = (fs::temp_directory_path() / "kortest-default").string();
    kor::InstallMachine(kor::MakeSimMachine(options));
}

std::unique_ptr<kor::ICrypto> HostCrypto() {
#ifdef _WIN32
    return kor::MakeBCryptCrypto();
#else
    return kor::MakeOpenSslCrypto();
#endif
}

TempDir::TempDir() {
    // The counter tells apart folders made within one process, and the random number tells apart
    // processes that share a temp directory.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    fs::path p =
        fs::temp_directory_path() / ("kortest-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    fs::create_directories(p);
    m_path = p.string();
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

namespace {
// Binary mode writes the bytes unchanged (no newline translation on Windows), and trunc replaces
// any earlier content.
void WriteHostFile(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}
} // namespace

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(m_path) / relative;
    WriteHostFile(p, content);
    return p.string();
}

std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    // The error_code form stops at the first error instead of throwing, so a missing folder gives
    // an empty map. Keys are relative paths with forward slashes, which lets snapshots from any
    // platform be compared.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = fs::relative(it->path(), folder).generic_string();
        // Links are tested first and recorded by their target. The iterator does not descend into
        // linked folders by default, so a link to a folder is never listed as a folder.
        if (it->is_symlink(ec)) {
            entries[name] = "-> " + fs::read_symlink(it->path(), ec).string();
        } else if (it->is_directory(ec)) {
            entries[name] = "<folder>";
        } else {
            std::ifstream in(it->path(), std::ios::binary);
            entries[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return entries;
}

namespace {
// Process-wide objects that hold on to the installed machine's transport, crypto or settings.
// Every process-wide object belongs to the machine it was made on.
void ForgetMachineBoundState() {
    kor::ProcessObjects().ReleaseAll();
}
} // namespace

ScopedSimMachine::ScopedSimMachine(kor::SimOptions options) {
    // Whatever root the caller set is replaced by this scope's own temporary folder.
    options.root = m_root.Path();
    // The "c" folder is where Host maps C:\, for example C:\x to <root>/c/x.
    fs::create_directories(fs::path(m_root.Path()) / "c");
    auto machine = kor::MakeSimMachine(options);
    // The Windows build's simulated machine has no AES or code pages of its own; programs give it
    // the host's.
    if (!machine->crypto) machine->crypto = HostCrypto();
#ifdef _WIN32
    if (!machine->codec) machine->codec = kor::MakeWin32TextCodec();
#endif
    // InstallMachine hands back the machine it replaced, which the destructor reinstalls.
    m_previous = kor::InstallMachine(std::move(machine));
    ForgetMachineBoundState();
}

ScopedSimMachine::~ScopedSimMachine() {
    // Process objects are released while this scope's machine is still the current one, and only
    // then is the previous machine put back.
    ForgetMachineBoundState();
    kor::InstallMachine(std::move(m_previous));
}

std::string ScopedSimMachine::Host(const std::string& windowsPath) const {
    return kor::SimHostPath(m_root.Path(), "C:\\", windowsPath);
}

std::string ScopedSimMachine::Put(const std::string& windowsPath, const std::string& content) const {
    // Returns the Windows path rather than the host path, so tests can pass it straight to the
    // code under test.
    WriteHostFile(Host(windowsPath), content);
    return windowsPath;
}

struct LogCapture::State {
    std::mutex lock;
    std::vector<std::string> lines;
};

LogCapture::LogCapture() : m_state(std::make_shared<State>()) {
    auto state = m_state;
    // The lambda holds its own copy of the shared_ptr, so the state it writes to stays alive as
    // long as the observer does. Lines may arrive from several threads, hence the lock.
    kor::TDebugConsole::SetObserver([state](const std::string& line) {
        std::lock_guard<std::mutex> lock(state->lock);
        state->lines.push_back(line);
    });
}

LogCapture::~LogCapture() {
    kor::TDebugConsole::SetObserver(nullptr);
}

// Returns a copy taken under the lock, so callers never read the list while it is being appended
// to.
std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(m_state->lock);
    return m_state->lines;
}

bool LogCapture::Contains(const std::string& fragment) const {
    auto lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(fragment) != std::string::npos; });
}

} // namespace kortest
