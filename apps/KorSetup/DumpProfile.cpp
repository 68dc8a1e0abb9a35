#include "DumpProfile.h"

#include <string>

#include "Config/CommandLine.h"
#include "Config/DebugConsole.h"
#include "Platform/Machine.h"
#include "Survey/ProfileDump.h"

namespace kor {

bool HandleDumpProfileSwitch() {
    const std::string raw = Shell().CommandLine();
    // Detected like every other switch; the file name is then taken from the raw text, in its case.
    std::string path;
    if (!HasSwitch(CommandLineText(raw), "/DUMPPROFILE=") || !ProfileDumpPath(raw, path)) return false;
    GetDebugConsole(HasSwitch(CommandLineText(raw), "/DEBUG"));
    WriteProfileDump(path); // logs what was written or why not
    return true;
}

} // namespace kor
