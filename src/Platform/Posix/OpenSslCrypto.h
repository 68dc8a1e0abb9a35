#pragma once
// AES-256-CBC and random bytes from OpenSSL, for the simulated machine on the POSIX host.
#include <memory>

#include "Platform/Crypto.h"

namespace kor {

std::unique_ptr<ICrypto> MakeOpenSslCrypto();

} // namespace kor
