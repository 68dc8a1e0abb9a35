#pragma once
// Starting the program again at the next logon: a logon task with a delay on Windows Vista and
// later, the Run value of the current user before. The window registers before a restart and
// removes the registration when a run ends or is abandoned.
#include <cstdint>
#include <memory>
#include <string>

namespace kor {

class TCustomIniFile;

inline constexpr const char* kApplicationTitle = "Korvel Internet Setup";
// Where the registration writes the program's folder for the loader.
inline constexpr const char* kSetupExeKey = "Software\\Korvel\\SetupExe";
inline constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The disc's loader; the install-all start copies it to the temporary folder.
inline constexpr const char* kLoaderName = "QuillonLdr.exe";

class TAutoRun {
public:
    TAutoRun(int32_t osKind, std::string name) : OsKind(osKind), Name(std::move(name)) {}

    // The running program, started after delaySeconds (a logon task only).
    bool RegisterSelf(int32_t delaySeconds);
    bool RegisterProgram(const std::string& path, int32_t delaySeconds);
    bool Unregister();
    // HKCU ...\Run: the string value name = path; each false when the registry call failed.
    bool SetRunValue(const std::string& name, const std::string& path);
    bool DeleteRunValue(const std::string& name);
    // Deletes the task called name, then, unless path is empty, registers it anew.
    bool RegisterLogonTask(const std::string& name, const std::string& path, int32_t delaySeconds);

    int32_t OsKind;   // 4, 5 and 6 are Windows Vista and later
    std::string Name; // the registration's name
};

// The OS classes that have the task scheduler.
constexpr bool HasLogonTasks(int32_t osKind) {
    return osKind >= 4 && osKind <= 6;
}

// "PT<seconds>S".
std::string LogonDelayText(int32_t delaySeconds);

// Registers the program (or the loader's copy, when the configuration folder holds the loader)
// to start at the next logon, with the delay the configuration gives for this start; item is the
// item whose SLogonDelay applies, -1 for none. Creates runAtLogon when it is missing. False when
// the registration failed (logged).
bool RegisterRunAtLogon(int32_t item, bool externalDrivePresent, TCustomIniFile& config,
                        std::unique_ptr<TAutoRun>& runAtLogon);

} // namespace kor
