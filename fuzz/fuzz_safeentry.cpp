// Entry names from hostile archives: whatever comes in, the cleaned name must stay below the
// destination folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Network/Korzipfileprocthread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name(reinterpret_cast<const char*>(data), size);
    std::string safe = kor::SafeEntryName(name);
    if (safe.empty()) return 0;
    if (safe[0] == '\\' || safe[0] == '/' || (safe.size() >= 2 && safe[1] == ':')) std::abort();
    if (safe.find('/') != std::string::npos) std::abort();
    size_t start = 0;
    while (start <= safe.size()) {
        size_t end = safe.find('\\', start);
        if (end == std::string::npos) end = safe.size();
        std::string segment = safe.substr(start, end - start);
        bool parentLike =
            segment.find('.') != std::string::npos && segment.find_first_not_of(". ") == std::string::npos;
        if (segment.empty() || parentLike) std::abort();
        start = end + 1;
    }
    // Cleaning is final: a second pass changes nothing.
    if (kor::SafeEntryName(safe) != safe) std::abort();
    return 0;
}
