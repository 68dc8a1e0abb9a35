#pragma once
// The run's own folder under the host's temporary folder, removed with its content however the
// run ends: by its owner, or (on POSIX hosts) when SIGTERM or SIGINT ends the process.
#include <filesystem>

namespace kor {

class ScratchFolder {
public:
    // Its name is taken by creating it, so two runs never share one. Path() is empty when no
    // folder could be made.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace kor
