#pragma once
// The key the built-in stand-in device and the client agree on when the settings give none:
// 32 random hexadecimal characters, made once per process.
#include <string>

namespace kor {

class TCryptography;

// Empty when no random bytes can be had.
std::string ProcessStandInKey(TCryptography& crypt);

} // namespace kor
