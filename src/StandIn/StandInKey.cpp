#include "StandIn/StandInKey.h"

#include <mutex>

#include "Hardware/Cryptmodule.h"

namespace kor {

std::string ProcessStandInKey(TCryptography& crypt) {
    static std::mutex lock;
    static std::string key;
    std::lock_guard<std::mutex> guard(lock);
    // A failed random draw leaves the key empty, so a later call tries again.
    if (key.empty()) {
        uint8_t bytes[16];
        if (!crypt.Random(bytes, sizeof bytes)) return {};
        static const char kHex[] = "0123456789ABCDEF";
        for (uint8_t b : bytes) {
            key += kHex[b >> 4];
            key += kHex[b & 15];
        }
        SecureZero(bytes, sizeof bytes);
    }
    return key;
}

} // namespace kor
