#pragma once
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Files.h"
#include "Platform/Sim/SimFaults.h"
#include "Platform/Sim/SimMachine.h"

namespace kor {

// Windows paths over private host folders (the rules are in SimMachine.h): nothing outside the
// root and the mounted folders is ever reached; existing names match without regard to case.
class SimFileSystem : public IFileSystem {
public:
    // mounts: drive letters served by a host folder of their own instead of <root>/<letter>.
    SimFileSystem(std::string root, std::string currentFolder, std::vector<SimMount> mounts = {});

    bool FileExists(const std::string& path) override;
    bool FolderExists(const std::string& path) override;
    bool ReadFile(const std::string& path, std::string& out, uint64_t maxBytes) override;
    std::unique_ptr<IFileReader> OpenRead(const std::string& path) override;
    bool WriteFile(const std::string& path, std::string_view data) override;
    bool AppendFile(const std::string& path, std::string_view data) override;
    bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;
    bool DeleteFile(const std::string& path) override;
    bool ReplaceFile(const std::string& from, const std::string& to) override;
    bool DeleteFolderTree(const std::string& path) override;
    bool CreateFolders(const std::string& path) override;
    bool ListFolder(const std::string& path, std::vector<DirEntry>& out) override;
    int64_t FileSize(const std::string& path) override;
    std::string CurrentFolder() override;
    bool SetCurrentFolder(const std::string& path) override;
    // The host keeps the time; attribute bits live here, by host path, as long as the object.
    bool SetFileStamp(const std::string& path, const FileStamp& stamp) override;
    bool GetFileStamp(const std::string& path, FileStamp& out) override;

    // The host path a Windows path stands for; empty when it names nothing on this machine.
    std::string HostPath(const std::string& path);
    SimFaults& Faults() { return m_faults; }
    // Paths are never redirected here; the switch is only recorded, per thread as in Windows.
    RedirectionOff DisableRedirection() override;
    // Whether the calling thread holds redirection off now.
    bool RedirectionDisabled();
    // Makes the next switches fail, as where the system has none.
    void SetRedirectionFails(bool fails);

    std::unique_ptr<IFileWriter> OpenWrite(const std::string& path, bool append) override;
    // Clears the bits in the attribute table.
    bool ClearBlockingAttributes(const std::string& path) override;

private:
    struct Place {
        std::string host; // empty: no such place
        bool readOnly = false;
        bool isRoot = false; // a drive's or a share's root
    };
    Place Resolve(const std::string& path);
    // The host path of a place that may be changed; empty (and logged) when it may not.
    std::string WritableHostPath(const std::string& path, const char* what);
    void ForgetAttributes(const std::string& host);
    // As Windows refuses: writing into a read-only file, or creating anew over a hidden or system one.
    bool WriteRefused(const std::string& host, bool replacing);

    std::string m_root;
    std::vector<SimMount> m_mounts;

    SimFaults m_faults;
    std::mutex m_lock; // guards m_current, m_attributes and the redirection record
    std::string m_current;
    std::map<std::string, uint32_t> m_attributes;
    std::map<std::thread::id, int> m_redirectionOff; // nesting depth per thread
    bool m_redirectionFails = false;
};

} // namespace kor
