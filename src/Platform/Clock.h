#pragma once
#include <cstdint>

namespace kor {

class IClock {
public:
    virtual ~IClock() = default;
    // Milliseconds from an arbitrary start, monotonic.
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

} // namespace kor
