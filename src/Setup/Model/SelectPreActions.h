#pragma once
// The install-all pre-actions ([InstallAllPreActions] Action_0, Action_1, ...), run once the
// selection is accepted: conditions on the OS alias, hardware ids, hardware scripts and the board
// model; then messages, programs and the checks of what a program left behind, which may drop
// an item from the choice.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

// Runs a command line and waits for it; the exit code, -1 when it cannot be had, 0 when the
// program did not start.
class TExecutor {
public:
    virtual ~TExecutor() = default;
    virtual int32_t Run(const std::string& commandLine) = 0;
};

// What the pre-actions ask of the machine and the window.
struct PreActionHost {
    std::string osAlias;       // the [OSVersion] alias of the running version
    std::string boardModel;    // the board's model name
    std::string programFolder; // with a trailing backslash
    std::function<bool(const std::string& list)> hardwarePresent; // MatchHardwareIds(list, true)
    // Runs a hardware script; false when the run failed (treated as no result).
    std::function<bool(const std::string& script, uint64_t& result)> runScript;
    std::function<bool(const std::string& path)> fileExists;
    std::function<void(const std::string& text)> showMessage; // the rich-text box, modal
    // The registry reader of the version detection: key path with its root, value, type.
    std::function<std::string(const std::string& key, const std::string& value, const std::string& type)>
        readRegistry;
    TExecutor* executor = nullptr;
};

// EXITCODE expectations: each later element is a decimal or "0x" number, or a range "a-b"; the
// exit code passes when it equals one of them. An expectation without any usable number passes.
bool ExitCodeMatches(int32_t exitCode, const std::vector<std::string>& expected);

// items and sources stay paired; an item dropped by a check leaves with its source.
void RunPreActions(TCustomIniFile& config, const PreActionHost& host, std::vector<int32_t>& items,
                   std::vector<int32_t>& sources);

} // namespace kor
