#pragma once
// "/DUMPPROFILE=<file>": record this machine as a machine profile instead of starting.

namespace kor {

// -1 when the switch is not on the command line. Otherwise the profile has been written and the
// program ends with the returned exit code: 0, or 1 when nothing could be written, said on
// standard error when the caller gave one, else in a message box (the log needs /DEBUG).
int HandleDumpProfileSwitch();

} // namespace kor
