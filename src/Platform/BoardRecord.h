#pragma once
// The board record the maker's firmware keeps: model name, BIOS version, BIOS date and the name of
// the firmware variable that asks for the restart step after the installer restarts the machine.
// Machines whose firmware offers no such record leave Machine::boardRecord empty.
#include <string>

namespace kor {

struct BoardRecord {
    std::string model;
    std::string biosVersion;
    std::string biosDate;
    std::string restartVariable; // empty: the record names none
};

} // namespace kor
