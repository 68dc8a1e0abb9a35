// The comma-text splitter on arbitrary text; joining the items must read back as the same items.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Module/Utility/CommaText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto items = kor::SplitCommaText(text);
    if (kor::SplitCommaText(kor::JoinCommaText(items)) != items) std::abort();
    return 0;
}
