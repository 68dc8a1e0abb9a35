#pragma once
// Process and user environment: special folders, language, file versions, command line.
#include <cstdint>
#include <string>

namespace kor {

enum class SpecialFolder { Desktop, CommonDesktop, Temp, Windows, System };

struct FileVersion {
    uint32_t ms = 0; // major << 16 | minor
    uint32_t ls = 0; // build << 16 | revision
};

class IShell {
public:
    virtual ~IShell() = default;
    // Folder path without trailing separator; empty when unknown.
    virtual std::string GetSpecialFolder(SpecialFolder folder) = 0;
    virtual uint16_t UserDefaultLanguageId() = 0;
    // Fixed file version of the file's version resource; false when it has none.
    virtual bool GetFileVersion(const std::string& path, FileVersion& out) = 0;
    // Full path of the running executable.
    virtual std::string ExecutablePath() = 0;
    // The whole command line as the process received it.
    virtual std::string CommandLine() = 0;
    virtual std::string GetEnvironment(const std::string& name) = 0;
    // Drive type of a root path such as "D:\": 0 unknown, 1 no root, 2 removable, 3 fixed,
    // 4 remote, 5 CD-ROM, 6 RAM disk.
    virtual int DriveType(const std::string& root) = 0;
};

} // namespace kor
