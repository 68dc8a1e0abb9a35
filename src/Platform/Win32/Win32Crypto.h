#pragma once
// AES-256-CBC and random bytes through BCrypt, loaded by name at construction ("Bcrypt.dll") and
// unloaded at destruction; unavailable when the library or one of its functions is missing.
#include <memory>

#include "Platform/Crypto.h"

namespace kor {

std::unique_ptr<ICrypto> MakeBCryptCrypto();

} // namespace kor
