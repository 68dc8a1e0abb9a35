#pragma once
// The text console of the diagnostic log.
#include <string_view>

namespace kor {

class IConsole {
public:
    virtual ~IConsole() = default;
    // Opens a console for the process; false when none could be had.
    virtual bool Open() = 0;
    // Writes text with a console text attribute (7 white, 10 green, 12 red, 14 yellow).
    virtual void Write(std::string_view text, int attribute) = 0;
    virtual void Close() = 0;
};

} // namespace kor
