#pragma once
// The command line and the facts about the running executable that start-up decides on.
// Switches are upper-case substrings of the upper-cased, trimmed command-line text, so they are
// recognised anywhere, even inside a path.
#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

// Upper-cased and trimmed.
std::string CommandLineText(std::string_view rawCommandLine);
// The process's own command line in that form.
std::string CommandLineText();
bool HasSwitch(std::string_view commandLineText, std::string_view switchText);

// The upper-cased text after the first occurrence of the executable's full path (searched as is,
// then in upper case); empty when the path is not found.
std::string CommandLineArguments(std::string_view rawCommandLine, std::string_view executablePath);

// Folder of a path with its trailing separator ("" when there is none), and the file name.
std::string FolderOf(std::string_view path);
std::string FileNameOf(std::string_view path);
std::string ExecutableFolder();
std::string ExecutableFileName();

// The executable's folder is on a CD-ROM drive or holds a sub-folder "Drivers".
bool DiscStart();

// Some running process's executable file name contains name (without regard to case).
bool IsProcessRunning(std::string_view name);

// A language identifier as exactly 4 upper-case hexadecimal digits ("0409").
std::string FormatLanguageId(uint16_t languageId);
std::string UserLanguageId();

} // namespace kor
