#pragma once
// What the simulated command interpreter does with a command line: the folder copy that the
// command-interpreter install method hands it ("xcopy" of a folder's "*.*" into a folder, with
// its switches) is carried out on the machine's files; every other command does nothing and
// ends with 0.
#include <string>

#include "Platform/Files.h"

namespace kor {

// The command's exit code: 0 done, 4 when the source folder cannot be read, 5 when a copy fails.
int RunSimCommand(IFileSystem& files, const std::string& command);

} // namespace kor
