/*
 * Derives start-up facts from the shell and the machine: the normalised command line and switch
 * tests, the text after the executable path, path splits, disc start, running processes and the
 * user's language. FolderOf and FileNameOf share LastSeparator, so they cut the same path at the
 * same place.
 */
#include "Config/CommandLine.h"

#include <cstdio>

#include "Module/Utility/Text.h"
#include "Platform/Disks.h"
#include "Platform/Machine.h"

namespace kor {
namespace {
// Backslash, slash and drive colon all count, so "C:setup.exe" splits into "C:" and "setup.exe".
size_t LastSeparator(std::string_view path) {
    return path.find_last_of("\\/:");
}
} // namespace

std::string CommandLineText(std::string_view rawCommandLine) {
    return Trim(UpperCase(rawCommandLine));
}

std::string CommandLineText() {
    return CommandLineText(Shell().CommandLine());
}

bool HasSwitch(std::string_view commandLineText, std::string_view switchText) {
    return !switchText.empty() && commandLineText.find(switchText) != std::string_view::npos;
}

std::string CommandLineArguments(std::string_view rawCommandLine, std::string_view executablePath) {
    if (executablePath.empty()) return {};
    size_t pos = rawCommandLine.find(executablePath);
    // The exact search runs first; the upper-case search only catches a path that differs in case.
    if (pos == std::string_view::npos) pos = UpperCase(rawCommandLine).find(UpperCase(executablePath));
    if (pos == std::string_view::npos) return {};
    return UpperCase(rawCommandLine.substr(pos + executablePath.size()));
}

std::string FolderOf(std::string_view path) {
    size_t pos = LastSeparator(path);
    // Keeps the separator: "C:\Kor\Setup.exe" gives "C:\Kor\", so callers can append a name as is.
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

std::string FileNameOf(std::string_view path) {
    size_t pos = LastSeparator(path);
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string ExecutableFolder() {
    return FolderOf(Shell().ExecutablePath());
}

std::string ExecutableFileName() {
    return FileNameOf(Shell().ExecutablePath());
}

bool DiscStart() {
    std::string folder = ExecutableFolder();
    if (folder.empty()) return false;
    if (Shell().DriveType(folder) == kDriveCdRom) return true;
    // The folder already ends in a separator, so "Drivers" is appended without one.
    return Files().FolderExists(folder + "Drivers");
}

bool IsProcessRunning(std::string_view name) {
    if (name.empty()) return false;
    std::string wanted = UpperCase(name);
    for (const ProcessInfo& p : CurrentMachine().Processes().Snapshot()) {
        if (UpperCase(p.exeName).find(wanted) != std::string::npos) return true;
    }
    return false;
}

std::string FormatLanguageId(uint16_t languageId) {
    char buf[8];
    // 0x409 prints as "0409"; buf holds the four digits and the terminator.
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(languageId));
    return buf;
}

std::string UserLanguageId() {
    return FormatLanguageId(Shell().UserDefaultLanguageId());
}

} // namespace kor
