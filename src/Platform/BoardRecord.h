#pragma once
// The board record the maker's firmware keeps: model name, BIOS version and BIOS date. Machines
// whose firmware offers no such record leave Machine::boardRecord empty.
#include <string>

namespace kor {

struct BoardRecord {
    std::string model;
    std::string biosVersion;
    std::string biosDate;
};

} // namespace kor
