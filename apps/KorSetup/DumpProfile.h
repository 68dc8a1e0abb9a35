#pragma once
// "/DUMPPROFILE=<file>": record this machine as a machine profile instead of starting.

namespace kor {

// True when the switch is on the command line; the profile has then been written (or the failure
// logged) and the program ends.
bool HandleDumpProfileSwitch();

} // namespace kor
