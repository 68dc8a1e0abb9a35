#pragma once
// Shared test fixtures: temporary folders, an installed simulated machine, log capture.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Crypto.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"

namespace kortest {

void InstallTestEnvironment(int argc, char** argv);

// The crypto of the host the tests run on: OpenSSL natively, BCrypt under Windows.
std::unique_ptr<kor::ICrypto> HostCrypto();

// A fresh host folder, removed with its content at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    // Writes a file below the folder (creating folders); returns its full host path.
    std::string Write(const std::string& relative, const std::string& content) const;

private:
    std::string m_path;
};

// Every file, folder and link below a host folder with its content (a link: its target), to tell
// whether anything in it changed.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

// Installs a simulated machine rooted in a temporary folder for the scope, and restores the
// previous machine afterwards.
class ScopedSimMachine {
public:
    explicit ScopedSimMachine(kor::SimOptions options = {});
    ~ScopedSimMachine();
    kor::Machine& Get() { return kor::CurrentMachine(); }
    const TempDir& Root() const { return m_root; }
    // Host path for a Windows path ("C:\x" -> <root>/c/x).
    std::string Host(const std::string& windowsPath) const;
    // Puts a file into the machine (folders made as needed) and gives back its Windows path, which
    // means the same natively and under Wine.
    std::string Put(const std::string& windowsPath, const std::string& content) const;

private:
    TempDir m_root;
    std::unique_ptr<kor::Machine> m_previous;
};

// Collects the diagnostic log lines written during its scope.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& fragment) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kortest
